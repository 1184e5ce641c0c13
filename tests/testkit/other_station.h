// Another workstation that holds one table: opened shared or exclusively, locked whole, or with
// its first row locked, kept until released.
#pragma once

#include <filesystem>
#include <memory>

#include "testkit/testkit.h"

namespace kempa::test {

class OtherStation {
 public:
  enum class Does { openShared, openExclusive, lockTable, lockFirstRow };

  // Returns once the other process holds the table (or failed to: holding() is false).
  OtherStation(const std::filesystem::path& file, Does what);

  bool holding() const { return process_ && process_->holding(); }
  // The other station closes the table; returns when it has.
  void release() { process_.reset(); }

 private:
  std::unique_ptr<OtherProcess> process_;  // the process that holds the table
};

}  // namespace kempa::test
