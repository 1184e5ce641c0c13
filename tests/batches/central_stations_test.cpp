// The central update of one workstation killed at a chosen write while another workstation
// takes over batches of the same holders (or of other holders of the same totals), or the base
// is rebuilt, before the killed one recovers; a damaged progress table; the texts of a take-over
// that waits for another workstation's row.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <thread>

#include "batches/central_fixture.h"
#include "batches/central_update.h"
#include "platform/base/text.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"

namespace kempa::test {
namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
using batches::TakeOverPoint;

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Holders of sectors 1, 2 and 4 with a revenue row (form 20) and a spending row (form 21, the
// 01/5101 of the first report) each; `base` gives the values, `ord0` the first holder's code.
std::vector<ValueRow> holders(int ord0, long base) {
  std::vector<ValueRow> v;
  for (int h = 0; h < 6; ++h) {
    std::string sect = std::string(1, "124"[h % 3]);
    std::string ord = std::to_string(ord0 + h);
    v.push_back({sect, ord, "20", "01", "0702", {base + h, base, 1}});
    ValueRow s{sect, ord, "21", "01", "5101", {base * 2 + h, 3, base, 7}};
    s.nrval = 4;
    v.push_back(s);
  }
  return v;
}

// Totals of `units` by indicator and sector, "0" and "3" included, as total rows.
std::vector<ValueRow> totalsOf(const std::vector<ValueRow>& units) {
  std::map<std::string, std::vector<long>> sums;
  for (const ValueRow& u : units)
    for (std::string s : {u.sect, std::string("0"), std::string(u.sect == "1" || u.sect == "2" ? "3" : "")}) {
      if (s.empty()) continue;
      auto& v = sums[u.form + u.ind + s];
      v.resize(4);
      for (size_t i = 0; i < u.vals.size(); ++i) v[i] += u.vals[i];
    }
  std::vector<ValueRow> out;
  for (auto& [k, v] : sums) out.push_back(total(k.substr(6), v, k.substr(0, 2), "01", k.substr(2, 4)));
  return out;
}

class CentralStations : public CentralFixture {
 protected:
  enum class Other { none, sameHolders, otherHolders, rebuild, calculation, calculationByRow };

  void prepare() {
    reset();
    installDefault();
    mine_ = holders(100, 5000);
    theirs_ = holders(100, 9000);
    others_ = holders(200, 7000);
    std::vector<ValueRow> start = holders(100, 1);
    for (const ValueRow& r : holders(200, 1)) start.push_back(r);
    addBase(start);
    addBase(totalsOf(start));
    ASSERT_TRUE(totalsMatch());
    for (const fs::path& d : {a(), b()}) {
      fs::create_directories(d);
      fs::copy_file(work_ / "lx.dbf", d / "lx.dbf", fs::copy_options::overwrite_existing);
    }
    makeBatch("lot0102", mine_, a());
  }
  fs::path a() const { return root_.path() / "a"; }
  fs::path b() const { return root_.path() / "b"; }
  kempa::Run at(const fs::path& dir) const {
    kempa::Run r = run_;
    r.workdir = dir;
    return r;
  }

  // What a rebuild leaves: the unit rows as they stand, totals summed afresh, the generation
  // raised, all under the base held whole.
  void rebuild() {
    std::vector<ValueRow> units;
    {
      tb::Table t = tb::Table::open(data_ / "untforin.dbf", {.readOnly = true});
      for (t.goTop(); !t.eof(); t.skip()) {
        if (t.str("tipunt") != "3") continue;
        ValueRow r{t.str("codsect"), rtrim(t.str("codord")), t.str("codform"), t.str("tipind"), rtrim(t.str("codind")), {}};
        for (int i = 1; i <= 4; ++i) r.vals.push_back((t.num("val" + two(i))).toLong());
        units.push_back(r);
      }
    }
    {
      tb::Table t = tb::Table::open(data_ / "untforin.dbf", {tb::Access::Exclusive});
      t.zap();
    }
    addBase(units);
    addBase(totalsOf(units));
    batches::raiseGeneration(run_);
  }

  // A calculation that writes the base in place under its lock: column 05 of every unit row
  // grows by 1, and of every total by the number of its units, so that totals stay whole.
  // By row: the base locked for each row written, as `cul` does, with the journal renamed in
  // capitals as another system may leave it.
  void calculate(bool byRow = false) {
    tb::Table t = tb::Table::open(data_ / "untforin.dbf");
    batches::TakeOverSettler settler(run_);
    if (byRow) fs::rename(data_ / "untjur.dbf", data_ / "UNTJUR.DBF");
    ASSERT_TRUE(t.lockTable());
    settler.settle(t);
    std::map<std::string, long> units;
    for (long r = 1; r <= t.recordCount(); ++r) {
      t.go(r);
      if (t.str("tipunt") != "3") continue;
      std::string ind = t.str("codform") + t.str("tipind") + t.str("codind"), sect = t.str("codsect");
      for (std::string s : {sect, std::string("0"), std::string(sect == "1" || sect == "2" ? "3" : "")})
        if (!s.empty()) ++units[ind + s];
    }
    for (long r = 1; r <= t.recordCount(); ++r) {
      t.go(r);
      std::string ind = t.str("codform") + t.str("tipind") + t.str("codind") + t.str("codsect");
      long by = t.str("tipunt") == "3" ? 1 : units[ind];
      t.setNum("val05", t.num("val05") + Decimal(by));
      if (!byRow) continue;
      t.unlock();
      ASSERT_TRUE(t.lockTable());
      settler.settle(t);
    }
    t.close();
  }

  void expectWhole(const std::string& why, Other other) {
    std::string mismatch;
    EXPECT_TRUE(totalsMatch(&mismatch)) << why << ": " << mismatch;
    std::set<std::string> keys;
    for (const std::string& row : baseRows()) {
      std::string key = row.substr(0, row.find('|'));
      EXPECT_TRUE(keys.insert(key).second) << why << ": twice " << key;
    }
    // Every unit row holds the values of a batch that took it over last.
    auto holds = [&](const ValueRow& r, const std::vector<ValueRow>& batch) {
      for (const ValueRow& b : batch)
        if (b.key() == r.key()) {
          auto got = base(r);
          for (size_t i = 0; i < b.vals.size(); ++i)
            if (got[i] != b.vals[i] * 100LL) return false;
          return true;
        }
      return false;
    };
    for (const ValueRow& r : mine_) {
      bool ok = holds(r, mine_) || (other == Other::sameHolders && holds(r, theirs_));
      EXPECT_TRUE(ok) << why << ": " << r.key();
    }
    if (other == Other::otherHolders) {
      for (const ValueRow& r : others_) EXPECT_TRUE(holds(r, others_)) << why << ": " << r.key();
    }
  }

  std::vector<ValueRow> mine_, theirs_, others_;
};

TEST_F(CentralStations, AKilledStationAndAnotherOrARebuildLoseAndDoubleNothing) {
  struct Point {
    const char* name;
    TakeOverPoint at;
    long n;
  };
  const Point points[] = {
      {"before a unit row's write, its l1 row alone", TakeOverPoint::l1Row, 3},
      {"before a unit row's write, its intent kept", TakeOverPoint::unitIntent, 3},
      {"after a unit row's write", TakeOverPoint::unitRow, 3},
      {"after the last unit row's write", TakeOverPoint::unitRow, 12},
      {"before a total row's write", TakeOverPoint::totalIntent, 2},
      {"after a total row's write, not marked", TakeOverPoint::totalRow, 2},
      {"after a total row's mark, not recorded", TakeOverPoint::totalMarked, 4},
      {"after a total row's record", TakeOverPoint::totalDone, 4},
  };
  const std::pair<Other, const char*> others[] = {
      {Other::sameHolders, "the other station takes the same holders"},
      {Other::otherHolders, "the other station takes other holders of the same totals"},
      {Other::rebuild, "the base is rebuilt"},
      {Other::calculation, "a calculation writes every row under the base's lock"},
      {Other::calculationByRow, "a calculation locks the base for each row it writes"},
  };
  for (const auto& [other, otherName] : others)
    for (const Point& p : points) {
      const std::string why = std::string(p.name) + "; " + otherName;
      prepare();
      makeBatch("lot0102", other == Other::sameHolders ? theirs_ : others_, b());
      ASSERT_TRUE(killedAt(p.at, p.n, [&](const batches::TakeOverProbe& probe) {
        kempa::Run r = at(a());
        batches::actdat(r, "02", "01", probe);
        batches::actcen(r, probe);
      })) << why;
      if (other == Other::rebuild) {
        rebuild();
      } else if (other == Other::calculation || other == Other::calculationByRow) {
        calculate(other == Other::calculationByRow);
      } else {
        kempa::Run r = at(b());
        batches::takeOver(r, "02", "01");
        EXPECT_EQ(r.varer, 0) << why;
      }
      kempa::Run r = at(a());
      batches::takeOver(r, "02", "01");
      EXPECT_EQ(r.varer, 0) << why;
      tb::Table lot = tb::Table::open(a() / "lot0102.dbf", {.readOnly = true});
      int left = 0;
      for (lot.goTop(); !lot.eof(); lot.skip()) left += lot.num("octv").isZero() ? 0 : 1;
      EXPECT_EQ(left, 0) << why;
      expectWhole(why, other);
    }
}

// A progress table that a kill left empty or cut: the journal says where the update stood.
TEST_F(CentralStations, ADamagedProgressTableIsMadeAgainFromTheJournal) {
  struct Case {
    const char* name;
    TakeOverPoint at;
    long n;
    long keepBytes;  // of l1s, after the kill
    bool beside = false;  // l1s gone, its bytes left half-made beside it as "~l1s.dbf"
  };
  const Case cases[] = {
      {"0 bytes, killed at the first write", TakeOverPoint::l1Row, 1, 0},
      {"0 bytes, killed among the unit rows", TakeOverPoint::unitRow, 5, 0},
      {"cut in its row, killed among the totals", TakeOverPoint::totalRow, 3, 100},
      {"cut in its header, killed after a total's record", TakeOverPoint::totalDone, 2, 20},
      {"gone, half-made beside, killed among the unit rows", TakeOverPoint::unitRow, 5, 40, true},
  };
  for (const Case& c : cases) {
    prepare();
    ASSERT_TRUE(killedAt(c.at, c.n, [&](const batches::TakeOverProbe& probe) {
      kempa::Run r = at(a());
      batches::actdat(r, "02", "01", probe);
      batches::actcen(r, probe);
    })) << c.name;
    const fs::path left = a() / (c.beside ? "~l1s.dbf" : "l1s.dbf");
    if (c.beside) fs::rename(a() / "l1s.dbf", left);
    fs::resize_file(left, static_cast<uintmax_t>(c.keepBytes));
    kempa::Run r = at(a());
    batches::takeOver(r, "02", "01");
    EXPECT_EQ(r.varer, 0) << c.name;
    batches::takeOver(r, "02", "01");
    EXPECT_EQ(r.varer, 0) << c.name;
    expectWhole(c.name, Other::none);
  }
}

// The other workstation holds the lock of a total row for a while: the take-over says that it
// waits, then adds its sums there.
TEST_F(CentralStations, ATakeOverWaitingForAnotherStationsRowSaysSo) {
  prepare();
  screen::ScriptedTerminal term(clock_);
  kempa::Run r = at(a());
  r.terminal = &term;
  int up[2];
  ASSERT_EQ(pipe(up), 0);
  pid_t pid = fork();
  if (pid == 0) {
    tb::Table t = tb::Table::open(data_ / "untforin.dbf");
    t.setOrder("indtit");
    if (!t.seek(std::string("2001") + "0702" + std::string(10, ' ') + "1") || !t.lockRow()) _exit(4);
    if (write(up[1], "l", 1) != 1) _exit(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(up[0], &c, 1), 1);
  batches::takeOver(r, "02", "01");
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(r.varer, 0);
  EXPECT_TRUE(term.showed("Asteptati: rand retinut de alta statie"));
  expectWhole("after the wait", Other::none);
}

// A rebuild between the two steps voids the first step's differences and says so; the batch's
// rows it had not come to are taken by the next update.
TEST_F(CentralStations, ARebuildVoidsThePendingDifferencesAndSaysSo) {
  prepare();
  ASSERT_TRUE(killedAt(TakeOverPoint::markCleared, 5, [&](const batches::TakeOverProbe& probe) {
    kempa::Run r = at(a());
    batches::actdat(r, "02", "01", probe);
  }));
  rebuild();
  screen::ScriptedTerminal term(clock_);
  term.press(screen::key::Enter);
  kempa::Run r = at(a());
  r.terminal = &term;
  batches::takeOver(r, "02", "01");
  EXPECT_EQ(r.varer, 0);
  EXPECT_TRUE(term.showed("Actualizare anterioara anulata de refacerea bazei centrale"));
  EXPECT_EQ(term.pending(), 0u);
  expectWhole("rebuilt in between", Other::none);
}

}  // namespace
}  // namespace kempa::test
