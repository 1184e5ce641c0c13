// The central update stopped by a killed process at each point of its protocol, and two
// workstations taking batches over into one central base at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "batches/central_fixture.h"
#include "batches/central_update.h"
#include "platform/table/file.h"
#include "platform/table/table.h"

namespace kempa::test {
namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
using batches::TakeOverPoint;

ValueRow unit(std::string sect, std::string ord, std::vector<long> vals, std::string form = "20") {
  ValueRow r{std::move(sect), std::move(ord), std::move(form), "01", "0702", std::move(vals)};
  if (r.form == "21") r.nrval = 4, r.ind = "5102";
  return r;
}

class CentralRecovery : public CentralFixture {
 protected:
  void SetUp() override {
    installDefault();
    addBase({unit("1", "111", {10}), unit("2", "222", {20}), unit("4", "444", {40}),
             unit("1", "111", {1, 1, 1, 1}, "21"), total("1", {10}), total("2", {20}), total("4", {40}),
             total("0", {70}), total("3", {30}), total("1", {1, 1, 1, 1}, "21", "01", "5102"),
             total("0", {1, 1, 1, 1}, "21", "01", "5102"), total("3", {1, 1, 1, 1}, "21", "01", "5102")});
    first_ = {unit("1", "111", {15, 1}),      unit("1", "115", {5, 5, 5}), unit("2", "222", {25}),
              unit("4", "444", {40}),         unit("7", "777", {7}),
              unit("1", "111", {2, 3, 4, 5}, "21")};
    second_ = {unit("2", "223", {3}), unit("5", "555", {9, 9}), unit("4", "445", {41})};
    makeBatch("lot0102", first_);
    makeBatch("lot0202", second_);
  }

  // Every row of `rows` stands in the central base with its batch values.
  void expectUnits(const std::vector<ValueRow>& rows, const std::string& why) {
    for (const ValueRow& r : rows) {
      auto got = base(r);
      ASSERT_FALSE(got.empty()) << why << ": " << r.key();
      for (size_t i = 0; i < r.vals.size(); ++i) EXPECT_EQ(got[i], r.vals[i] * 100LL) << why << ": " << r.key();
    }
  }
  void expectSound(const std::string& why) {
    std::string mismatch;
    EXPECT_TRUE(totalsMatch(&mismatch)) << why << ": " << mismatch;
    for (const std::string& row : baseRows()) EXPECT_NE(row.substr(0, 1), "|") << why << ": a blank row";
  }

  std::vector<ValueRow> first_, second_;
};

TEST_F(CentralRecovery, KilledWriterLosesAndDoublesNothing) {
  struct Case {
    const char* name;
    TakeOverPoint at;
    long n;
    bool betweenSteps;  // killed after the first step instead
  };
  const Case cases[] = {
      {"after one unit row", TakeOverPoint::markCleared, 1, false},
      {"after three unit rows", TakeOverPoint::markCleared, 3, false},
      {"values kept, l1 row not written", TakeOverPoint::unitIntent, 2, false},
      {"between the l1 row and the unit row", TakeOverPoint::l1Row, 2, false},
      {"between the unit row and its mark", TakeOverPoint::unitRow, 1, false},
      {"a new unit's row appended, nothing in it", TakeOverPoint::l1Row, 2, false},
      {"between the two steps", TakeOverPoint::markCleared, 99, true},
      {"a total's values kept, row not written", TakeOverPoint::totalIntent, 1, false},
      {"a total row written, progress not", TakeOverPoint::totalRow, 3, false},
      {"after two total rows", TakeOverPoint::totalDone, 2, false},
      {"a new total row appended, nothing in it", TakeOverPoint::totalIntent, 3, false},
  };
  for (const Case& c : cases) {
    reset();
    SetUp();
    bool died = killedAt(c.at, c.n, [&](const batches::TakeOverProbe& probe) {
      batches::actdat(run_, "02", "01", probe);
      if (c.betweenSteps) kill(getpid(), SIGKILL);
      batches::actcen(run_, probe);
    });
    ASSERT_TRUE(died) << c.name;
    // The next take-over, of another batch, finishes the stopped one first; then the stopped
    // batch's remaining rows are taken.
    batches::takeOver(run_, "02", "02");
    EXPECT_EQ(run_.varer, 0) << c.name;
    batches::takeOver(run_, "02", "01");
    EXPECT_EQ(marks("lot0102"), 0) << c.name;
    EXPECT_EQ(marks("lot0202"), 0) << c.name;
    expectUnits(first_, c.name);
    expectUnits(second_, c.name);
    expectSound(c.name);
  }
}

// A batch longer than one run of unit rows, killed inside its second run or between the runs.
TEST_F(CentralRecovery, KilledInALaterRunLosesAndDoublesNothing) {
  struct Case {
    const char* name;
    TakeOverPoint at;
    long n;
  };
  const Case cases[] = {
      {"the first run's marks half cleared", TakeOverPoint::markCleared, 60},
      {"the second run's l1 rows written, no intent", TakeOverPoint::l1Row, 101},
      {"inside the second run's unit rows", TakeOverPoint::unitRow, 130},
  };
  for (const Case& c : cases) {
    reset();
    installDefault();
    std::vector<ValueRow> before, after;
    for (int h = 0; h < 150; ++h) {
      const std::string sect = h % 2 ? "1" : "4";
      before.push_back(unit(sect, std::to_string(1000 + h), {h}));
      after.push_back(unit(sect, std::to_string(1000 + h), {h + 5, h}));
    }
    const long odd = 75 * 75, even = 74 * 75;  // sums of h over sectors 1 and 4
    addBase(before);
    addBase({total("1", {odd}), total("4", {even}), total("3", {odd}), total("0", {odd + even})});
    makeBatch("lot0102", after);
    ASSERT_TRUE(killedAt(c.at, c.n, [&](const batches::TakeOverProbe& probe) {
      batches::actdat(run_, "02", "01", probe);
      batches::actcen(run_, probe);
    })) << c.name;
    batches::takeOver(run_, "02", "01");
    EXPECT_EQ(run_.varer, 0) << c.name;
    EXPECT_EQ(marks("lot0102"), 0) << c.name;
    expectUnits(after, c.name);
    expectSound(c.name);
  }
}

// The first step killed at each write, truncation and rename of its files (before it and after
// it), its run's intents and rows among them, a row across a page of the base and of the
// journal's page: the next take-over ends with the base, the batch marks and the differences
// of a take-over that was never stopped.
TEST_F(CentralRecovery, KilledAtEveryWriteEndsAsAnUnstoppedTakeOver) {
  auto prepare = [&] {
    reset();
    installDefault();
    // Fillers first, so that the unit row of form 21 lies across the base's first page.
    std::vector<ValueRow> fillers;
    for (int h = 0; h < 8; ++h) fillers.push_back(unit("6", std::to_string(600 + h), {h}));
    addBase(fillers);
    addBase({unit("1", "111", {10}), unit("2", "222", {20}), unit("4", "444", {40}),
             unit("1", "111", {1, 1, 1, 1}, "21"), total("1", {10}), total("2", {20}), total("4", {40}),
             total("6", {28}), total("0", {98}), total("3", {30}), total("1", {1, 1, 1, 1}, "21", "01", "5102"),
             total("0", {1, 1, 1, 1}, "21", "01", "5102"), total("3", {1, 1, 1, 1}, "21", "01", "5102")});
    makeBatch("lot0102", first_);
    // An earlier take-over of six new holders: the journal's page is written over in place, its
    // fifth row across a page.
    std::vector<ValueRow> earlier;
    for (int h = 0; h < 6; ++h) earlier.push_back(unit("5", std::to_string(500 + h), {h + 1}));
    makeBatch("lot0202", earlier);
    batches::takeOver(run_, "02", "02");
  };
  // The differences of `l1` still standing, one line each, in any order, when it is the
  // update of lot0102.
  auto differences = [&] {
    std::vector<std::string> out;
    if (tb::Table::open(work_ / "l1s.dbf", {.readOnly = true}).str("lot") != "0102") return out;
    tb::Table t = tb::Table::open(work_ / "l1.dbf", {.readOnly = true, .hideDeleted = true});
    for (t.goTop(); !t.eof(); t.skip()) {
      std::string s = t.str("tipunt") + t.str("codsect") + t.str("codord") + t.str("codform") + t.str("codind");
      for (int i = 1; i <= 4; ++i) s += "|" + t.str("col0" + std::to_string(i)) + t.num("val0" + std::to_string(i)).toString(2);
      out.push_back(s);
    }
    return out;
  };
  // The directories as prepared, put back before each stop.
  const fs::path kept = root_.path() / "kept";
  prepare();
  fs::create_directories(kept);
  for (const fs::path& d : {work_, data_}) fs::copy(d, kept / d.filename(), fs::copy_options::recursive);
  auto restore = [&] {
    for (const fs::path& d : {work_, data_}) {
      fs::remove_all(d);
      fs::copy(kept / d.filename(), d, fs::copy_options::recursive);
    }
  };
  static long hits = 0, target = 0;
  auto hook = [](const char*, const fs::path&, uint64_t, tb::probe::Phase) {
    if (++hits == target) ::kill(::getpid(), SIGKILL);
  };
  hits = target = 0;
  tb::probe::set(hook);
  batches::actdat(run_, "02", "01");
  tb::probe::set(nullptr);
  const long points = hits;
  batches::actcen(run_);
  ASSERT_EQ(run_.varer, 0);
  const std::vector<std::string> wantBase = baseRows();
  std::vector<std::string> wantDiffs = differences();
  std::sort(wantDiffs.begin(), wantDiffs.end());
  ASSERT_TRUE(totalsMatch());
  ASSERT_EQ(wantDiffs.size(), 5u);
  ASSERT_GT(points, 20);
  for (long k = 1; k <= points; ++k) {
    const std::string why = "killed at point " + std::to_string(k) + " of " + std::to_string(points);
    restore();
    pid_t pid = fork();
    if (pid == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 2);
      hits = 0;
      target = k;
      tb::probe::set(hook);
      batches::actdat(run_, "02", "01");
      _exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << why;
    // The stopped update finished alone, then the rows still marked taken again.
    batches::actcen(run_);
    EXPECT_EQ(run_.varer, 0) << why;
    std::vector<std::string> diffs = differences();
    batches::takeOver(run_, "02", "01");
    EXPECT_EQ(run_.varer, 0) << why;
    for (const std::string& d : differences()) diffs.push_back(d);
    std::sort(diffs.begin(), diffs.end());
    EXPECT_EQ(marks("lot0102"), 0) << why;
    EXPECT_EQ(baseRows(), wantBase) << why;
    EXPECT_EQ(diffs, wantDiffs) << why;
  }
}

// The journal's page as an earlier build left it, which named a run's rows one at a time, each
// written before the next was named: its last named row is open, those after it are of older
// runs.
TEST_F(CentralRecovery, ARunStoppedByAnEarlierBuildIsRecovered) {
  // Stopped with the run's intents named and none of its rows written; then made what an
  // earlier build, naming and writing row by row, left when stopped after its second row:
  // rows 1-2 written, row 3 named, rows 4-5 not named.
  ASSERT_TRUE(killedAt(TakeOverPoint::unitIntent, 1, [&](const batches::TakeOverProbe& probe) {
    batches::actdat(run_, "02", "01", probe);
  }));
  fs::path page;
  for (const auto& e : fs::directory_iterator(data_))
    if (e.path().filename().string().rfind("tj", 0) == 0 && e.path().extension() == ".dbf") page = e.path();
  {
    tb::Table t = tb::Table::open(page, {tb::Access::Exclusive});
    ASSERT_EQ(t.recordCount(), 5);
    tb::Table base = tb::Table::open(data_ / "untforin.dbf", {tb::Access::Exclusive});
    base.setOrder("titind");
    for (long r = 1; r <= 2; ++r) {
      t.go(r);
      ASSERT_TRUE(base.seek(t.str("cheie"), tb::Match::Whole));
      for (int i = 1; i <= 15; ++i) {
        const std::string n = i < 10 ? "0" + std::to_string(i) : std::to_string(i);
        base.setNum("val" + n, t.num("vec" + n) + t.num("dif" + n));
      }
    }
    for (long r = 4; r <= 5; ++r) {
      t.go(r);
      t.setNum("rulare", 0);
    }
  }
  batches::takeOver(run_, "02", "02");
  batches::takeOver(run_, "02", "01");
  EXPECT_EQ(marks("lot0102") + marks("lot0202"), 0);
  expectUnits(first_, "first");
  expectUnits(second_, "second");
  expectSound("an earlier build's page");
}

TEST_F(CentralRecovery, KilledAgainWhileFinishing) {
  ASSERT_TRUE(killedAt(TakeOverPoint::unitRow, 2, [&](const batches::TakeOverProbe& probe) {
    batches::actdat(run_, "02", "01", probe);
  }));
  ASSERT_TRUE(killedAt(TakeOverPoint::totalRow, 2, [&](const batches::TakeOverProbe& probe) {
    batches::actdat(run_, "02", "02", probe);
  }));
  batches::takeOver(run_, "02", "02");
  batches::takeOver(run_, "02", "01");
  EXPECT_EQ(marks("lot0102") + marks("lot0202"), 0);
  expectUnits(second_, "second");
  expectSound("killed twice");
}

// Two workstations, each with its own working directory and batch lot0102 of other holders of
// the same sectors and indicators, over one data path, started together.
TEST_F(CentralRecovery, TwoStationsAddUp) {
  std::vector<ValueRow> baseRows, rowsOf[2];
  for (int s = 0; s < 2; ++s)
    for (int h = 0; h < 30; ++h) {
      std::string sect = std::to_string(1 + h % 7);
      std::string ord = std::to_string(s * 100 + h + 1000);
      for (const char* ind : {"0702", "1102", "6502"}) {
        ValueRow r{sect, ord, "20", "01", ind, {h + 1L, 2L * s + 1, 3}};
        rowsOf[s].push_back(r);
        ValueRow b = r;
        b.vals = {1, 1, 1};
        baseRows.push_back(b);
      }
    }
  reset();
  installDefault();
  // A base whose totals match its units.
  std::map<std::string, std::vector<long>> sums;
  for (const ValueRow& b : baseRows)
    for (const std::string& sect : {b.sect, std::string("0"), std::string(b.sect == "1" || b.sect == "2" ? "3" : "")})
      if (!sect.empty()) {
        auto& v = sums[b.ind + sect];
        v.resize(3);
        for (int i = 0; i < 3; ++i) v[i] += b.vals[i];
      }
  std::vector<ValueRow> totals;
  for (auto& [k, v] : sums) totals.push_back(total(k.substr(4), v, "20", "01", k.substr(0, 4)));
  addBase(baseRows);
  addBase(totals);
  ASSERT_TRUE(totalsMatch());

  fs::path dirs[2] = {root_.path() / "a", root_.path() / "b"};
  // The first station stops after its first unit row, holding variante, until the second has
  // been refused once; then both go on side by side.
  int go[2], holds[2], refused[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(holds), 0);
  ASSERT_EQ(pipe(refused), 0);
  pid_t pids[2];
  for (int s = 0; s < 2; ++s) {
    fs::create_directories(dirs[s]);
    fs::copy_file(work_ / "lx.dbf", dirs[s] / "lx.dbf");
    makeBatch("lot0102", rowsOf[s], dirs[s]);
    pids[s] = fork();
    if (pids[s] == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 2);
      close(go[1]);
      char c;
      if (read(go[0], &c, 1) != 1) _exit(4);
      kempa::Run run = run_;
      run.workdir = dirs[s];
      bool signalled = false;
      batches::TakeOverProbe probe = [&](TakeOverPoint p, long k) {
        if (s != 0 || signalled || p != TakeOverPoint::markCleared || k != 1) return;
        signalled = true;
        if (write(holds[1], "h", 1) != 1 || read(refused[0], &c, 1) != 1) _exit(7);
      };
      if (s == 1 && read(holds[0], &c, 1) != 1) _exit(8);
      // A refused first step (the other holds variante) is run again.
      bool told = false;
      for (int tries = 0;; ++tries) {
        run.varer = 0;
        batches::actdat(run, "02", "01", probe);
        if (run.varer == 0) break;
        if (s == 1 && !told) told = write(refused[1], "r", 1) == 1;
        if (tries > 100000) _exit(5);
      }
      batches::actcen(run);
      _exit(run.varer == 0 && (s == 0 || told) ? 0 : 6);
    }
  }
  close(go[0]);
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  close(go[1]);
  for (pid_t p : pids) {
    int status = 0;
    waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (int s = 0; s < 2; ++s) expectUnits(rowsOf[s], "station " + std::to_string(s));
  expectSound("two stations");
}

}  // namespace
}  // namespace kempa::test
