// The driver: the batch name and heading, the chains of the period checks, the statistics,
// and a run of `fords` over small tables through its menus.
#include "batches/central_update.h"
#include "common/registry.h"
#include "platform/base/text.h"
#include "platform/table/table.h"
#include "verification_fixture.h"

namespace kempa::verification::test {
namespace {

namespace tb = kempa::table;

// A name that has no batch number gives two blanks for each half instead of an empty string, so
// both halves stay two characters wide. Upper and lower case file names are read alike.
TEST(Driver, BatchNameAndHeading) {
  EXPECT_EQ(batchOfName("LOT0102.DBF"), std::make_pair(std::string("01"), std::string("02")));
  EXPECT_EQ(batchOfName("lot0502.dbf"), std::make_pair(std::string("05"), std::string("02")));
  EXPECT_EQ(batchOfName("BATCH.TXT"), std::make_pair(std::string("  "), std::string("  ")));
  EXPECT_EQ(heading("01", "02"), "=Verificare   Lot0102=");
}

// Each row holds the bar, the two answers and the modules expected in running order. An answer of
// -1 stands where the bar asks only one question. Bars 14 and 15 follow one pattern: a first
// answer of 1 puts a plan module in front, a second answer of 1 adds verifangt or verifang after
// the third-from-last position's predecessor, and both together swap the front module for its _an
// form.
TEST(Driver, EveryChainRow) {
  struct C {
    int bar, c1, c2;
    std::vector<std::string> modules;
  };
  const std::vector<C> cases = {
      {14, 0, 0, {"veriftrt_m", "verift_ven", "veribilt_trim", "veribilt_tr1", "veriflunart_a"}},
      {14, 0, 1, {"veriftrt_m", "verift_ven", "verifangt", "veribilt_trim", "veribilt_tr1", "veriflunart_a"}},
      {14, 1, 0, {"verifplt", "veriftrt_m", "verift_ven", "veribilt_trim", "veribilt_tr1", "veriflunart_a"}},
      {14, 1, 1, {"verifplt_an", "veriftrt_m", "verift_ven", "verifangt", "veribilt_trim", "veribilt_tr1", "veriflunart_a"}},
      {15, 0, 0, {"veriftr_m", "verif_ven", "veribil_trim", "veribil_tr1", "veriflunar_a"}},
      {15, 0, 1, {"veriftr_m", "verif_ven", "verifang", "veribil_trim", "veribil_tr1", "veriflunar_a"}},
      {15, 1, 0, {"verifpl", "veriftr_m", "verif_ven", "veribil_trim", "veribil_tr1", "veriflunar_a"}},
      {15, 1, 1, {"verifpl_an", "veriftr_m", "verif_ven", "verifang", "veribil_trim", "veribil_tr1", "veriflunar_a"}},
      {19, 0, -1, {"veriflunart"}},
      {19, 1, -1, {"veriflunart"}},
      {19, 2, -1, {"veriftrt", "verifangt56"}},
      {19, 3, -1, {"verifplt", "veriftrt", "verifangt56"}},
      {19, 4, -1, {"veribil_lunat", "veribil_trprect", "veribil_anprect"}},
      {20, 0, -1, {"veriflunar"}},
      {20, 1, -1, {"veriflunar"}},
      {20, 2, -1, {"veriftr", "verifang56"}},
      {20, 3, -1, {"verifpl", "veriftr", "verifang56"}},
      {20, 4, -1, {"veribil_luna", "veribil_trprec", "veribil_anprec"}},
      {29, 1, 1, {"veriftrt_m"}},
      {30, 0, 0, {"veriftr_m"}},
  };
  // The bar and both answers are printed on a mismatch, since one line tests all the rows and
  // would not otherwise tell which one failed.
  for (const C& c : cases) EXPECT_EQ(chainOf(c.bar, c.c1, c.c2), c.modules) << c.bar << " " << c.c1 << " " << c.c2;
  // A bar without a chain gives an empty list, not an error.
  EXPECT_TRUE(chainOf(4, 0, 0).empty());
}

// Three units cover the cases: flags spread over two forms (2 + 1 = 3), a total of four digits,
// and a unit that is not in the unit list and has a row but no flags.
TEST_F(Verify, StatisticsCountUnderTheLockAndNameUnknownUnits) {
  flag(kUnit1, "20", 1, {1, 7});
  flag(kUnit1, "21", 2, {254});
  flag("330000000009", "21", 1, {});
  // The four rows start without flags; the loop below fills each with 254 set positions, so the
  // unit counts 4 * 254 = 1016.
  for (int b = 1; b <= 4; ++b) flag(kUnit2, "21", b, {});
  for (auto& r : var_)
    if (r[0] == kUnit2) r[3] = std::string(254, '1');
  open();
  Statistics st = countPending(o_.pending, o_.nomopc);
  // The count takes a lock on the pending table and has to give it back, or other stations would
  // stay shut out after the statistics are shown.
  EXPECT_FALSE(o_.pending.tableLocked());
  ASSERT_EQ(st.lines.size(), 3u);
  EXPECT_EQ(st.lines[0], "1 1001 " + padTo("SCOALA 1", 30) + " Nr. cor   3");
  // The count is padded to three places but not cut to them: 3 gets two extra blanks, while 1016
  // simply takes a fourth place.
  EXPECT_EQ(st.lines[1], "2 2002 " + padTo("PRIMARIA 2", 30) + " Nr. cor 1016");
  EXPECT_EQ(st.lines[2], "3  Nr. cor   0");
  // This list runs parallel to the lines, so an entry here marks the line at the same index as a
  // unit without a name.
  EXPECT_EQ(st.missing, (std::vector<bool>{false, false, true}));
}

const T kTotal{"21", "01", "5102"}, kPart1{"21", "02", "510201"};

// Runs the whole driver from keys queued in advance. A test sets up its rows and flags, calls
// tables(), queues the keys, then calls fords. A pending count of 0 afterwards shows that the
// menus consumed exactly the keys meant for them; a changed menu order or an extra message window
// usually shows up there first.
class Fords : public Verify {
 protected:
  // Call it after the rows and flags are given, since it is what puts the tables on disk. A make()
  // after it replaces a single table.
  void tables() {
    // The first field has to match the 02 of lot0102; with only another variant listed, fords ends
    // before its menu.
    make("nomdet", {{"02", "21", "14", "02"}});
    make("variante", {{"02", "20", "01", "01", "15"}, {"02", "21", "01", "01", "15"}});
    make("nomform", {{"20", "v", "Venituri", ""}, {"21", "v", "Cheltuieli", ""}});
    // Opened and closed again at once, because fords opens the files itself and needs the batch to
    // itself.
    open();
    close();
    reg_.add("fords", fords);
    // Stands in for the take-over step: it notes its two arguments joined together and reports
    // failure through varer, not by an exception.
    reg_.add("actdat", [this](kempa::Run& r, const Registry::Args& a) {
      calls_.push_back("actdat " + a[0] + a[1]);
      r.varer = failTakeOver_ ? 1 : 0;
    });
    // Because this step resets varer, the driver has to read the result of actdat before it calls
    // actcen; otherwise a failed take-over would be told as done.
    reg_.add("actcen", [this](kempa::Run& r) {
      calls_.push_back("actcen");
      r.varer = 0;  // as the real step, which clears it as it starts
    });
    // The run keeps a pointer to the registry, so modules that a test adds after tables() are
    // found too.
    run_.modules = &reg_;
  }
  // From the batch list into the bar menu's pop-up `formt`.
  void toFormt() { term_.press(key::Enter).press(key::Enter); }
  // The pop-up starts from its first line each time it is shown: six Downs reach bar 19 whether
  // the last choice lay four or eight lines down. The 13 here therefore hold whatever was chosen
  // before.
  void leaveFormt() { term_.press(key::Down, 13).press(key::Enter); }
  // Right goes to the "Iesire" pad and Enter opens it; its first line is "Centralizare", so one
  // Down is needed to reach the line that leaves.
  void leave() { term_.press(key::Right).press(key::Enter).press(key::Down).press(key::Enter); }

  Registry reg_;
  std::vector<std::string> calls_;
  // Read when actdat runs, not when it is registered, so a test may set it after tables().
  bool failTakeOver_ = false;
};

TEST_F(Fords, OpensTheBatchCountsAndLeaves) {
  flag(kUnit1, "21", 1, {1, 2});
  // This unit is not in the unit list, which is why the statistics need one more Enter for their
  // message.
  flag("330000000009", "21", 1, {3});
  tables();
  toFormt();
  term_.press(key::Down, 12).press(key::Enter);  // "-statistica"
  term_.press(key::Enter);                         // "Cod OPC negasit in NOMOPC"
  term_.press(key::Enter);                         // "Tastati ENTER "
  leaveFormt();
  leave();
  fords(run_);
  EXPECT_TRUE(term_.showed("=Verificare   Lot0102=")) << seen();
  EXPECT_TRUE(term_.showed("Statistica privind numarul corelatiilor nerezolavte"));
  EXPECT_TRUE(term_.showed("Nr. cor   2"));
  EXPECT_TRUE(term_.showed("Cod OPC negasit in NOMOPC"));
  EXPECT_EQ(term_.pending(), 0u);
  // The statistics must not leave this file behind in the local directory.
  EXPECT_FALSE(std::filesystem::exists(run_.local("nrvar.dbf")));
  // Every table closed: the batch opens alone again.
  EXPECT_NO_THROW(tb::Table::open(run_.local("lot0102.dbf"), {tb::Access::Exclusive}));
}

TEST_F(Fords, UndefinedVariantEndsAtOnce) {
  tables();
  // Replaces the table written by tables(), so that variant 02 is no longer defined. The two
  // Enters below answer the batch list and the message; no menu follows.
  make("nomdet", {{"03", "01", "25", ""}});
  term_.press(key::Enter).press(key::Enter);
  fords(run_);
  EXPECT_TRUE(term_.showed("Varianta : 02 inexistenta"));
  EXPECT_EQ(term_.pending(), 0u);
}

// A "00" row answers for every form, even one with its own row: 21 gives 15 there, not 4. Without
// it, a form that is not listed gives 0.
TEST(Driver, FormTableLookUp) {
  FormTable any{{{"00", 15}, {"21", 4}}};
  EXPECT_EQ(any.nrval("21"), 15);
  EXPECT_EQ(any.nrval("40"), 15);
  FormTable listed{{{"20", 3}, {"21", 4}}};
  EXPECT_EQ(listed.nrval("21"), 4);
  EXPECT_EQ(listed.nrval("40"), 0);
  EXPECT_EQ(FormTable{}.nrval("21"), 0);
}

// One missing file is local and one is shared, so the opening breaks off at different tables.
// Opening the batch and the flags exclusively afterwards proves that no handle was left over.
TEST_F(Fords, RefusedOpensLeaveNothingOpen) {
  struct Case {
    const char* name;
    std::filesystem::path removed;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"no grid table", run_.local("ffor.dbf"), "ffor"},
      {"no term index", run_.shared("dfi02.dbf"), "dfi02"},
  };
  for (const Case& c : cases) {
    // Called again for each case, as it writes back the file that the case before removed.
    tables();
    std::filesystem::remove(c.removed);
    term_.press(key::Enter).press(key::Enter);  // the batch, then the handler's window
    fords(run_);
    EXPECT_EQ(term_.pending(), 0u) << c.name << seen();
    EXPECT_TRUE(term_.showed(c.shown)) << c.name;
    EXPECT_NO_THROW(tb::Table::open(run_.local("lot0102.dbf"), {tb::Access::Exclusive})) << c.name;
    EXPECT_NO_THROW(tb::Table::open(run_.shared("var0102.dbf"), {tb::Access::Exclusive})) << c.name;
  }
}

// The other process holds the batch only in shared mode, and that is already enough for a refusal,
// since the driver wants it exclusively.
TEST_F(Fords, ABatchHeldByAnotherStationIsRefused) {
  tables();
  kempa::test::OtherProcess other([&]() -> std::shared_ptr<void> {
    return std::make_shared<tb::Table>(tb::Table::open(run_.local("lot0102.dbf"), {tb::Access::Shared}));
  });
  // Without the hold in place the driver would open the batch and the keys below would go to its
  // menu.
  ASSERT_TRUE(other.holding());
  term_.press(key::Enter).press(key::Enter);
  fords(run_);
  EXPECT_EQ(term_.pending(), 0u) << seen();
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_NO_THROW(tb::Table::open(run_.shared("var0102.dbf"), {tb::Access::Exclusive}));
}

TEST_F(Fords, TakeOverTellsAFailure) {
  tables();
  failTakeOver_ = true;
  term_.press(key::Enter).press(key::Right).press(key::Enter);  // "Iesire" pad
  term_.press(key::Enter).press(key::Enter);                     // "Centralizare", "Tastati Enter"
  term_.press(key::Down).press(key::Enter);                      // "Iesire"
  fords(run_);
  // actcen is called even after actdat has failed, so the message has to rest on the result kept
  // from the first step.
  EXPECT_EQ(calls_, (std::vector<std::string>{"actdat 0201", "actcen"}));
  EXPECT_TRUE(term_.showed("Actualizare neefectuata")) << seen();
  EXPECT_FALSE(term_.showed("Sfirsit actualizare"));
}

TEST_F(Fords, CentralisationClosedToGeneralUsersAndUnderCales) {
  tables();
  run_.parol = Role::general_user;
  // With "Centralizare" closed the cursor starts on "Iesire", so the last Enter leaves without a
  // Down.
  term_.press(key::Enter).press(key::Right).press(key::Enter).press(key::Enter);  // lands on "Iesire"
  fords(run_);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(term_.pending(), 0u) << seen();
}

// The answers 0 and 1 on bar 14 give a chain of six modules, of which "veribilt_trim" is not
// registered. The chain tells this and goes on; "veribilt_tr1" then asks for a stop, so
// "veriflunart_a" does not run although it is registered.
TEST_F(Fords, ChainsRunByNameTellTheMissingAndStopWhenAsked) {
  tables();
  for (const char* m : {"veriftrt_m", "verift_ven", "verifangt", "veribilt_tr1", "veriflunart_a"})
    reg_.add(m, [this, m](kempa::Run& r) {
      calls_.push_back(m);
      if (std::string(m) == "veribilt_tr1") r.stopChain = true;
    });
  toFormt();
  term_.press(key::Down, 4).press(key::Enter);  // bar 14 "  titularii" of VERIF.TRIMESTRIALE
  term_.press(key::Enter).press(key::Down).press(key::Enter);  // JUDETE, then AN
  term_.type("n");                                              // asks again from the first buttons
  term_.press(key::Enter).press(key::Down).press(key::Enter).type("d");
  term_.press(key::Enter);                                      // "veribilt_trim" is missing
  // Bar 19 offers five choices, 0 to 4, before "IESIRE", hence five Downs.
  term_.press(key::Down, 6).press(key::Enter).press(key::Down, 5).press(key::Enter);  // bar 19, "IESIRE"
  leaveFormt();
  leave();
  fords(run_);
  EXPECT_EQ(calls_, (std::vector<std::string>{"veriftrt_m", "verift_ven", "verifangt", "veribilt_tr1"})) << seen();
  EXPECT_TRUE(term_.showed("ALEGERE TIP BUGET - TRIM./AN - TOTI TIT."));
  EXPECT_TRUE(term_.showed("ALEGERE TIP BUGET - LUNARA - TOTI TIT."));
  EXPECT_TRUE(term_.showed("veribilt_trim"));
  // The request is cleared once the chain has ended, so that it does not carry over to the next
  // one.
  EXPECT_FALSE(run_.stopChain);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Fords, TheBarLeavesTheScreenWhileAChoiceOrAChainRunsAndComesBack) {
  tables();
  std::vector<std::string> rowOne;
  // The row is read while the module is running, the only moment at which the missing bar can be
  // seen.
  reg_.add("verif85", [&](kempa::Run&) { rowOne.push_back(term_.row(1)); });
  reg_.add("veriflunart", [&](kempa::Run&) { rowOne.push_back(term_.row(1)); });
  toFormt();
  term_.press(key::Down, 8).press(key::Enter);             // bar 24 "  titularii" of VERIF. TITL.85
  term_.press(key::Down, 6).press(key::Enter).press(key::Enter).type("d");  // bar 19, the first choice
  leaveFormt();
  leave();
  fords(run_);
  EXPECT_EQ(term_.pending(), 0u);
  // Makes sure both modules ran; with an empty list the loop below would pass without testing
  // anything.
  ASSERT_EQ(rowOne.size(), 2u) << seen();
  for (const std::string& r : rowOne) EXPECT_EQ(r.find("Titulari/Indicatori"), std::string::npos) << r;
  EXPECT_TRUE(term_.showed("Dupa alegere tastati ESC"));
  EXPECT_TRUE(term_.showed("Titulari/Indicatori"));
}

// After a check has had the screen the heading is drawn again; Esc at a chain's "CORECT?(d/n)"
// shows the choice again, as "n" does.
TEST_F(Fords, TheHeadingComesBackAfterAChainAndEscAtCorectAsksTheChoiceAgain) {
  tables();
  reg_.add("verif85", [&](kempa::Run&) {
    calls_.push_back("verif85");
    term_.screen().clear();  // as every check does
  });
  reg_.add("veriflunart", [&](kempa::Run&) { calls_.push_back("veriflunart"); });
  // The screen under the pop-ups (its heading row), and what is shown.
  std::vector<std::pair<std::string, std::string>> seen;
  // The trap runs its function when F10 comes up in the key queue, which gives a picture in the
  // middle of the run. The heading is read from the screen below the pop-ups, the choice from the
  // full picture.
  screen::KeyTrap look(term_, key::F10,
                       [&] { seen.emplace_back(rtrim(term_.screen().rowText(0)), term_.screenText()); });
  toFormt();
  term_.press(key::Down, 8).press(key::Enter).press(key::F10);      // bar 24, back at `formt`
  term_.press(key::Down, 6).press(key::Enter).press(key::Enter);    // bar 19, the first choice
  term_.press(key::Esc).press(key::F10).press(key::Enter).type("d");  // Esc: the choice again
  leaveFormt();
  leave();
  fords(run_);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(calls_, (std::vector<std::string>{"verif85", "veriflunart"}));
  ASSERT_EQ(seen.size(), 2u);
  // verif85 cleared the screen just before this picture, so the heading can only be there because
  // it was drawn again.
  EXPECT_EQ(seen[0].first, "=Verificare   Lot0102=");
  EXPECT_NE(seen[1].second.find("Cont exec. Judete"), std::string::npos) << seen[1].second;
  EXPECT_EQ(seen[1].second.find("CORECT?(d/n)"), std::string::npos) << seen[1].second;
}

TEST_F(Fords, OneUnitFromThePickList) {
  // The value 1 satisfies this rule, so the chosen unit loses its flag without a correction grid
  // that would need more keys. The first unit would pass as well; its flag stays because it was
  // not chosen.
  cor("21", 1, "v[1]>=0", 7, {kTotal});
  row("1", "0000000001", "21", "01", "5102", {"1"});
  row("2", "0000000002", "21", "01", "5102", {"1"});
  flag(kUnit1, "21", 1, {1});
  flag(kUnit2, "21", 1, {1});
  tables();
  toFormt();
  term_.press(key::Down).press(key::Enter);  // "-un titular"
  term_.press(key::Down).press(key::Enter);  // the second unit of lopc
  leaveFormt();
  leave();
  fords(run_);
  EXPECT_TRUE(term_.showed("Alegere Titular = ENTER          Iesire = ESC ")) << seen();
  EXPECT_TRUE(term_.showed("2 2002 PRIMARIA 2"));
  EXPECT_EQ(flags(kUnit1, "21", 1), "1");
  EXPECT_EQ(flags(kUnit2, "21", 1), "");
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Fords, F1InTheGridListsTheFormsAndTheGridComesBack) {
  cor("21", 1, "v[1]=v[2]", 6, {kTotal, kPart1});
  // No row is given for the second term, which counts as zero: 100 against 0 fails and brings up
  // the grid.
  row("1", "0000000001", "21", "01", "5102", {"100"});
  flag(kUnit1, "21", 1, {1});
  tables();
  toFormt();
  term_.press(key::Enter);                                   // "  titularii"
  term_.press(key::F1).press(key::Enter);                    // the forms, "Tastati Enter "
  term_.press(key::Esc).type("c");                           // the grid again, then abandon
  leaveFormt();
  leave();
  fords(run_);
  EXPECT_TRUE(term_.showed("21 Cheltuieli")) << seen();
  EXPECT_TRUE(term_.showed("Tastati Enter"));
  EXPECT_EQ(flags(kUnit1, "21", 1), "1");
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Fords, WhatAKilledCaptureQueuedIsMarkedFirst) {
  cor("21", 1, "v[1]=v[2]", 6, {kTotal, kPart1});
  row("1", "0000000001", "21", "02", "510201", {"90"});
  // One queued row belongs to this batch and one to lot0202. Only the first may be worked off; the
  // other has to stay in the queue for its own batch.
  make("actq", {{"lot0102", kUnit1, "21", "02", "510201"}, {"lot0202", kUnit1, "21", "02", "510201"}});
  tables();
  // Goes straight to the way out without starting a check, so the flag and the row's mark can only
  // come from opening the batch.
  term_.press(key::Enter).press(key::Right).press(key::Enter).press(key::Down).press(key::Enter);
  fords(run_);
  ASSERT_TRUE(errors_.empty()) << errors_[0];
  EXPECT_EQ(flags(kUnit1, "21", 1), "1");
  EXPECT_NE(batch()[0].find("|15|1|"), std::string::npos) << batch()[0];
  EXPECT_EQ(kempa::test::tableRows(run_.local("actq.dbf")),
            (std::vector<std::string>{"lot0202|" + kUnit1 + "|21|02|510201"}));
}

TEST_F(Fords, CentralisationClosedUnderCales) {
  tables();
  // The general control's batch path: the batch lies there.
  const auto dir = work_ / "gc";
  std::filesystem::create_directories(dir);
  // The index file moves along with its table, since the driver opens the two together.
  std::filesystem::rename(run_.local("lot0102.dbf"), dir / "lot0102.dbf");
  std::filesystem::rename(run_.local("lot0102.cdx"), dir / "lot0102.cdx");
  run_.cales = dir.string() + "/";
  term_.press(key::Enter).press(key::Right).press(key::Enter).press(key::Enter);  // lands on "Iesire"
  fords(run_);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(term_.pending(), 0u) << seen();
  // The driver must hand the path back as it was given.
  EXPECT_EQ(run_.cales, dir.string() + "/");
}

TEST_F(Fords, TakeOverWhileAnotherHoldsVarianteTakesNothing) {
  row("1", "0000000001", "21", "01", "5102", {"100"});
  // The mark is the field after the 15, the same one that is looked for in the batch at the end.
  lot_[0][8] = "1";  // marked for take-over
  tables();
  make("untforin", {});
  make("lx", {});
  make("untjurx", {});
  reg_.add("actdat", [](kempa::Run& r, const Registry::Args& a) { batches::actdat(r, a[0], a[1]); });
  reg_.add("actcen", [](kempa::Run& r) { batches::actcen(r); });
  kempa::test::OtherProcess other([&]() -> std::shared_ptr<void> {
    auto t = std::make_shared<tb::Table>(tb::Table::open(run_.shared("variante"), {tb::Access::Shared}));
    return t;
  });
  ASSERT_TRUE(other.holding());
  term_.press(key::Enter).press(key::Right).press(key::Enter).press(key::Enter);
  term_.press(key::Enter).press(key::Enter);  // the handler's window, "Tastati Enter"
  term_.press(key::Down).press(key::Enter);
  fords(run_);
  EXPECT_TRUE(term_.showed("Actualizare neefectuata")) << seen();
  // The mark is still set, so the row remains due for a later take-over, and nothing has reached
  // untforin.
  EXPECT_NE(batch()[0].find("|15|1|"), std::string::npos) << batch()[0];
  EXPECT_TRUE(kempa::test::tableRows(run_.shared("untforin.dbf")).empty());
}

}  // namespace
}  // namespace kempa::verification::test
