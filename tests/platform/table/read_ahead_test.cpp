// Rows read ahead in blocks: a walk that jumps back and forth over the file keeps the blocks it
// leaves, and every row it reads from them is the row as it stands, after this open's writes and
// after another open's publish; never a row half old, half new.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/error.h"
#include "platform/table/child.h"
#include "platform/table/file.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

using test::TempDir;

// Rows of 1,000 bytes: 131 to a block of read-ahead, five blocks of them; most of each row is
// four fields of padding.
constexpr long kRows = 600;
constexpr int kPad = 246;
const std::vector<Field> kFields = {Field::character("k", 8), Field::numeric("n", 7), Field::character("p1", kPad),
                                    Field::character("p2", kPad), Field::character("p3", kPad),
                                    Field::character("p4", kPad)};
constexpr uint64_t kHeader = 32 + 32 * 6 + 1, kRowBytes = 1000;

void fill(Table& t, long rows, long base) {
  for (long r = 1; r <= rows; ++r) {
    t.appendBlank();
    t.setStr("k", "k" + std::to_string(r));
    t.setNum("n", base + r);
  }
  t.flush();
}

// The rows in groups of ten, every seventh group a pass, seven passes: each jump lands near the
// block read last and each pass comes back over the blocks of the one before.
std::string walkJumping(Table& t, const std::vector<long>& want) {
  if (t.recordCount() != static_cast<long>(want.size()))
    return "rows " + std::to_string(t.recordCount()) + " instead of " + std::to_string(want.size());
  for (long pass = 0; pass < 7; ++pass)
    for (long first = 1 + 10 * pass; first <= t.recordCount(); first += 70)
      for (long r = first; r < first + 10 && r <= t.recordCount(); ++r) {
        t.go(r);
        if (t.num("n") != Decimal(want[static_cast<size_t>(r - 1)]))
          return "row " + std::to_string(r) + ": " + t.num("n").toString() + " instead of " +
                 std::to_string(want[static_cast<size_t>(r - 1)]);
      }
  return "";
}

std::vector<long> counting(long rows, long base) {
  std::vector<long> v;
  for (long r = 1; r <= rows; ++r) v.push_back(base + r);
  return v;
}

// The table "t" in `d`, its rows numbered 1 to kRows.
fs::path counted(const TempDir& d, const std::vector<TagSpec>& tags = {}) {
  const fs::path file = d.path() / "t";
  Table t = Table::create(file, kFields, tags);
  fill(t, kRows, 0);
  return file;
}

struct OwnWrite {
  const char* name;
  std::function<void(Table&, std::vector<long>&)> act;
};

TEST(ReadAhead, AJumpingWalkOfAnExclusiveOpenSeesEachOfItsWrites) {
  auto replace = [](Table& t, std::vector<long>& want, long r) {
    t.go(r);
    t.setNum("n", -r);
    want[static_cast<size_t>(r - 1)] = -r;
  };
  const std::vector<OwnWrite> writes = {
      {"a row replaced, still queued", [&](Table& t, std::vector<long>& w) { replace(t, w, 205); }},
      {"rows replaced and written",
       [&](Table& t, std::vector<long>& w) {
         for (long r : {5L, 140L, 333L, 599L}) replace(t, w, r);
         t.flush();
       }},
      {"rows appended",
       [](Table& t, std::vector<long>& w) {
         fill(t, 50, 1000);
         for (long r = 1; r <= 50; ++r) w.push_back(1000 + r);
       }},
      {"zapped and filled again",
       [](Table& t, std::vector<long>& w) {
         t.zap();
         fill(t, kRows, 5000);
         w = counting(kRows, 5000);
       }},
      {"packed",
       [](Table& t, std::vector<long>& w) {
         std::vector<long> kept;
         for (long r = 1; r <= t.recordCount(); ++r) {
           if (r % 3 == 0) {
             t.go(r);
             t.markDeleted();
           } else {
             kept.push_back(w[static_cast<size_t>(r - 1)]);
           }
         }
         t.pack();
         w = kept;
       }},
  };
  for (const OwnWrite& c : writes) {
    TempDir d;
    OpenOptions ex;
    ex.access = Access::Exclusive;
    Table t = Table::open(counted(d), ex);
    std::vector<long> want = counting(kRows, 0);
    ASSERT_EQ(walkJumping(t, want), "") << c.name;
    c.act(t, want);
    EXPECT_EQ(walkJumping(t, want), "") << c.name;
  }
}

// A read the file refuses (cut short beneath the open) leaves the rows read ahead as they were.
TEST(ReadAhead, AFailedReadLeavesTheRowsReadBefore) {
  TempDir d;
  OpenOptions ex;
  ex.access = Access::Exclusive;
  Table t = Table::open(counted(d), ex);
  for (long r = 1; r <= 130; ++r) t.go(r);
  ASSERT_EQ(::truncate((d.path() / "t.dbf").c_str(), static_cast<off_t>(kHeader + 200 * kRowBytes)), 0);
  EXPECT_NE(test::errorOf([&] { t.go(250); }), 0);  // its block begins before the end
  for (long r : {5L, 130L}) {
    t.go(r);
    EXPECT_EQ(t.num("n"), Decimal(r));
  }
}

// A reader with blocks read ahead, another open changing rows in place: from the writer's publish
// on, the reader reads them changed, and appends published after it do not bring the old rows back.
struct Writer {
  const char* name;
  bool process;
  bool tableLock;
};

TEST(ReadAhead, AReaderSeesRowsChangedInPlaceByAnotherOpenAfterItsPublish) {
  const std::vector<long> changed = {5, 205, 333};
  for (const Writer& w : {Writer{"thread, row locks", false, false}, Writer{"thread, table lock", false, true},
                          Writer{"process, row locks", true, false}, Writer{"process, table lock", true, true}}) {
    TempDir d;
    const fs::path file = counted(d);
    Table reader = Table::open(file);
    std::vector<long> want = counting(kRows, 0);
    ASSERT_EQ(walkJumping(reader, want), "") << w.name;
    auto write = [&] {
      Table t = Table::open(file);
      if (w.tableLock && !t.lockTable(Retry::once())) throw std::runtime_error("table lock");
      for (long r : changed) {
        if (!w.tableLock && !t.lockRow(r, Retry::once())) throw std::runtime_error("row lock");
        t.go(r);
        t.setNum("n", -r);
        if (!w.tableLock) t.unlock();
      }
      if (w.tableLock) t.unlock();
      fill(t, 3, 7000);  // published one by one, after the change
    };
    if (w.process) {
      EXPECT_EQ(test::inChild(write), 0) << w.name;
    } else {
      std::thread(write).join();
    }
    for (long r : changed) want[static_cast<size_t>(r - 1)] = -r;
    for (long r = 1; r <= 3; ++r) want.push_back(7000 + r);
    EXPECT_EQ(walkJumping(reader, want), "") << w.name;
  }
}

// A writer killed between a row written in place and its publish: once another open publishes
// appends, the reader with blocks read ahead reads that row as the file holds it.
fs::path stopAfter;
uint64_t stopAt = 0;
void stopAfterTheRow(const char* what, const fs::path& file, uint64_t off, probe::Phase phase) {
  if (phase == probe::Phase::After && std::string(what) == "write" && file == stopAfter && off == stopAt)
    ::kill(::getpid(), SIGKILL);
}

TEST(ReadAhead, ARowAKilledWriterLeftIsReadOnceOthersPublish) {
  TempDir d;
  const fs::path file = counted(d);
  Table reader = Table::open(file);
  std::vector<long> want = counting(kRows, 0);
  ASSERT_EQ(walkJumping(reader, want), "");
  stopAfter = d.path() / "t.dbf";
  stopAt = kHeader + 204 * kRowBytes;
  EXPECT_NE(test::inChild([&] {
              Table t = Table::open(file);
              if (!t.lockRow(205, Retry::once())) return;
              t.go(205);
              t.setNum("n", -205);
              probe::set(stopAfterTheRow);
              t.unlock();
            }),
            0);
  want[204] = -205;
  EXPECT_EQ(test::inChild([&] {
              Table t = Table::open(file);
              fill(t, 3, 7000);
            }),
            0);
  for (long r = 1; r <= 3; ++r) want.push_back(7000 + r);
  EXPECT_EQ(walkJumping(reader, want), "");
}

// Rows that span a page, rewritten whole again and again by another process (each page written on
// its own), read by jumping walks in record order and in key order: every row read is one version.
TEST(ReadAhead, AReaderBesideAWriterOfRowsAcrossPagesNeverReadsOneTorn) {
  TempDir d;
  const fs::path file = counted(d, {{"k", "k", ""}});
  // Rows whose page boundary falls inside the padding, near one another.
  std::vector<long> across;
  for (long r = 100; r <= 400 && across.size() < 6; ++r) {
    const uint64_t off = kHeader + static_cast<uint64_t>(r - 1) * kRowBytes, split = 4096 - off % 4096;
    if (split > 40 && split < kRowBytes - 40) across.push_back(r);
  }
  ASSERT_GE(across.size(), 3u);
  Child writer([&](Child& me) {
    Table t = Table::open(file);
    me.send('g');
    for (long i = 0;; ++i) {
      const long r = across[static_cast<size_t>(i) % across.size()];
      if (!t.lockRow(r, Retry::forever())) continue;
      t.go(r);
      for (const char* p : {"p1", "p2", "p3", "p4"}) t.setStr(p, std::string(kPad, static_cast<char>('a' + i % 26)));
      t.setNum("n", i % 1000000);
      t.unlock();
    }
  });
  ASSERT_EQ(writer.receive(), 'g');
  Table t = Table::open(file);
  long torn = 0, seen = 0;
  auto look = [&] {
    std::string pad;
    for (const char* p : {"p1", "p2", "p3", "p4"}) pad += t.str(p);
    ++seen;
    if (pad.find_first_not_of(pad[0]) != std::string::npos) ++torn;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  for (long round = 0; std::chrono::steady_clock::now() < until; ++round) {
    t.setOrder(round % 2 ? "k" : "");
    for (long r : across) {
      if (round % 2) {
        ASSERT_TRUE(t.seek("k" + std::to_string(r), Match::Whole));
      } else {
        t.go(r);
      }
      look();
      t.go(r > 70 ? r - 70 : r + 70);  // away, so that the next comes back to a kept block
    }
  }
  EXPECT_GT(seen, 0);
  EXPECT_EQ(torn, 0) << "of " << seen;
}

}  // namespace
}  // namespace kempa::table
