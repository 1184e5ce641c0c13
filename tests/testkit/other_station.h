// Another workstation in tests: a child process that opens a table (shared or exclusively) or
// locks it whole, and keeps it until released.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::test {

class OtherStation {
 public:
  enum class Does { openShared, openExclusive, lockTable };

  OtherStation(const std::filesystem::path& file, Does what)
      : other_([file, what]() -> std::shared_ptr<void> {
          table::OpenOptions o;
          o.access = what == Does::openExclusive ? table::Access::Exclusive : table::Access::Shared;
          auto t = std::make_shared<table::Table>(table::Table::open(file, o));
          if (what == Does::lockTable && !t->lockTable()) return nullptr;
          return t;
        }) {}
  bool holding() const { return other_.holding(); }
  // The other station closes the table; returns when it has.
  void release() { other_.release(); }

 private:
  OtherProcess other_;
};

}  // namespace kempa::test
