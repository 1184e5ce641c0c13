// Interrupted operations: each operation of the table below is stopped at every write, rename and
// removal of its files (a row across a page boundary written page by page, each page a point), once by a kill at the point (before and after it) and once by a full disk
// there (the write refused through the file-size limit). The table then opens with the rows of
// every operation that returned and nothing else, each with its memo, and every tag equal to a
// re-index; after a full disk the operation reports the error and work goes on once room is back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/table/append_rows.h"
#include "platform/table/bulk.h"
#include "platform/table/child.h"
#include "platform/table/file.h"
#include "platform/table/harness.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

namespace fs = std::filesystem;
using harness::appendZ;
using harness::look;

using harness::exclusive;

// One operation: how it opens the table (a closed Table when it works on files) and what it does.
struct Operation {
  const char* name;
  std::function<Table(const fs::path&)> open;
  std::function<void(Table&, const fs::path&)> act;
  // What a stop may leave besides the table before and after: the parts of it that stand on
  // their own (a shared append's blank row, the rows appended before the one that failed).
  std::vector<std::function<void(Table&, const fs::path&)>> partial;
  std::function<void(const fs::path&)> prepare = nullptr;  // more rows for the fixture, when it needs them
};

Table none(const fs::path&) { return Table(); }
Table shared(const fs::path& p) { return Table::open(p); }
Table alone(const fs::path& p) { return Table::open(p, exclusive()); }

void fillRow(Table& t) {
  t.setStr("k", "new");
  t.setNum("n", 7);
  t.setMemo("m", "new memo " + std::string(300, 'y'));
}

void appendRow(Table& t, const fs::path&) {
  t.appendBlank();
  fillRow(t);
  t.flush();
}

// Enough rows for the tags' leaves to split and the memo file to grow; each append is an
// operation of its own.
// A shared append shows its blank row before its fields: a stop may leave that one too.
constexpr int kMany = 120, kManyShared = 12;
void appendMany(Table& t, int rows, bool thenBlank = false, bool flushed = true) {
  for (int i = 0; i < rows; ++i) {
    t.appendBlank();
    t.setStr("k", "m" + std::to_string(i * 37 % kMany));
    t.setNum("n", i);
    if (i % 10 == 0) t.setMemo("m", "many " + std::to_string(i));
  }
  if (thenBlank) t.appendBlank();
  if (flushed) t.flush();
}
std::vector<std::function<void(Table&, const fs::path&)>> manyPrefixes(int rows, bool blanks) {
  std::vector<std::function<void(Table&, const fs::path&)>> out;
  for (int n = 0; n < rows; ++n) {
    if (n > 0) out.push_back([n](Table& t, const fs::path&) { appendMany(t, n); });
    if (blanks) out.push_back([n](Table& t, const fs::path&) { appendMany(t, n, true); });
  }
  return out;
}

// Every row of a table grown past two pages replaced in record order (its key too), by an exclusive open that writes them in runs; `upTo` stops after that row.
constexpr long kReplacedRows = 340;
void growToReplace(const fs::path& file) {
  Table t = Table::open(file, exclusive());
  while (t.recordCount() < kReplacedRows) {
    t.appendBlank();
    t.setStr("k", "p" + std::to_string(t.recordCount()));
    t.setNum("n", t.recordCount());
  }
}
void replaceMany(Table& t, long upTo = kReplacedRows) {
  replaceWhere(t, [upTo](const Table& row) { return row.recno() <= upTo; }, [](Table& row) {
    row.setNum("n", row.num("n") + Decimal(1));
    row.setStr("k", "q" + std::to_string(row.recno()));
  });
  t.flush();
}
// What a stop may leave: the rows up to one replaced (a full disk refuses the index mark, or
// the kernel stops the run between its pages).
std::vector<std::function<void(Table&, const fs::path&)>> replacedPrefixes() {
  std::vector<std::function<void(Table&, const fs::path&)>> out;
  for (long r = 1; r < kReplacedRows; ++r) out.push_back([r](Table& t, const fs::path&) { replaceMany(t, r); });
  return out;
}

// A field no tag reads given one constant over a table grown past two pages, one row in three
// holding it already: the rows patched in blocks; `upTo` stops after that row.
void growWithMark(const fs::path& file) {
  changeStructure(file, std::vector<Field>{Field::character("k", 8), Field::numeric("n", 6), Field::memo("m"),
                                           Field::character("c", 2)});
  growToReplace(file);
  Table t = Table::open(file, exclusive());
  replaceWhere(t, {}, [](Table& row) { row.setStr("c", row.recno() % 3 ? "a" : "z"); });
}
void markAll(Table& t, long upTo = kReplacedRows) {
  if (upTo == kReplacedRows) {
    const Assignment mark[] = {{"c", "'z'"}};
    replaceWhere(t, {}, mark);
  } else {
    replaceWhere(t, [upTo](const Table& row) { return row.recno() <= upTo; }, [](Table& row) { row.setStr("c", "z"); });
  }
  t.flush();
}

void addTag(Table& t, const fs::path&) { t.indexOn({"kn", "k+STR(n,6)", ""}); }
void addAndDropTag(Table& t, const fs::path& p) {
  addTag(t, p);
  t.dropTag("kn");
}

std::vector<Operation> operations() {
  return {
      {"append shared", shared,
       appendRow,
       {[](Table& t, const fs::path&) {
         t.appendBlank();
         t.flush();
       }}},
      {"append exclusive", alone,
       appendRow,
       {}},
      {"append many exclusive", alone, [](Table& t, const fs::path&) { appendMany(t, kMany); },
       manyPrefixes(kMany, false)},
      {"append many shared", shared, [](Table& t, const fs::path&) { appendMany(t, kManyShared); },
       manyPrefixes(kManyShared, true)},
      // Rows appended under the table lock reach the file together at the unlock, or none.
      {"append many under the table lock", shared,
       [](Table& t, const fs::path&) {
         if (!t.lockTable(Retry::once())) throw std::runtime_error("lock");
         appendMany(t, kManyShared);
         t.unlock();
       },
       {}},
      {"replace with memo", shared,
       [](Table& t, const fs::path&) {
         if (!t.lockRow(2, Retry::once())) throw std::runtime_error("lock");
         t.go(2);
         t.setStr("k", "r2new");
         t.setMemo("m", "short");  // fits the old memo's blocks
         t.flush();
         t.unlock();
       },
       {}},
      {"replace across pages shared", shared, [](Table& t, const fs::path&) { harness::replaceAcross(t); }, {},
       harness::growPastAPage},
      {"replace across pages exclusive", alone, [](Table& t, const fs::path&) { harness::replaceAcross(t); }, {},
       harness::growPastAPage},
      // A locked append's row reaches the file with its values or not at all.
      {"append locked shared", shared,
       [](Table& t, const fs::path&) {
         if (!t.appendLocked(Retry::once())) throw std::runtime_error("lock");
         fillRow(t);
         t.unlock();
       },
       {}},
      {"delete", shared,
       [](Table& t, const fs::path&) {
         if (!t.lockRow(3, Retry::once())) throw std::runtime_error("lock");
         t.go(3);
         t.markDeleted();
         t.flush();
         t.unlock();
       },
       {}},
      {"replace many exclusive", alone, [](Table& t, const fs::path&) { replaceMany(t); }, replacedPrefixes(),
       growToReplace},
      {"set a field everywhere exclusive", alone, [](Table& t, const fs::path&) { markAll(t); },
       [] {
         std::vector<std::function<void(Table&, const fs::path&)>> out;
         for (long r = 1; r < kReplacedRows; ++r) out.push_back([r](Table& t, const fs::path&) { markAll(t, r); });
         return out;
       }(),
       growWithMark},
      {"pack", alone, [](Table& t, const fs::path&) { t.pack(); }, {}},
      {"delete and pack", alone, [](Table& t, const fs::path&) { deleteAndPack(t, "n = 5"); },
       {[](Table& t, const fs::path&) { deleteWhere(t, "n = 5"); }}},
      {"zap", alone, [](Table& t, const fs::path&) { t.zap(); }, {}},
      // Rows going into an emptied table take their keys by sort once they are all there.
      {"fill an emptied table", alone,
       [](Table& t, const fs::path&) {
         t.zap();
         appendMany(t, kMany);
       },
       [] {
         auto out = manyPrefixes(kMany, false);
         for (auto& f : out)
           f = [f](Table& t, const fs::path& p) {
             t.zap();
             f(t, p);
           };
         out.push_back([](Table& t, const fs::path&) { t.zap(); });
         return out;
       }()},
      // Emptied again before the waiting keys were sorted: no index is built for rows going away.
      {"empty an emptied table filled since", alone,
       [](Table& t, const fs::path&) {
         t.zap();
         appendMany(t, kMany, false, false);
         t.zap();
       },
       [] {
         auto out = manyPrefixes(kMany + 1, false);
         for (auto& f : out)
           f = [f](Table& t, const fs::path& p) {
             t.zap();
             f(t, p);
           };
         return out;
       }()},
      {"reindex", alone, [](Table& t, const fs::path&) { t.reindex(); }, {}},
      // A tag added after the others and dropped again leaves their pages where they are.
      {"add a tag", alone, addTag, {}},
      {"add and drop a tag", alone, addAndDropTag, {addTag}},
      {"change structure", none,
       [](Table&, const fs::path& p) {
         std::vector<Field> f = {Field::character("k", 10), Field::numeric("n", 8, 1), Field::memo("m"),
                                 Field::logical("ok")};
         changeStructure(p, f);
       },
       {}},
      {"replacement commit", none,
       [](Table&, const fs::path& p) {
         std::vector<Field> f = {Field::character("k", 8), Field::numeric("n", 6), Field::memo("m")};
         std::vector<TagSpec> tags = {{"k", "k", ""}};
         Replacement r = Replacement::begin(p, f, tags);
         Table& n = r.table();
         for (int i = 1; i <= 3; ++i) {
           n.appendBlank();
           n.setStr("k", "s" + std::to_string(i));
           n.setNum("n", i * 10);
           n.setMemo("m", "kept " + std::to_string(i));
         }
         r.commit();
       },
       {}},
      // The rows written as images, each block handed whole to the tags' keys, and the tags
      // built from those keys before the commit.
      {"replacement of row images", none,
       [](Table&, const fs::path& p) {
         std::vector<Field> f = {Field::character("k", 8), Field::numeric("n", 6), Field::memo("m")};
         std::vector<TagSpec> tags = {{"k", "k", ""}, {"n", "n", ""}};
         Replacement r = Replacement::begin(p, f);
         Table& n = r.table();
         TagKeys keys(n, tags, 5);
         {
           RowImages images(n, &keys);
           const size_t len = static_cast<size_t>(n.recordLength());
           std::vector<char> rows(3 * len, ' ');  // blank memos
           for (int i = 1; i <= 5; ++i) {
             const std::string kn = "s" + std::to_string(i) + "      0000" + std::to_string(i) + "0";
             std::memcpy(i <= 2 ? images.add() + 1 : rows.data() + (i - 3) * len + 1, kn.data(), kn.size());
           }
           images.add(rows);
           images.finish();
         }
         reindex(n, keys);
         r.commit();
       },
       {}},
  };
}

// The probes of one run, counted, and the one to act at.
struct Probes {
  bool writesOnly = false;  // only writes and truncations (a full disk refuses nothing else)
  long target = 0;          // the point to act at (1-based), 0 = none
  long seen = 0;
  std::function<void(uint64_t off)> atTarget;
  std::vector<std::string> names;  // of the points passed, as "after write t.cdx at 1536"
};
Probes* probes = nullptr;

void onProbe(const char* what, const fs::path& file, uint64_t off, probe::Phase phase) {
  Probes& p = *probes;
  std::string w = what;
  if (p.writesOnly && (phase != probe::Phase::Before || (w != "write" && w != "truncate"))) return;
  if (p.target == 0)
    p.names.push_back(std::string(phase == probe::Phase::Before ? "before " : "after ") + w + " " +
                      file.filename().string() + " at " + std::to_string(off));
  if (++p.seen == p.target && p.atTarget) p.atTarget(off);
}

// The process killed at the k-th point.
Probes killedAtPoint(long k) {
  Probes p;
  p.target = k;
  p.atTarget = [](uint64_t) { ::kill(::getpid(), SIGKILL); };
  return p;
}

// The disk found full at the k-th write or truncation: that one and every later one fail.
Probes diskFullAtWrite(long k) {
  ::signal(SIGXFSZ, SIG_IGN);
  Probes p;
  p.writesOnly = true;
  p.target = k;
  p.atTarget = [](uint64_t off) {
    rlimit full{static_cast<rlim_t>(off), RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &full);
  };
  return p;
}

class Interrupt : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    op_ = operations()[static_cast<size_t>(GetParam())];
    harness::makeFixture(d_.path() / "fixture");
    if (op_.prepare) op_.prepare(d_.path() / "fixture" / "t.dbf");
    before_ = look(d_.path() / "fixture" / "t.dbf");
    after_ = run(op_.act);
    for (const auto& p : op_.partial) partial_.insert(run(p));
  }
  fs::path work() const { return d_.path() / "work" / "t.dbf"; }
  void fresh() { harness::copyTable(d_.path() / "fixture", d_.path() / "work"); }
  // The look of the table after `act` ran whole (and, when `thenZ`, after the row "z" too).
  std::string run(const std::function<void(Table&, const fs::path&)>& act, bool thenZ = false) {
    fresh();
    Table t = op_.open(work());
    act(t, work());
    if (thenZ) {
      if (!t.isOpen()) t = Table::open(work());
      appendZ(t);
    }
    t.close();
    return look(work());
  }
  // How many probes one whole run passes.
  long countProbes(bool writesOnly) {
    fresh();
    Probes p;
    p.writesOnly = writesOnly;
    probes = &p;
    probe::set(onProbe);
    {
      Table t = op_.open(work());
      op_.act(t, work());
      t.close();
    }
    probe::set(nullptr);
    probes = nullptr;
    points_ = p.names;
    return p.seen;
  }
  void report(const char* table, long cases) {
    std::printf("[ cases    ] %s, %s: %ld\n", table, op_.name, cases);
    RecordProperty(std::string(table) + " cases", std::to_string(cases));
  }

  Operation op_;
  test::TempDir d_;
  std::vector<std::string> points_;  // named, from the last count
  std::string before_, after_;
  std::set<std::string> partial_;
};

TEST_P(Interrupt, KilledAtEveryPointLeavesTheRowsOfFinishedWork) {
  const long points = countProbes(false);
  ASSERT_GT(points, 0);
  for (long k = 1; k <= points; ++k) {
    fresh();
    char finished = 0;
    {
      Child c([&](Child& me) {
        Probes p = killedAtPoint(k);
        probes = &p;
        probe::set(onProbe);
        Table t = op_.open(work());
        op_.act(t, work());
        t.close();
        me.send('d');
      });
      finished = c.receive();
      c.wait();
    }
    std::string now = look(work());
    SCOPED_TRACE(std::string(op_.name) + ", killed " + points_[static_cast<size_t>(k - 1)]);
    if (finished == 'd') {
      EXPECT_EQ(now, after_);
    } else {
      EXPECT_TRUE(now == before_ || now == after_ || partial_.count(now)) << now;
    }
  }
  report("kill points", points);
}

TEST_P(Interrupt, FullDiskAtEveryWriteReportsAndLeavesTheTableSound) {
  const long writes = countProbes(true);
  ASSERT_GT(writes, 0);
  // Work going on after the stop: the row "z" after the table as it was, or as the operation
  // (or the part of it that stands on its own) left it.
  std::set<std::string> expected;
  expected.insert(run([](Table&, const fs::path&) {}, true));
  const std::string whole = run(op_.act, true);
  expected.insert(whole);
  for (const auto& p : op_.partial) expected.insert(run(p, true));
  rlimit unlimited{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  for (long k = 1; k <= writes; ++k) {
    fresh();
    char outcome = 0;
    std::string error;
    {
      Child c([&](Child& me) {
        Probes p = diskFullAtWrite(k);
        probes = &p;
        probe::set(onProbe);
        Table t = op_.open(work());
        char got = 's';  // the operation reported success
        try {
          op_.act(t, work());
          if (t.isOpen()) t.flush();
        } catch (const Error& e) {
          got = e.number() == err::kWrite ? 'w' : 'e';
          if (got == 'e') std::fprintf(stderr, "error %d: %s\n", e.number(), e.what());
        }
        probe::set(nullptr);
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        if (!t.isOpen()) t = Table::open(work());
        appendZ(t);
        t.close();
        me.send(got);
      });
      outcome = c.receive();
      EXPECT_EQ(c.wait(), 0);
    }
    SCOPED_TRACE(std::string(op_.name) + ", disk full " + points_[static_cast<size_t>(k - 1)]);
    EXPECT_TRUE(outcome == 's' || outcome == 'w') << "outcome " << outcome;
    std::string now = look(work());
    if (outcome == 's') {
      EXPECT_EQ(now, whole);
    } else {
      EXPECT_TRUE(expected.count(now)) << now;
    }
  }
  report("full disk", writes);
}

// The run of replaced rows stopped by the kernel between any two of its pages (the pages before
// the stop written, the rest not): the next open finds every row whole, those up to the one the
// stop tore replaced and the others as they were.
fs::path stopAt;  // the data file whose run write stops the process
void stopAtTheRun(const char* what, const fs::path& file, uint64_t off, probe::Phase phase) {
  if (phase == probe::Phase::Before && std::string(what) == "write" && file == stopAt && off == harness::offsetOf(1))
    ::kill(::getpid(), SIGKILL);
}

TEST(InterruptRun, StoppedBetweenItsPagesLeavesEveryRowWhole) {
  test::TempDir d;
  const fs::path fixture = harness::makeFixture(d.path() / "fixture");
  growToReplace(fixture);
  auto replaced = [&](const char* name, long upTo) {
    harness::copyTable(d.path() / "fixture", d.path() / name);
    Table t = Table::open(d.path() / name / "t.dbf", exclusive());
    replaceMany(t, upTo);
    t.close();
    return d.path() / name / "t.dbf";
  };
  const fs::path done = replaced("done", kReplacedRows);
  std::vector<char> after(fs::file_size(done));
  {
    File f = File::open(done, false, err::kTableMissing);
    f.readExact(after.data(), after.size(), 0, err::kTableDamaged);
  }
  harness::copyTable(d.path() / "fixture", d.path() / "stopped");
  stopAt = d.path() / "stopped" / "t.dbf";
  {
    Child c([&](Child& me) {
      probe::set(stopAtTheRun);
      Table t = Table::open(stopAt, exclusive());
      replaceMany(t);
      t.close();
      me.send('d');
    });
    c.wait();
  }
  ASSERT_TRUE(fs::exists(d.path() / "stopped" / "t.jrn"));
  const uint64_t first = harness::offsetOf(1), end = harness::offsetOf(kReplacedRows + 1);
  for (uint64_t page = (first / 4096 + 1) * 4096; page < end; page += 4096) {
    harness::copyTable(d.path() / "stopped", d.path() / "work");
    {
      File f = File::open(d.path() / "work" / "t.dbf", true, err::kTableMissing);
      f.writeAt(after.data() + first, page - first, first);
    }
    // The row holding the page's first byte is replaced or not, as what it kept says.
    const long torn = static_cast<long>((page - first) / (harness::offsetOf(2) - first)) + 1;
    const std::string now = look(d.path() / "work" / "t.dbf");
    SCOPED_TRACE("stopped at " + std::to_string(page));
    EXPECT_TRUE(now == look(replaced("prefix", torn - 1)) || now == look(replaced("prefix", torn))) << now;
  }
}

// Rows replaced in one field or two, so that a row changes on one side of its page boundary or on
// both (the boundary falls at every place of a row somewhere in the run): the run stopped
// between any two of its pages leaves every row, once the table is open again, whole.
fs::path stopAtData;  // the data file whose first write stops the process
void stopAtItsFirstWrite(const char* what, const fs::path& file, uint64_t, probe::Phase phase) {
  if (phase == probe::Phase::Before && std::string(what) == "write" && file == stopAtData) ::kill(::getpid(), SIGKILL);
}

TEST(InterruptRun, RowsChangedOnOneSideOfTheirPageOrBothStayWhole) {
  constexpr long kRows = 4200;
  constexpr uint64_t kRow = 25;  // the deletion mark and two fields of 12
  const std::string old(12, 'o'), now(12, 'x');
  struct Case {
    const char* what;
    bool a, b;
  };
  for (const Case& c : {Case{"a", true, false}, Case{"b", false, true}, Case{"a and b", true, true}}) {
    SCOPED_TRACE(c.what);
    test::TempDir d;
    const fs::path fixture = d.path() / "fixture" / "t.dbf";
    fs::create_directories(fixture.parent_path());
    {
      Table t = Table::create(fixture, std::vector<Field>{Field::character("a", 12), Field::character("b", 12)});
      for (long r = 1; r <= kRows; ++r) {
        t.appendBlank();
        t.setStr("a", old);
        t.setStr("b", old);
      }
    }
    const uint64_t first = fs::file_size(fixture) - kRows * kRow - 1;
    auto replace = [&](const fs::path& file) {
      Table t = Table::open(file, exclusive());
      for (t.goTop(); !t.eof(); t.skip()) {
        if (c.a) t.setStr("a", now);
        if (c.b) t.setStr("b", now);
      }
      t.close();
    };
    harness::copyTable(fixture.parent_path(), d.path() / "done");
    replace(d.path() / "done" / "t.dbf");
    std::vector<char> after(fs::file_size(d.path() / "done" / "t.dbf"));
    {
      File f = File::open(d.path() / "done" / "t.dbf", false, err::kTableMissing);
      f.readExact(after.data(), after.size(), 0, err::kTableDamaged);
    }
    harness::copyTable(fixture.parent_path(), d.path() / "stopped");
    stopAtData = d.path() / "stopped" / "t.dbf";
    {
      Child child([&](Child&) {
        probe::set(stopAtItsFirstWrite);
        replace(stopAtData);
      });
      child.wait();
    }
    ASSERT_TRUE(fs::exists(d.path() / "stopped" / "t.jrn"));
    for (uint64_t page = (first / 4096 + 1) * 4096; page < first + kRows * kRow; page += 4096) {
      SCOPED_TRACE("stopped at " + std::to_string(page));
      harness::copyTable(d.path() / "stopped", d.path() / "work");
      {
        File f = File::open(d.path() / "work" / "t.dbf", true, err::kTableMissing);
        f.writeAt(after.data() + first, page - first, first);
      }
      Table t = Table::open(d.path() / "work" / "t.dbf", exclusive());
      for (t.goTop(); !t.eof(); t.skip()) {
        const uint64_t at = first + static_cast<uint64_t>(t.recno() - 1) * kRow;
        const bool written = at + kRow <= page, torn = at < page && !written;
        const std::string a = t.str("a"), b = t.str("b");
        const bool isNew = a == (c.a ? now : old) && b == (c.b ? now : old), isOld = a == old && b == old;
        if (torn) ASSERT_TRUE(isNew || isOld) << "row " << t.recno() << ": " << a << " " << b;
        else ASSERT_TRUE(written ? isNew : isOld) << "row " << t.recno() << ": " << a << " " << b;
      }
    }
  }
}

// Rows the others count, replaced in place under the table lock, go out together at the unlock
// (those across a page journaled first). Stopped at any write of theirs, by a kill or a full
// disk, the table opens with every row whole, as it was or as replaced, and its tag equal to a
// re-index; after a full disk the failure is reported and work goes on.
TEST(InterruptRun, RowsReplacedUnderTheTableLockStayWholeAtEveryStop) {
  constexpr long kRows = 400;
  const std::string old(12, 'o'), now(12, 'x');
  test::TempDir d;
  const fs::path fixture = d.path() / "fixture" / "t.dbf";
  fs::create_directories(fixture.parent_path());
  {
    Table t = Table::create(fixture, std::vector<Field>{Field::character("k", 6), Field::character("b", 12)},
                            std::vector<TagSpec>{{"k", "k", ""}});
    for (long r = 1; r <= kRows; ++r) {
      t.appendBlank();
      t.setStr("k", "k" + std::to_string(r));
      t.setStr("b", old);
    }
  }
  const fs::path file = d.path() / "work" / "t.dbf";
  auto replace = [&] {
    Table t = Table::open(file);
    if (!t.lockTable(Retry::once())) throw std::runtime_error("lock");
    for (long r = 1; r <= kRows; ++r) {
      t.go(r);
      t.setStr("b", now);
    }
    t.unlock();
    t.close();
  };
  auto checkWhole = [&](bool allNew) {
    EXPECT_EQ(look(file).find("differs"), std::string::npos);
    Table t = Table::open(file, exclusive());
    t.setOrder("k");
    for (long r = 1; r <= kRows; ++r) {
      ASSERT_TRUE(t.seek("k" + std::to_string(r), Match::Whole)) << r;
      const std::string b = t.str("b");
      ASSERT_TRUE(b == now || (!allNew && b == old)) << "row " << r << ": " << b;
    }
  };
  Probes count;
  probes = &count;
  harness::copyTable(fixture.parent_path(), file.parent_path());
  probe::set(onProbe);
  replace();
  probe::set(nullptr);
  probes = nullptr;
  checkWhole(true);
  ASSERT_GT(count.seen, 0);
  for (long k = 1; k <= count.seen; ++k) {
    SCOPED_TRACE("killed " + count.names[static_cast<size_t>(k - 1)]);
    harness::copyTable(fixture.parent_path(), file.parent_path());
    char finished = 0;
    {
      Child c([&](Child& me) {
        Probes p = killedAtPoint(k);
        probes = &p;
        probe::set(onProbe);
        replace();
        me.send('d');
      });
      finished = c.receive();
      c.wait();
    }
    checkWhole(finished == 'd');
  }
  rlimit unlimited{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  for (long k = 1; k <= count.seen; ++k) {
    harness::copyTable(fixture.parent_path(), file.parent_path());
    char outcome = 0;
    {
      Child c([&](Child& me) {
        Probes p = diskFullAtWrite(k);
        probes = &p;
        probe::set(onProbe);
        char got = 's';
        try {
          replace();
        } catch (const Error& e) {
          got = e.number() == err::kWrite ? 'w' : 'e';
        }
        probe::set(nullptr);
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        Table t = Table::open(file);
        t.appendBlank();
        t.setStr("k", "z");
        t.close();
        me.send(p.seen < k ? 'n' : got);  // 'n': no write left to refuse
      });
      outcome = c.receive();
      EXPECT_EQ(c.wait(), 0);
    }
    if (outcome == 'n') break;
    SCOPED_TRACE("disk full at write " + std::to_string(k));
    EXPECT_TRUE(outcome == 's' || outcome == 'w') << "outcome " << outcome;
    checkWhole(outcome == 's');
    Table t = Table::open(file);
    t.setOrder("k");
    EXPECT_TRUE(t.seek("z", Match::Whole));
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, Interrupt, ::testing::Range(0, static_cast<int>(operations().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                           std::string n = operations()[static_cast<size_t>(i.param)].name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace kempa::table
