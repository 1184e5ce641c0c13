// Faults found by kills, full disks and damaged files, each with the case that showed it: an
// exclusive open through a pack, two workstations waiting on each other, a dead writer's mark,
// a phantom row, and damaged headers, tags and expressions that must end in typed errors.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/table/child.h"
#include "platform/table/codec.h"
#include "platform/table/file.h"
#include "platform/table/harness.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

namespace fs = std::filesystem;
using test::errorOf;

using harness::exclusive;

uint32_t readLe32(const fs::path& p, uint64_t off) {
  std::ifstream f(p, std::ios::binary);
  f.seekg(static_cast<std::streamoff>(off));
  unsigned char b[4] = {};
  f.read(reinterpret_cast<char*>(b), 4);
  return getLe32(b);
}

void patch(const fs::path& p, uint64_t off, const void* bytes, size_t n) {
  std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(off));
  f.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
}

void patchLe32(const fs::path& p, uint64_t off, uint32_t v) {
  unsigned char b[4];
  putLe32(b, v);
  patch(p, off, b, 4);
}

void patchLe16(const fs::path& p, uint64_t off, uint16_t v) {
  unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  patch(p, off, b, 2);
}

// The probe of this process: calls `at` on each probe that `match` accepts.
std::function<void(const char*, const fs::path&, uint64_t, probe::Phase)> onProbe;
void probeHook(const char* what, const fs::path& file, uint64_t off, probe::Phase phase) {
  if (onProbe) onProbe(what, file, off, phase);
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override { file_ = harness::makeFixture(d_.path()); }
  void TearDown() override {
    probe::set(nullptr);
    onProbe = nullptr;
  }
  fs::path cdx() const { return d_.path() / "t.cdx"; }
  // A shared append in another process, killed just after it marked index work pending.
  void appendKilledAtTheMark() {
    Child writer([&](Child& me) {
      onProbe = [](const char*, const fs::path& f, uint64_t off, probe::Phase phase) {
        if (phase == probe::Phase::After && f.extension() == ".dbf" && off == 14) ::kill(::getpid(), SIGKILL);
      };
      probe::set(probeHook);
      Table t = Table::open(file_);
      t.appendBlank();
      t.setStr("k", "dead");
      t.flush();     // the append's one section: its row, then the mark
      me.send('x');  // not reached: the mark comes before the append returns
    });
    EXPECT_EQ(writer.receive(), '\0');
    writer.wait();
  }
  test::TempDir d_;
  fs::path file_;
};

// Every probe of a pack and of a zap: the other process tries its open there and is refused.
TEST_F(Faults, ExclusiveOpenStaysExclusiveThroughPackAndZap) {
  Child other([&](Child& me) {
    for (char c = me.receive(); c == 't'; c = me.receive())
      me.send(errorOf([&] { Table::open(file_); }) == err::kOpenRefused ? 'r' : 'o');
  });
  long tries = 0, opened = 0;
  onProbe = [&](const char*, const fs::path&, uint64_t, probe::Phase phase) {
    if (phase != probe::Phase::After) return;
    other.send('t');
    ++tries;
    if (other.receive() != 'r') ++opened;
  };
  Table t = Table::open(file_, exclusive());
  probe::set(probeHook);
  t.pack();
  t.appendBlank();
  t.setStr("k", "after");
  t.flush();
  t.zap();
  t.reindex();
  probe::set(nullptr);
  other.send('x');
  EXPECT_EQ(other.wait(), 0);
  EXPECT_GT(tries, 10);
  EXPECT_EQ(opened, 0);
}

// One holds the table lock and writes; the other appends with a lock, retrying without limit.
// Neither may wait for the other's lock while holding its own: both end within the alarm.
TEST_F(Faults, LockedAppendBesideATableLockNeverDeadlocks) {
  Child holder([&](Child& me) {
    ::alarm(1);
    Table t = Table::open(file_);
    if (!t.lockTable(Retry::once())) throw std::runtime_error("table lock");
    me.send('L');
    me.receive();
    for (int i = 0; i < 1000; ++i) {
      t.appendBlank();
      t.setStr("k", "h");
      t.flush();
    }
    t.unlock();
  });
  ASSERT_EQ(holder.receive(), 'L');
  Child appender([&](Child& me) {
    ::alarm(1);
    Table t = Table::open(file_);
    me.send('r');
    if (!t.appendLocked(Retry{0, std::chrono::milliseconds(1)})) throw std::runtime_error("append");
    t.setStr("k", "a");
    t.unlock();
  });
  ASSERT_EQ(appender.receive(), 'r');
  holder.send('g');
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(appender.wait(), 0);
  Table t = Table::open(file_);
  EXPECT_EQ(t.recordCount(), 6 + 1000 + 1);
}

// A shared writer killed just after it marked index work pending: a process that had the table
// open goes on walking, appending and replacing without an error, the index repaired on the way.
TEST_F(Faults, DeadWritersMarkIsRepairedByTheNextOperation) {
  Table live = Table::open(file_);
  live.setOrder("k");
  appendKilledAtTheMark();
  long walked = 0;
  EXPECT_EQ(errorOf([&] {
              for (live.goTop(); !live.eof(); live.skip()) ++walked;
            }),
            0);
  EXPECT_EQ(walked, 6);
  EXPECT_EQ(errorOf([&] {
              live.appendBlank();
              live.setStr("k", "live");
              live.flush();
              ASSERT_TRUE(live.lockRow(1, Retry::once()));
              live.go(1);
              live.setStr("k", "r6b");
              live.flush();
              live.unlock();
            }),
            0);
  live.close();
  std::string look = harness::look(file_);
  EXPECT_EQ(look.find("tag"), std::string::npos) << look;
  EXPECT_NE(look.find("live"), std::string::npos);
  EXPECT_NE(look.find("r6b"), std::string::npos);
}

// A row across a page boundary of the data file, replaced by a process the kernel stops between
// the pages of its write (its first page written, then killed): the row reads back old or new,
// whole, never the new key and amount beside the old memo.
TEST_F(Faults, ReplaceStoppedBetweenThePagesOfItsRowReadsBackWhole) {
  const long row = harness::acrossAPage();
  const std::string firstPage = std::string(" ") + "torn    " + "   777" + "  ";  // up to the page's end
  ASSERT_EQ(harness::offsetOf(row) + firstPage.size(), 4096u);
  for (Access access : {Access::Shared, Access::Exclusive}) {
    SCOPED_TRACE(access == Access::Shared ? "shared" : "exclusive");
    test::TempDir d;
    const fs::path file = harness::makeFixture(d.path());
    harness::growPastAPage(file);
    Child writer([&](Child&) {
      static fs::path target;
      static std::string bytes;
      target = file;
      bytes = firstPage;
      onProbe = [](const char* what, const fs::path& f, uint64_t off, probe::Phase phase) {
        if (std::string(what) != "write" || phase != probe::Phase::Before || f.extension() != ".dbf" ||
            off != harness::offsetOf(harness::acrossAPage()))
          return;
        patch(target, off, bytes.data(), bytes.size());
        ::kill(::getpid(), SIGKILL);
      };
      probe::set(probeHook);
      OpenOptions o;
      o.access = access;
      Table t = Table::open(file, o);
      harness::replaceAcross(t);
    });
    writer.wait();
    Table t = Table::open(file);
    t.go(row);
    const std::string now = t.str("k") + "|" + t.str("n") + "|" + t.memo("m");
    const std::string old = "p" + std::to_string(row) + "    |      |old memo";
    EXPECT_TRUE(now == old || now == "torn    |   777|" + harness::acrossMemo()) << now;
    t.close();
    EXPECT_EQ(harness::look(file).find("tag"), std::string::npos);
  }
}

// A shared append killed after its record reached the file and its index work was marked,
// before the count was written: the repair at the next open finds no new row.
TEST_F(Faults, AppendKilledBeforeItsCountLeavesNoRow) {
  const std::string before = harness::look(file_);
  appendKilledAtTheMark();
  EXPECT_EQ(harness::look(file_), before);
}

// A failed index flush retried: the retry writes every node again, and the index stays sound.
TEST_F(Faults, FailedIndexFlushIsWrittenWholeByTheRetry) {
  Child c([&](Child&) {
    ::signal(SIGXFSZ, SIG_IGN);
    Table t = Table::open(file_, exclusive());
    for (int i = 0; i < 400; ++i) {
      t.appendBlank();
      t.setStr("k", "k" + std::to_string(i * 7919 % 400));
      t.setNum("n", i);
    }
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    onProbe = [](const char*, const fs::path& f, uint64_t off, probe::Phase phase) {
      if (phase == probe::Phase::Before && f.extension() == ".cdx") {
        rlimit full{static_cast<rlim_t>(off), RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &full);
        onProbe = nullptr;
      }
    };
    probe::set(probeHook);
    if (errorOf([&] { t.flush(); }) != err::kWrite) ::_exit(3);
    ::setrlimit(RLIMIT_FSIZE, &was);
    t.flush();
    t.close();
  });
  ASSERT_EQ(c.wait(), 0);
  std::string look = harness::look(file_);
  EXPECT_EQ(look.find("tag"), std::string::npos) << look;
  EXPECT_EQ(look.find("error"), std::string::npos) << look;
}

// The buffered rows' write refused by a full disk: the rows after it are neither shifted nor lost.
TEST_F(Faults, FailedRowWriteLeavesTheNextRowsInPlace) {
  Child c([&](Child&) {
    ::signal(SIGXFSZ, SIG_IGN);
    Table t = Table::open(file_, exclusive());
    auto add = [&](int i) {
      t.appendBlank();
      t.setStr("k", "a" + std::to_string(i));
      t.setNum("n", i);
    };
    for (int i = 1; i <= 20; ++i) add(i);
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    onProbe = [](const char*, const fs::path& f, uint64_t off, probe::Phase phase) {
      if (phase == probe::Phase::Before && f.extension() == ".dbf" && off > 100) {
        rlimit full{static_cast<rlim_t>(off + 10), RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &full);
        onProbe = nullptr;
      }
    };
    probe::set(probeHook);
    if (errorOf([&] { t.flush(); }) != err::kWrite) ::_exit(3);
    ::setrlimit(RLIMIT_FSIZE, &was);
    for (int i = 21; i <= 23; ++i) add(i);
    t.close();
  });
  ASSERT_EQ(c.wait(), 0);
  Table t = Table::open(file_);
  ASSERT_EQ(t.recordCount(), 6 + 23);
  for (int i = 1; i <= 23; ++i) {
    t.go(6 + i);
    EXPECT_EQ(t.str("k"), "a" + std::to_string(i) + std::string(i < 10 ? 6 : 5, ' '));
    EXPECT_EQ(t.num("n"), Decimal(i));
  }
  t.close();
  EXPECT_EQ(harness::look(file_).find("tag"), std::string::npos);
}

// Two tags sharing a node although their keys differ in length.
TEST_F(Faults, NodeSharedByTagsOfUnlikeKeysIsADamagedIndex) {
  uint32_t root1 = readLe32(cdx(), 1024);
  uint32_t header2 = root1 + 512;
  ASSERT_EQ(readLe32(cdx(), header2 + 12) & 0xFFFF, 14u);  // the second tag's key length
  patchLe32(cdx(), header2, root1);
  Table t = Table::open(file_, exclusive());
  t.setOrder("k");
  t.goTop();
  EXPECT_EQ(errorOf([&] {
              t.appendBlank();
              t.setStr("k", "x");
              t.setNum("n", 9);
              t.flush();
              t.setOrder("nk");
              t.goTop();
            }),
            err::kIndexDamaged);
}

// Sibling links that come back to the same leaf, in a tag and in the directory of tags.
TEST_F(Faults, SiblingCyclesAreDamagedIndexesNotEndlessWalks) {
  uint32_t root1 = readLe32(cdx(), 1024);
  patchLe32(cdx(), root1 + 8, root1);
  uint32_t header2 = root1 + 512, root2 = readLe32(cdx(), header2);
  patchLe32(cdx(), root2 + 4, root2);
  patchLe32(cdx(), root2 + 8, root2);
  {
    Table t = Table::open(file_);
    long steps = 0;
    t.setOrder("k");
    EXPECT_EQ(errorOf([&] {
                for (t.goTop(); !t.eof() && steps < 100; t.skip()) ++steps;
              }),
              err::kIndexDamaged);
    t.setOrder("nk");
    EXPECT_EQ(errorOf([&] { t.count(); }), err::kIndexDamaged);
    EXPECT_EQ(errorOf([&] {
                t.goBottom();
                for (int i = 0; i < 100; ++i) t.skip(-1);
              }),
              err::kIndexDamaged);
  }
  uint32_t dirRoot = readLe32(cdx(), 0);
  patchLe32(cdx(), dirRoot + 8, dirRoot);
  EXPECT_EQ(errorOf([&] { Table::open(file_); }), err::kIndexDamaged);
}

// A header whose count the file cannot hold, over a row whose key differs from its entry: a
// shared walk by the tag neither reloads at every step nor walks back, and it ends.
TEST_F(Faults, WrongCountNeitherReloadsNorTurnsAWalkBack) {
  const uint64_t headerLen = readLe32(file_, 8) & 0xFFFF, recLen = readLe32(file_, 10) & 0xFFFF;
  patchLe32(file_, 4, 9);
  patch(file_, headerLen + 4 * recLen + 1, "a", 1);  // the fifth row's key, "r2" in its entry
  Table t = Table::open(file_);
  t.setOrder("k");
  long steps = 0;
  for (t.goTop(); !t.eof() && steps < 100; t.skip()) ++steps;
  EXPECT_EQ(steps, 6);
}

// Damaged files: every failure is the engine's typed error.
TEST_F(Faults, DamagedHeadersAndTagsGiveTypedErrors) {
  const fs::path copy = d_.path() / "copy";
  harness::copyTable(d_.path(), copy);
  auto fresh = [&] {
    harness::copyTable(copy, d_.path() / "w");
    return d_.path() / "w" / "t.dbf";
  };
  // A tag's entries for rows past the count.
  fs::path p = fresh();
  patchLe32(p, 4, 3);
  {
    Table t = Table::open(p);
    t.setOrder("k");
    EXPECT_EQ(errorOf([&] {
                for (t.goTop(); !t.eof(); t.skip()) {
                }
              }),
              err::kIndexDamaged);
  }
  // A header length that leaves no room for the descriptors' end.
  p = fresh();
  patchLe16(p, 8, static_cast<uint16_t>(32 + 32 * 3));
  EXPECT_EQ(errorOf([&] { Table::open(p); }), err::kTableDamaged);
  // Decimals no number field can have, and a logical field of two bytes.
  p = fresh();
  unsigned char dec = 200;
  patch(p, 32 + 32 + 17, &dec, 1);
  EXPECT_EQ(errorOf([&] { Table::open(p); }), err::kTableDamaged);
  // Widths and decimals of STR that no field can hold.
  p = fresh();
  Table t = Table::open(p);
  EXPECT_EQ(errorOf([&] { t.compile("STR(n,10,99999999999)"); }), err::kExprSyntax);
  EXPECT_EQ(errorOf([&] { t.compile("STR(n,100000)"); }), err::kExprSyntax);
  t.go(1);
  EXPECT_EQ(t.compile("STR(n,10,2)").eval(&t).str(), "      1.00");
}

// Data that ends inside its last row: read, but never shortened by a write.
TEST_F(Faults, TableCutInsideARowIsRefusedForWriting) {
  const uint64_t size = fs::file_size(file_);
  fs::resize_file(file_, size - 20);
  Table t = Table::open(file_, exclusive());
  EXPECT_EQ(t.recordCount(), 5);
  t.go(5);
  EXPECT_EQ(t.str("k"), "r2      ");
  EXPECT_EQ(errorOf([&] { t.appendBlank(); }), err::kTableDamaged);
  EXPECT_EQ(errorOf([&] { t.setStr("k", "x"); }), err::kTableDamaged);
  t.close();
  EXPECT_EQ(fs::file_size(file_), size - 20);
}

}  // namespace
}  // namespace kempa::table
