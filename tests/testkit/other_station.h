// Another workstation in tests: a second process that opens a table (shared or exclusively),
// locks it whole or locks one row, and keeps it until released.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace kempa::test {

class OtherStation {
 public:
  enum class Does { openShared, openExclusive, lockTable, lockFirstRow };

  // Returns once the other process holds the table (or failed to: holding() is false).
  OtherStation(const std::filesystem::path& file, Does what);
  ~OtherStation();
  OtherStation(const OtherStation&) = delete;
  OtherStation& operator=(const OtherStation&) = delete;

  bool holding() const { return holding_; }
  // The other station closes the table; returns when it has.
  void release();

 private:
  pid_t pid_ = -1;
  int up_ = -1, down_ = -1;  // pipes from and to the other process
  bool holding_ = false;
};

}  // namespace kempa::test
