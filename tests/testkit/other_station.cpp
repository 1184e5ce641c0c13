#include "testkit/other_station.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/table/table.h"

namespace kempa::test {

namespace tb = kempa::table;

OtherStation::OtherStation(const std::filesystem::path& file, Does what) {
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    close(up[0]);
    close(down[1]);
    char ok = 'n';
    try {
      tb::OpenOptions o;
      o.access = what == Does::openExclusive ? tb::Access::Exclusive : tb::Access::Shared;
      tb::Table t = tb::Table::open(file, o);
      bool held = true;
      if (what == Does::lockTable) held = t.lockTable();
      if (what == Does::lockFirstRow) held = t.lockRow(1, tb::Retry::once());
      if (held) ok = 'y';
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

OtherStation::~OtherStation() {
  release();
  close(up_);
  close(down_);
  int st;
  waitpid(pid_, &st, 0);
}

void OtherStation::release() {
  if (!holding_) return;
  holding_ = false;
  char c = 'x';
  if (write(down_, &c, 1) != 1) return;
  if (read(up_, &c, 1) != 1) return;
}

}  // namespace kempa::test
