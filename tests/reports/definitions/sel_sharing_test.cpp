// The selection beside another workstation, and after a selection killed while writing `l11`.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "fixture.h"
#include "platform/screen/terminal.h"
#include "platform/table/table.h"
#include "reports/definitions/definitions.h"
#include "testkit/other_station.h"
#include "testkit/tables.h"

namespace kempa::definitions::test {
namespace {

using kempa::test::OtherStation;
namespace tb = kempa::table;

// Checks the selection against interference from a second process: a table held exclusively, rows
// added while the lists are on screen, and a run killed halfway through its output. The demo
// tables are the common start, and the last test replaces three of them with a base large enough
// to be interrupted. The keys are queued before the module starts, so anything that must happen in
// the middle of a run hangs on a key trap or on watching the growing output file.
class SelSharing : public Definitions {
 protected:
  void SetUp() override { installDemo(); }
  void takeFirstWorkForAllHolders() {
    term_.press(key::Down).press(key::Up).press(key::Esc).press(key::Enter);
  }
};

TEST_F(SelSharing, ATableHeldByTheOtherStationEndsTheModuleWithL11Empty) {
  // The two tables are tried in turn; `other` lives for one round, so the first is no longer held
  // when the second is tried.
  for (const char* name : {"paspar", "untforin"}) {
    SCOPED_TRACE(name);
    OtherStation other(file(name), OtherStation::Does::openExclusive);
    ASSERT_TRUE(other.holding());
    // The error handler leaves a mark in `varer`, which must not carry over into the second round.
    run_.varer = 0;
    term_.press(key::Enter);  // the handler's window
    sel(run_);
    EXPECT_TRUE(term_.showed("EROARE"));
    // No key is left over, so the module did wait for the Enter at its error window.
    EXPECT_EQ(term_.pending(), 0u);
    EXPECT_TRUE(l11().empty());
  }
}

TEST_F(SelSharing, AWorkAndAGroupAddedByTheOtherStationAppearAtTheNextPass) {
  screen::KeyTrap add(term_, key::F9, [&] {
    // The change runs in a child process, so the tables are opened and locked by a different
    // process from the one running `sel`.
    kempa::test::inChild([&] {
      for (auto [name, fields] : {std::pair<const char*, std::vector<std::pair<const char*, const char*>>>{
                                      "lucrare", {{"codluc", "05"}, {"denluc", "Lucrare noua"}, {"codsit", "0001"}}},
                                  {"unitsel", {{"gru", "06"}, {"dengru", "Grup nou"}, {"tipunt", "1"}, {"codsect", "2"}}}}) {
        tb::Table t = tb::Table::open(file(name));
        // The append must happen under the table lock. If twenty tries do not get it, the child
        // stops rather than write without it.
        if (!t.lockTable(tb::Retry::times(20))) throw std::runtime_error("lock");
        t.appendBlank();
        for (auto [f, v] : fields) t.setStr(f, v);
        t.close();
      }
    });
  });
  term_.press(key::F9).press(key::Tab).press(key::Enter).press(key::Enter);  // no work taken: a new pass
  term_.press(key::Down, 4).press(key::Esc);                                 // the new work
  term_.press(key::Down).press(key::Enter).press(key::Down, 2).press(key::Esc);  // the new group
  term_.press(key::Enter).press(key::Enter).press(key::Right).press(key::Enter);
  sel(run_);
  EXPECT_TRUE(term_.showed("05 Lucrare noua"));
  EXPECT_TRUE(term_.showed("06 2 Grup nou"));
  EXPECT_TRUE(term_.showed("lucrarea=05/Lucrare noua grupul titulari=06/Grup nou"));
  // Situation 0001's three rows differ only by their sector: the sector-2 total takes its rows
  // once for each, the county has no row of them.
  std::vector<std::string> want;
  // Three parameter rows times four amounts make twelve expected rows, with the same four repeated
  // in order.
  for (int i = 0; i < 3; ++i)
    for (const char* r : {"0702|01|01|150000.00|0702", "0702|01|02|162000.00|0702", "1102|01|01|2400000.00|1102",
                          "1102|01|02|2400000.00|1102"})
      want.push_back(std::string("0001|001|001|2|20|01|") + r);
  EXPECT_EQ(l11(), want);
}

TEST_F(SelSharing, ASelectionKilledWhileWritingIsFollowedByANormalOne) {
  constexpr int kBase = 25000;  // 20 groups each: 500,000 rows
  std::vector<install::Row> base;
  for (int i = 0; i < kBase; ++i) {
    install::Row r = {"3", "1", "4221306", "21", "01", std::to_string(50010000 + i)};
    // Column v holds v.50, so an amount in the output tells which column it came from.
    for (int v = 1; v <= 15; ++v) r.push_back(std::to_string(v) + ".50");
    base.push_back(r);
  }
  make("untforin", base);
  std::string parel;
  for (int g = 0; g < 20; ++g) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d%02d01", g % 15 + 1, g + 1);
    parel += b;
  }
  make("paspar", {{"0001", "21", "01", "50", "31", parel}});
  make("lucrare", {{"01", "Lucrare", "0001"}});
  const long kWanted = 20L * kBase;

  // The child works on its own copy of the scripted terminal, so the keys it queues do not appear
  // in the parent's later run.
  pid_t pid = fork();
  if (pid == 0) {
    takeFirstWorkForAllHolders();
    term_.press(key::Enter).press(key::Enter).press(key::Right).press(key::Enter);
    sel_bnr(run_);
    // `_exit` keeps the child from returning into the test runner and from running the parent's
    // exit handlers a second time.
    _exit(0);
  }
  std::filesystem::path l11 = run_.local("l11.dbf");
  std::error_code ec;
  // While the file is missing, `file_size` returns the largest value, which would pass for a full
  // file; testing `ec` keeps the loop waiting.
  while (std::filesystem::file_size(l11, ec) < 8'000'000 || ec) {
    // Without this check a child that had already finished would make the kill meaningless, or the
    // loop endless if the file stayed small.
    if (waitpid(pid, nullptr, WNOHANG) == pid) FAIL() << "the selection ended before it was killed";
  }
  kill(pid, SIGKILL);
  // Waiting for the killed child makes sure it is gone, with its files closed, before the second
  // selection opens the same tables.
  waitpid(pid, nullptr, 0);

  takeFirstWorkForAllHolders();
  term_.press(key::Enter).press(key::Enter).press(key::Right).press(key::Enter);
  sel_bnr(run_);
  tb::Table t = tb::Table::open(l11);
  // The exact count shows that the rows of the killed run were neither kept nor added to.
  ASSERT_EQ(t.recordCount(), kWanted);
  t.go(kWanted);
  // The last record comes from the last base row, 50010000 + 24999 = 50024999, filled to 14
  // characters, and from group 20, whose column 05 holds 5.50.
  EXPECT_EQ(t.str("ind"), std::to_string(50010000 + kBase - 1) + "      ");
  EXPECT_EQ(t.str("poz"), "20");
  EXPECT_EQ(t.num("suma").toString(2), "5.50");
}

}  // namespace
}  // namespace kempa::definitions::test
