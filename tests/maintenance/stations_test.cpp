// The batch operations beside other processes: a pending table or register held by another
// workstation, a writer killed in the middle, and the menu's tables free after "Iesire".
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "fixture.h"
#include "install/installer.h"
#include "maintenance/maintenance.h"
#include "platform/report/printer.h"
#include "platform/table/file.h"
#include "platform/table/table.h"
#include "shell/modules.h"
#include "testkit/other_station.h"

namespace kempa::maintenance::test {
namespace {

namespace tb = kempa::table;
using kempa::test::OtherStation;

// One row with an amount and two with only zeros, so integral pruning must leave exactly one. The
// pending table has a single row, of unit 1234, which zeroing must remove.
class Stations : public Maintenance {
 protected:
  void SetUp() override {
    make("nomopc", {{"3", "1", "1234", "10", "SCURT", "1", "SCURT"}});
    makeBatch("0102", {batchRow("1", "1234", "5102", "4", "1", {"1"}), batchRow("1", "1234", "6502", "4", "1", {"0"}),
                       batchRow("2", "555", "6502", "4", "1", {"0"})});
    makePending("0102", {{"311234", "21", "1", "1"}});
  }
  std::string bytes(const std::filesystem::path& f) { return kempa::test::readFile(f); }
  void run(void (*module)(kempa::Run&)) {
    module(run_);
    EXPECT_EQ(term_.pending(), 0u) << seen();
  }
};

TEST_F(Stations, APendingTableOpenElsewhereRefusesZeroingAndOneHolderPruning) {
  // The contents before the refused operations; both modules are checked against the same copies
  // at the end.
  const std::string batch = bytes(batchFile("0102")), pending = bytes(pendingFile("0102"));
  OtherStation other(pendingFile("0102"), OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.line("0102").type("d").press(key::Enter);  // the error window; back to the menu
  run(intslo);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_TRUE(term_.showed("var0102"));
  // This script gets as far as choosing and confirming the second mode. The last Enter answers the
  // error window, so the refusal comes before the holder list is shown.
  term_.line("0102").type("d").press(key::Down).press(key::Enter).type("d").press(key::Enter);
  run(intsva);
  EXPECT_FALSE(term_.showed("Alegere ordonator"));
  EXPECT_EQ(bytes(batchFile("0102")), batch);
  EXPECT_EQ(bytes(pendingFile("0102")), pending);
}

TEST_F(Stations, TheRegisterOpenElsewhereRefusesPruning) {
  const std::string batch = bytes(batchFile("0102"));
  OtherStation other(run_.dataDir() / "nomopc.dbf", OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  // Only the code is confirmed before the error: the register is opened before the mode question,
  // so its text must not appear.
  term_.line("0102").type("d").press(key::Enter);
  run(intsva);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(term_.showed("-integral   i:"));
  EXPECT_EQ(bytes(batchFile("0102")), batch);
}

TEST_F(Stations, PruningKilledInItsPurgeLeavesABatchThatOpensWhole) {
  for (const char* what : {"write", "rename"}) {
    // Called again by hand because the pass before has pruned the batch, and the second kill needs
    // the two zero rows back.
    SetUp();
    int status = kempa::test::inChild([&] {
      Kill::what = what;
      // A write is caught on the ".new" file, while the purge is still building its copy, and a
      // rename on the batch's own name, when the copy is about to take its place. These are the
      // two moments when the batch could be left half changed.
      Kill::part = std::string("lot0102.dbf") + (std::string(what) == "write" ? ".new" : "");
      Kill::nth = 1;
      tb::probe::set(Kill::hook);
      term_.line("0102").type("d").press(key::Enter).type("d").press(key::Esc);
      intsva(run_);
    });
    // 7 is the status of a child ended by the kill hook. Any other value means the purge never
    // reached the chosen step, and the checks below would say nothing about a kill.
    ASSERT_EQ(status, 7) << what;
    tb::Table t = tb::Table::open(batchFile("0102"), {tb::Access::Exclusive});
    t.setOrder("titind");
    long live = 0;
    // Rows marked as deleted may still be in the file after the kill, so they are passed over
    // instead of counted.
    for (t.goTop(); !t.eof(); t.skip()) live += t.deleted() ? 0 : 1;
    EXPECT_EQ(live, 1) << what;  // the two zero rows are marked, or already gone
    // The unit code is padded with blanks to ten characters: 3, 1, "1234" and six blanks, then 21,
    // 01 and 5102.
    EXPECT_TRUE(t.seek(std::string("311234      21015102")));
    t.close();
    // Run again: the purge ends.
    term_.line("0102").type("d").press(key::Enter).type("d").press(key::Esc);
    run(intsva);
    EXPECT_EQ(rows(batchFile("0102")).size(), 1u) << what;
  }
}

TEST_F(Stations, ZeroingKilledAndRunAgainEndsAllZero) {
  int status = kempa::test::inChild([&] {
    Kill::what = "write";
    Kill::part = "lot0102.dbf";
    Kill::nth = 1;  // the zeroed rows go out together: killed before they do
    tb::probe::set(Kill::hook);
    term_.line("0102").type("d").press(key::Esc);
    intslo(run_);
  });
  ASSERT_EQ(status, 7);
  // The whole module is run again from the code question; zeroing rows that are already zero gives
  // the same result, so a repeat is enough to finish the work.
  term_.line("0102").type("d").press(key::Esc);
  run(intslo);
  for (const std::string& r : rows(batchFile("0102"))) {
    std::istringstream in(r);
    std::vector<std::string> f;
    // Splitting keeps empty fields, so the blank `codsort` still takes index 6. The mark is then
    // at 8, the "n" at 9, and the amounts start at 10.
    for (std::string x; std::getline(in, x, '|');) f.push_back(x);
    EXPECT_EQ(f[8], "0") << r;
    for (size_t i = 10; i < f.size(); ++i) EXPECT_EQ(f[i], "0.00") << r;
  }
  EXPECT_TRUE(rows(pendingFile("0102")).empty());
}

// The demo installation with every module: after the balance check of bar "WG." and "Iesire",
// another process takes `ll70` and the central base for itself.
TEST(MenuOnTheDemo, AfterWGAndIesireTheCheckedTablesAreFree) {
  // The run holds plain pointers to the terminal, printer, clock and modules. They are declared
  // before it, so they outlive it.
  kempa::test::TempDir dir;
  ManualClock clock;
  screen::ScriptedTerminal term(clock);
  report::SinkPrinter printer;
  Registry modules;
  shell::registerModules(modules);
  std::ostringstream log;
  install::installTables(install::systemCatalogue(), dir.path(), dir.path(), true, log);
  kempa::Run run;
  run.workdir = dir.path();
  run.retea = "n";
  run.parol = Role::administrator;
  run.terminal = &term;
  run.printer = &printer;
  run.clock = &clock;
  run.modules = &modules;
  term.press(key::ch('W'));
  // One press above and eight here make nine, each moving on to the next bar that begins with "W".
  for (int i = 1; i < 9; ++i) term.press(key::ch('W'));  // the ninth "W" bar: "WG."
  term.press(key::Enter);
  term.press(key::ch(' ')).press(key::Enter, 3);  // the check's pause; the print dialog
  // End goes to the last entry of the menu, "Iesire", and Enter takes it, which makes `kemin`
  // return.
  term.press(key::End).press(key::Enter);
  kemin(run);
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_TRUE(term.showed("  VERIFICARE SOLDURI BILANT,PLATI RESTANTE,ACIVE/DATORII-sold an. precedent"));
  EXPECT_FALSE(kempa::test::tableRows(dir.path() / "ll70.dbf").empty());
  for (const char* t : {"ll70.dbf", "untforin.dbf"}) {
    // This process is still alive, so a table it had left open would refuse an exclusive open from
    // outside. Getting the hold shows that the tables were closed on the way out and not merely by
    // the process ending.
    OtherStation other(dir.path() / t, OtherStation::Does::openExclusive);
    EXPECT_TRUE(other.holding()) << t;
  }
}

}  // namespace
}  // namespace kempa::maintenance::test
