// The data directory on a file server: the test file system's own behaviour (a late view of
// other clients' writes, locks owned per open), then the engine's sharing through it with the
// cache on. Skipped where /dev/fuse cannot be mounted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/table/child.h"
#include "platform/table/lock.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"
#include "tools/mount.h"

namespace kempa::table {
namespace {

namespace fs = std::filesystem;
using test::Mount;
using test::TempDir;

constexpr double kCache = 30;  // longer than any test: only opens and locks make a view current

class FileServer : public ::testing::Test {
 protected:
  void start(double cacheSeconds) {
    fs::create_directories(d_.path() / "back");
    mount_ = std::make_unique<Mount>(d_.path() / "back", cacheSeconds);
    if (!mount_->up()) GTEST_SKIP() << "/dev/fuse nu se poate monta aici: testele prin server sar";
  }
  void TearDown() override {
    mount_.reset();
    setRoad(Road::Auto);
  }
  fs::path at(const char* name) const { return mount_->path() / name; }
  TempDir d_;
  std::unique_ptr<Mount> mount_;
};

std::string readAll(int fd) {
  char buf[64] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

void writeIn(const fs::path& p, const std::string& text) {
  Child c([&](Child&) {
    int fd = ::open(p.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
    ::close(fd);
  });
  ASSERT_EQ(c.wait(), 0);
}

TEST_F(FileServer, AClientSeesAnothersWritesOnlyAfterALockOrAnOpen) {
  for (double cache : {kCache, 0.0}) {
    SCOPED_TRACE(cache > 0 ? "cache" : "control");
    start(cache);
    if (IsSkipped()) return;
    const fs::path p = at("f");
    std::ofstream(p) << "one";
    int fd = ::open(p.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readAll(fd), "one");
    writeIn(p, "two!");
    EXPECT_EQ(readAll(fd), cache > 0 ? "one" : "two!");
    ASSERT_TRUE(lock::take(fd, lock::Kind::Read, 100));
    EXPECT_EQ(readAll(fd), "two!");  // the lock made the view current
    writeIn(p, "three");
    int again = ::open(p.c_str(), O_RDONLY);
    EXPECT_EQ(readAll(again), "three");  // and so does an open
    ::close(again);
    ::close(fd);
    mount_.reset();
  }
}

// Whether `fd` gets the lock within a second: a close or a death reaches the server a moment
// after it, as a client's release does.
bool takenSoon(int fd, off_t byte) {
  for (int i = 0; i < 200; ++i) {
    if (lock::take(fd, lock::Kind::Write, byte)) return true;
    ::usleep(5000);
  }
  return false;
}

// Two opens of one process conflict as two workstations' would: the locks are the opens'.
TEST_F(FileServer, LocksThroughTheMountAreOwnedPerOpen) {
  start(kCache);
  if (IsSkipped()) return;
  const fs::path p = at("l");
  std::ofstream(p) << "x";
  struct Case {
    lock::Kind first, second;
    off_t secondAt;
    bool granted;
  } cases[] = {
      {lock::Kind::Read, lock::Kind::Read, 10, true},
      {lock::Kind::Read, lock::Kind::Write, 10, false},
      {lock::Kind::Write, lock::Kind::Read, 10, false},
      {lock::Kind::Write, lock::Kind::Write, 10, false},
      {lock::Kind::Write, lock::Kind::Write, 11, true},
  };
  for (const Case& c : cases) {
    int a = ::open(p.c_str(), O_RDWR), b = ::open(p.c_str(), O_RDWR);
    ASSERT_TRUE(lock::take(a, c.first, lock::kOpenByte + 10));
    EXPECT_EQ(lock::busy(b, c.second, lock::kOpenByte + c.secondAt), !c.granted);
    EXPECT_EQ(lock::busy(b, c.second, lock::kOpenByte + c.secondAt), !c.granted);  // a test takes nothing
    EXPECT_EQ(lock::take(b, c.second, lock::kOpenByte + c.secondAt), c.granted);
    EXPECT_FALSE(lock::busy(a, c.first, lock::kOpenByte + 10));  // its own lock is no conflict
    ::close(a);
    EXPECT_TRUE(takenSoon(b, lock::kOpenByte + 10));  // gone with the open
    ::close(b);
  }
}

TEST_F(FileServer, ALockGoesWithItsKilledHolderAndAWaiterIsWoken) {
  start(kCache);
  if (IsSkipped()) return;
  const fs::path p = at("l");
  std::ofstream(p) << "x";
  {
    Child holder([&](Child& me) {
      int fd = ::open(p.c_str(), O_RDWR);
      lock::take(fd, lock::Kind::Write, lock::kRowBase);
      me.send('l');
      for (;;) ::pause();
    });
    ASSERT_EQ(holder.receive(), 'l');
    int fd = ::open(p.c_str(), O_RDWR);
    EXPECT_FALSE(lock::take(fd, lock::Kind::Write, lock::kRowBase));
    holder.kill();
    EXPECT_TRUE(takenSoon(fd, lock::kRowBase));
    ::close(fd);
  }
  int fd = ::open(p.c_str(), O_RDWR);
  ASSERT_TRUE(lock::take(fd, lock::Kind::Write, lock::kRowBase));
  Child waiter([&](Child& me) {
    int w = ::open(p.c_str(), O_RDWR);
    me.send('w');
    lock::take(w, lock::Kind::Write, lock::kRowBase, 1, true);
    me.send('g');
  });
  ASSERT_EQ(waiter.receive(), 'w');
  ::usleep(50000);
  lock::release(fd, lock::kRowBase);
  EXPECT_EQ(waiter.receive(), 'g');
  EXPECT_EQ(waiter.wait(), 0);
  ::close(fd);
}

// A close through the mount ends the open's locks only when the release reaches the server,
// after close has returned: the engine lets them go itself first, so that the next open, a
// hold or an exclusive open, right after is not refused.
TEST_F(FileServer, AClosedTableOrAGoneHoldLetsTheNextOpenInAtOnce) {
  start(kCache);
  if (IsSkipped()) return;
  const fs::path p = at("t");
  std::vector<Field> f = {Field::character("k", 8)};
  Table::create(p, f).close();
  OpenOptions ex;
  ex.access = Access::Exclusive;
  for (int i = 0; i < 20; ++i) {
    {
      Table t = Table::open(p);
      t.appendBlank();
      EXPECT_TRUE(t.lockTable(Retry::once()));
    }
    EXPECT_NO_THROW(Table::open(p, ex).close());
    { Hold h = Hold::take(p); }
    Child c([&](Child&) { Table::open(p).close(); });
    EXPECT_EQ(c.wait(), 0);
  }
}

// The fault the mount finds: on the local road a reader trusts a header its client cached and
// seeks in index pages another workstation has since rewritten.
TEST_F(FileServer, OnlyTheFileServerRoadSeesAnotherClientsAppend) {
  for (Road road : {Road::Local, Road::Auto}) {
    SCOPED_TRACE(road == Road::Local ? "local" : "auto");
    start(kCache);
    if (IsSkipped()) return;
    setRoad(road);
    const fs::path p = at("t");
    std::vector<Field> f = {Field::character("k", 8), Field::memo("m")};
    std::vector<TagSpec> tags = {{"k", "k", ""}};
    Table::create(p, f, tags).close();
    Table t = Table::open(p);
    EXPECT_EQ(onFileServer(mount_->path()), road != Road::Local);
    t.setOrder("k");
    EXPECT_FALSE(t.seek("b", Match::Whole));
    Child c([&](Child&) {
      Table o = Table::open(p);
      o.appendBlank();
      o.setStr("k", "b");
      o.setStr("m", "memo b");
      o.flush();
    });
    ASSERT_EQ(c.wait(), 0);
    const bool found = t.seek("b", Match::Whole);
    EXPECT_EQ(found, road != Road::Local);
    if (found) {
      EXPECT_EQ(t.str("m"), "memo b");
    }
    t.close();
    mount_.reset();
  }
}

// The engine's own tests of several processes, run again with their folders on the caching mount
// (each group on a mount of its own, so that they run side by side). The test of reads without
// locks is left out: the file server road never reads without them.
void runTableTests(const fs::path& dir, const std::string& filter) {
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  const fs::path log = dir / "log";
  // A child of its own that dies with this test, so that nothing keeps the mount busy after it.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::setenv("KEMPA_STRESS_ROUNDS", "2", 1);
    const std::string f = "--gtest_filter=" + filter;
    ::execl(KEMPA_TABLE_TESTS, KEMPA_TABLE_TESTS, f.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(log);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ]"), std::string::npos) << out;
}

TEST_F(FileServer, TheSharingTestsPassThroughTheCachingMount) {
  start(kCache);
  if (IsSkipped()) return;
  runTableTests(mount_->path(), "Sharing.*:-Sharing.AReadWithoutLocks*");
}

TEST_F(FileServer, TheNetworkFaultTestsPassThroughTheCachingMount) {
  start(kCache);
  if (IsSkipped()) return;
  runTableTests(mount_->path(), "Network.*");
}

TEST_F(FileServer, TheStressOfSeveralProcessesPassesThroughTheCachingMount) {
  start(kCache);
  if (IsSkipped()) return;
  runTableTests(mount_->path(), "Stress.*");
}

}  // namespace
}  // namespace kempa::table
