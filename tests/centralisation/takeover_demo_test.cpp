// The demo walk of the central update: two workstations take over batches of the same holders
// (the demo's lot0102 and lot0202 at the first, a copy with other values at the second) twenty
// times, one of them killed at a random write of each run, and the base is rebuilt (bar G: A, B,
// D) once in between. Every total stays the sum of its units: what a total differs from its
// units by is what the rebuild left (composite "3" of the named units), never more or less.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <sstream>

#include "batches/central_update.h"
#include "centralisation/centralisation.h"
#include "fixture.h"
#include "install/installer.h"
#include "platform/table/table.h"

namespace kempa::centralisation::test {
namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
using batches::TakeOverPoint;
using Drift = std::map<std::string, std::string>;

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// By indicator and sector: every total row minus the sum of its units (its sector, "0" for all,
// "3" for sectors 1 and 2).
Drift drift(const fs::path& file) {
  tb::Table t = tb::Table::open(file, {.readOnly = true});
  std::map<std::string, std::vector<Decimal>> d;
  auto add = [&](const std::string& k, const tb::Table& r, int sign) {
    auto& v = d[k];
    v.resize(15);
    for (int i = 0; i < 15; ++i) v[i] += sign > 0 ? r.num("val" + two(i + 1)) : -r.num("val" + two(i + 1));
  };
  for (t.goTop(); !t.eof(); t.skip()) {
    std::string ind = t.str("codform") + t.str("tipind") + t.str("codind"), sect = t.str("codsect");
    if (t.str("tipunt") == "1") {
      add(ind + sect, t, 1);
    } else {
      add(ind + sect, t, -1);
      add(ind + "0", t, -1);
      if (sect == "1" || sect == "2") add(ind + "3", t, -1);
    }
  }
  Drift out;
  for (const auto& [k, v] : d) {
    std::string text;
    for (int i = 0; i < 15; ++i)
      if (!v[i].isZero()) text += " " + two(i + 1) + ":" + v[i].toString(2);
    if (!text.empty()) out[k] = text;
  }
  return out;
}

// A capture's changes: some holder rows of the batch get new values and their mark.
void capture(const fs::path& batch, std::mt19937& rng) {
  tb::Table t = tb::Table::open(batch, {tb::Access::Exclusive});
  for (t.goTop(); !t.eof(); t.skip()) {
    std::string ord = t.str("codord");
    if (ord.find_first_not_of(' ') == std::string::npos || ord.rfind("TOTC00", 0) == 0 || rng() % 2) continue;
    t.setNum("val01", t.num("val01") + Decimal(static_cast<long>(rng() % 900 + 1)));
    t.setNum("octv", 1);
  }
}

TEST_F(Centralisation, TwentyTakeOversKilledAtRandomAndARebuildKeepEveryTotalWhole) {
  networkMode();
  std::ostringstream log;
  install::installTables(install::systemCatalogue(), run_.workdir, data_, true, log);
  const fs::path a = run_.workdir, b = root_.path() / "b";
  fs::create_directories(b);
  for (const char* f : {"lx.dbf", "lot0102.dbf", "lot0102.cdx", "lot0202.dbf", "lot0202.cdx"}) fs::copy_file(a / f, b / f);
  std::mt19937 rng(34);
  const fs::path base = data_ / "untforin.dbf";
  Drift expected = drift(base);  // the demo's balance-check totals stand without units
  auto station = [&](const fs::path& dir) {
    kempa::Run r = run_;
    r.workdir = dir;
    r.terminal = nullptr;  // the voided update is told on the error stream
    return r;
  };
  const TakeOverPoint points[] = {TakeOverPoint::l1Row,       TakeOverPoint::unitIntent, TakeOverPoint::unitRow,
                                  TakeOverPoint::markCleared, TakeOverPoint::totalIntent, TakeOverPoint::totalRow,
                                  TakeOverPoint::totalMarked, TakeOverPoint::totalDone};
  for (int i = 1; i <= 20; ++i) {
    const std::string why = "run " + std::to_string(i);
    for (const fs::path& d : {a, b})
      for (const char* f : {"lot0102.dbf", "lot0202.dbf"}) capture(d / f, rng);
    const std::string number = rng() % 2 ? "01" : "02";
    const fs::path killed = rng() % 2 ? a : b, other = killed == a ? b : a;
    const TakeOverPoint at = points[rng() % std::size(points)];
    const long n = static_cast<long>(rng() % 6 + 1);
    pid_t pid = fork();
    if (pid == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 2);
      kempa::Run r = station(killed);
      batches::TakeOverProbe probe = [&](TakeOverPoint p, long k) {
        if (p == at && k == n) kill(getpid(), SIGKILL);
      };
      batches::actdat(r, "02", number, probe);
      batches::actcen(r, probe);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    kempa::Run r = station(other);
    batches::takeOver(r, "02", number);
    ASSERT_EQ(r.varer, 0) << why;
    if (i == 5) {
      // Both stations finish what they left: nothing lost, nothing twice.
      for (const fs::path& d : {a, b}) {
        kempa::Run k = station(d);
        batches::actcen(k);
      }
      EXPECT_EQ(drift(base), expected) << why;
    }
    if (i == 10) {
      // The office rebuilds "to be safe", a killed take-over pending: G, A with variant 02, B, D,
      // emptying l4.
      term_.line("02").press(key::Enter).press(key::Enter);
      precends(run_);
      term_.type("d").press(key::Enter);
      fuziune(run_);
      term_.type("d").press(key::Enter);
      cends(run_);
      ASSERT_EQ(term_.pending(), 0u) << why;
      expected = drift(base);
      for (const auto& [k, v] : expected) EXPECT_EQ(k.back(), '3') << "after the rebuild: " << k;
    }
  }
  for (const fs::path& d : {a, b})
    for (const char* number : {"01", "02"}) {
      kempa::Run r = station(d);
      batches::takeOver(r, "02", number);
      ASSERT_EQ(r.varer, 0);
    }
  EXPECT_EQ(drift(base), expected);
}

}  // namespace
}  // namespace kempa::centralisation::test
