// Another workstation in tests: a child process that opens a table (shared or exclusively) or
// locks it whole, and keeps it until released.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "platform/table/table.h"

namespace kempa::test {

// Another process that opens a table (shared or exclusively) or locks it whole, and keeps it
// until released.
class OtherStation {
 public:
  enum class Does { openShared, openExclusive, lockTable };

  OtherStation(const std::filesystem::path& file, Does what) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      char ok = 'n';
      try {
        table::OpenOptions o;
        o.access = what == Does::openExclusive ? table::Access::Exclusive : table::Access::Shared;
        table::Table t = table::Table::open(file, o);
        if (what != Does::lockTable || t.lockTable()) ok = 'y';
        if (write(up[1], &ok, 1) != 1) _exit(2);
        char c;
        if (read(down[0], &c, 1) != 1) _exit(3);
        t.close();
      } catch (...) {
        if (write(up[1], &ok, 1) != 1) _exit(2);
        _exit(1);
      }
      char done = 'c';
      if (write(up[1], &done, 1) != 1) _exit(2);
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    up_ = up[0];
    down_ = down[1];
    char c = 'n';
    if (read(up_, &c, 1) != 1) c = 'n';
    holding_ = c == 'y';
  }
  ~OtherStation() {
    release();
    close(up_);
    close(down_);
    int st;
    waitpid(pid_, &st, 0);
  }
  bool holding() const { return holding_; }
  // The other station closes the table; returns when it has.
  void release() {
    if (!holding_) return;
    holding_ = false;
    char c = 'x';
    if (write(down_, &c, 1) != 1) return;
    if (read(up_, &c, 1) != 1) return;
  }

 private:
  pid_t pid_ = -1;
  int up_ = -1, down_ = -1;  // pipes from and to the other process
  bool holding_ = false;
};

}  // namespace kempa::test
