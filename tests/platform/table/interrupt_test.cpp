// Interrupted operations: each operation of the table below is stopped at every write, rename and
// removal of its files, once by a kill at the point (before and after it) and once by a full disk
// there (the write refused through the file-size limit). The table then opens with the rows of
// every operation that returned and nothing else, each with its memo, and every tag equal to a
// re-index; after a full disk the operation reports the error and work goes on once room is back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/error.h"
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

OpenOptions exclusive() {
  OpenOptions o;
  o.access = Access::Exclusive;
  return o;
}

// One operation: how it opens the table (a closed Table when it works on files) and what it does.
struct Operation {
  const char* name;
  std::function<Table(const fs::path&)> open;
  std::function<void(Table&, const fs::path&)> act;
  // What a stop may leave besides the table before and after (a shared append's blank row).
  std::function<void(Table&, const fs::path&)> partial;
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

std::vector<Operation> operations() {
  return {
      {"append shared", shared,
       appendRow,
       [](Table& t, const fs::path&) {
         t.appendBlank();
         t.flush();
       }},
      {"append exclusive", alone,
       appendRow,
       nullptr},
      {"replace with memo", shared,
       [](Table& t, const fs::path&) {
         if (!t.lockRow(2, Retry::once())) throw std::runtime_error("lock");
         t.go(2);
         t.setStr("k", "r2new");
         t.setMemo("m", "short");  // fits the old memo's blocks
         t.flush();
         t.unlock();
       },
       nullptr},
      {"delete", shared,
       [](Table& t, const fs::path&) {
         if (!t.lockRow(3, Retry::once())) throw std::runtime_error("lock");
         t.go(3);
         t.markDeleted();
         t.flush();
         t.unlock();
       },
       nullptr},
      {"pack", alone, [](Table& t, const fs::path&) { t.pack(); }, nullptr},
      {"delete and pack", alone, [](Table& t, const fs::path&) { deleteAndPack(t, "n = 5"); },
       [](Table& t, const fs::path&) { deleteWhere(t, "n = 5"); }},
      {"zap", alone, [](Table& t, const fs::path&) { t.zap(); }, nullptr},
      {"reindex", alone, [](Table& t, const fs::path&) { t.reindex(); }, nullptr},
      {"change structure", none,
       [](Table&, const fs::path& p) {
         std::vector<Field> f = {Field::character("k", 10), Field::numeric("n", 8, 1), Field::memo("m"),
                                 Field::logical("ok")};
         changeStructure(p, f);
       },
       nullptr},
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
       nullptr},
  };
}

// The probes of one run, counted, and the one to act at.
struct Probes {
  bool writesOnly = false;  // only writes and truncations (a full disk refuses nothing else)
  long target = 0;          // the point to act at (1-based), 0 = none
  long seen = 0;
  std::function<void(uint64_t off)> atTarget;
};
Probes* probes = nullptr;

void onProbe(const char* what, const fs::path&, uint64_t off, probe::Phase phase) {
  Probes& p = *probes;
  std::string w = what;
  if (p.writesOnly && (phase != probe::Phase::Before || (w != "write" && w != "truncate"))) return;
  if (++p.seen == p.target && p.atTarget) p.atTarget(off);
}

class Interrupt : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    op_ = operations()[static_cast<size_t>(GetParam())];
    harness::makeFixture(d_.path() / "fixture");
    before_ = look(d_.path() / "fixture" / "t.dbf");
    after_ = run(op_.act);
    if (op_.partial) partial_ = run(op_.partial);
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
    return p.seen;
  }
  void report(const char* table, long cases) {
    std::printf("[ cases    ] %s, %s: %ld\n", table, op_.name, cases);
    RecordProperty(std::string(table) + " cases", std::to_string(cases));
  }

  Operation op_;
  test::TempDir d_;
  std::string before_, after_, partial_;
};

TEST_P(Interrupt, KilledAtEveryPointLeavesTheRowsOfFinishedWork) {
  const long points = countProbes(false);
  ASSERT_GT(points, 0);
  for (long k = 1; k <= points; ++k) {
    fresh();
    char finished = 0;
    {
      Child c([&](Child& me) {
        Probes p;
        p.target = k;
        p.atTarget = [](uint64_t) { ::kill(::getpid(), SIGKILL); };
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
    SCOPED_TRACE(std::string(op_.name) + ", killed at point " + std::to_string(k));
    if (finished == 'd') {
      EXPECT_EQ(now, after_);
    } else {
      EXPECT_TRUE(now == before_ || now == after_ || (!partial_.empty() && now == partial_)) << now;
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
  if (op_.partial) expected.insert(run(op_.partial, true));
  rlimit unlimited{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  for (long k = 1; k <= writes; ++k) {
    fresh();
    char outcome = 0;
    std::string error;
    {
      Child c([&](Child& me) {
        ::signal(SIGXFSZ, SIG_IGN);
        Probes p;
        p.writesOnly = true;
        p.target = k;
        p.atTarget = [](uint64_t off) {
          rlimit full{static_cast<rlim_t>(off), RLIM_INFINITY};
          ::setrlimit(RLIMIT_FSIZE, &full);
        };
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
    SCOPED_TRACE(std::string(op_.name) + ", disk full at write " + std::to_string(k));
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

INSTANTIATE_TEST_SUITE_P(Operations, Interrupt, ::testing::Range(0, static_cast<int>(operations().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                           std::string n = operations()[static_cast<size_t>(i.param)].name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace kempa::table
