// The capture walk: the opening, the keys of a row, the pauses, the marks and the queue.
#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "common/registry.h"
#include "platform/base/text.h"

namespace kempa::batches::test {
namespace {

class Walk : public Capturing {
 public:
  void SetUp() override {
    makeTables();
    makeFixtureBatch();
  }
  // Lot: A's first row 0702: Enter, Esc in its first value; then Esc ends the walk.
  void openFirstRow() {
    chooseBatch().bar(0);
    term_.press(key::Enter).press(key::Esc).press(key::Esc);
    leave();
    run();
  }
  // Runs the walk with `keys` after the batch is chosen: whether it reached A's form 21 and B.
  void pauses(const std::function<void()>& keys, bool secondForm, bool secondHolder) {
    chooseBatch();
    keys();
    leave();
    run();
    EXPECT_EQ(term_.pending(), 0u);
    EXPECT_EQ(term_.showed("Formular:21"), secondForm);
    EXPECT_EQ(term_.showed("Titular:2/4262152"), secondHolder);
  }
};

TEST_F(Walk, EnterAndLeavingUnchangedMarksTheRowAndItsCorrelations) {
  openFirstRow();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(octv(kUnitA, "20", "01", "0702"), "1");
  EXPECT_EQ(octv(kUnitA, "20", "02", "070201"), "0");
  EXPECT_EQ(field(kUnitA, "20", "01", "0702", "val01"), "10.00");
  EXPECT_EQ(marks(kUnitA, "20"), "1 2");
  EXPECT_EQ(marks(kUnitB, "20"), "none");
  EXPECT_TRUE(term_.showed("Lot:01 Varianta:02"));
  EXPECT_TRUE(term_.showed("Titular:1/4221306  11/Ministerul Finantelor"));
  EXPECT_TRUE(term_.showed("Clasificatie economica:  10=Titlu"));
  EXPECT_TRUE(term_.showed("Clasificatie functionala:02=Subcapitol"));
  EXPECT_TRUE(term_.showed("indicator specificat=tasta HOME"));
}

TEST_F(Walk, MarkingFollowsTheRuleOfEveryTermRow) {
  // Three rows of A's form 20, each Enter and Esc: [b, n], [n, b], [d, n].
  struct Case {
    int row;
    const char* marks;
  } cases[] = {{0, "1 2"}, {1, "3 4"}, {2, "6"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    makeFixtureBatch();
    std::filesystem::remove(run_.dataDir() / "var0102.dbf");
    std::filesystem::remove(run_.dataDir() / "var0102.cdx");
    chooseBatch().bar(0);
    term_.press(key::Down, c.row).press(key::Enter).press(key::Esc);
    if (c.row == 2) term_.press(key::Enter);  // the pause after the form's last row
    term_.press(key::Esc);
    leave();
    run();
    EXPECT_EQ(marks(kUnitA, "20"), c.marks);
  }
}

TEST_F(Walk, TypedValuesGoIntoTheRowAndProtectedColumnsTakeNone) {
  // A's form 20: 0702 values 1.5, (Enter keeps 20.00), 7; down to form 21 after the pause:
  // 5102 takes values 1, 2 and 4 (3 is protected).
  chooseBatch().bar(0);
  term_.press(key::Enter).type("1.5").press(key::Enter).press(key::Enter).type("7").press(key::Enter);
  term_.press(key::Down, 2).press(key::Enter);  // the pause after form 20
  term_.press(key::Enter).type("9").press(key::Enter).type("8").press(key::Enter).type("6").press(key::Enter);
  term_.press(key::Esc);
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(field(kUnitA, "20", "01", "0702", "val01"), "1.50");
  EXPECT_EQ(field(kUnitA, "20", "01", "0702", "val02"), "20.00");
  EXPECT_EQ(field(kUnitA, "20", "01", "0702", "val03"), "7.00");
  EXPECT_EQ(field(kUnitA, "21", "01", "5102", "val01"), "9.00");
  EXPECT_EQ(field(kUnitA, "21", "01", "5102", "val02"), "8.00");
  EXPECT_EQ(field(kUnitA, "21", "01", "5102", "val03"), "300.00");
  EXPECT_EQ(field(kUnitA, "21", "01", "5102", "val04"), "6.00");
  EXPECT_EQ(marks(kUnitA, "21"), "7");
  // The row outside the detail level is never shown.
  EXPECT_FALSE(term_.showed("51020103"));
}

TEST_F(Walk, ARowWithEveryColumnProtectedIsMarkedByEnter) {
  make("nomcol", {});  // no column of any form: every value protected
  chooseBatch().bar(0);
  term_.press(key::Enter).press(key::Esc);
  leave();
  run();
  EXPECT_EQ(octv(kUnitA, "20", "01", "0702"), "1");
  EXPECT_EQ(marks(kUnitA, "20"), "1 2");
}

TEST_F(Walk, TooWideAnAmountIsRefusedAndTheCursorStays) {
  chooseBatch().bar(0);
  term_.press(key::Enter).type("12345678901234567").press(key::Enter).press(key::Enter);  // refusal window
  term_.press(key::Esc).press(key::Esc).press(key::Esc);
  leave();
  run();
  EXPECT_TRUE(term_.showed("Valoare numerica incorecta '12345678901234567'"));
  EXPECT_EQ(field(kUnitA, "20", "01", "0702", "val01"), "10.00");
}

TEST_F(Walk, KeysMoveThroughTheRows) {
  // Up at the first row stays; PgDn goes to the last row shown (B's 5102), PgUp back to the
  // first; Enter there marks A's 0702.
  chooseBatch().bar(0);
  term_.press(key::Up).press(key::PgDn);
  term_.press(key::Enter);  // pause: leaving A's form 20
  term_.press(key::Enter);  // pause: leaving holder A
  term_.press(key::PgUp);   // on B's 5102
  term_.press(key::Enter).press(key::Enter);  // pauses back to A
  term_.press(key::Enter).press(key::Esc).press(key::Esc);
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed("Titular:2/4262152  20/Judetul Alba"));
  EXPECT_EQ(octv(kUnitA, "20", "01", "0702"), "1");
  EXPECT_EQ(octv(kUnitB, "21", "01", "5102"), "0");
}

TEST_F(Walk, RowsPageAtTwentyOneLines) {
  makeFixtureBatch(12);  // B's form 21: 5102 and 12 more rows of two lines each
  chooseBatch().bar(1);
  term_.press(key::Down).press(key::Enter);  // Specificat: B
  term_.press(key::Down).press(key::Enter);  // B's form 20, then the pause
  term_.press(key::Down, 10);                // ten rows fill 20 lines
  term_.type("x");                           // the pause before the eleventh
  term_.press(key::Esc);
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  bool paged = false;
  for (const std::string& h : term_.history())
    if (h.find("510239") != std::string::npos && h.find("510230") == std::string::npos) paged = true;
  EXPECT_TRUE(paged);
}

TEST_F(Walk, HolderChosenByNameAndAMissingOne) {
  chooseBatch().bar(1);
  term_.press(key::Down, 2).press(key::Enter);  // the sector total: no row in the batch
  term_.press(key::Enter);
  leave();
  run();
  EXPECT_TRUE(term_.showed("Titular lipsa in lot  50   5 9999999    Comuna Test"));
}

TEST_F(Walk, TheQueueIsProcessedAtThreeHundredAndStartsAgain) {
  std::vector<int> queues;
  CaptureProbe probe = [&](CapturePoint p) {
    if (p == CapturePoint::termIndexLocked) queues.push_back(0);
    if (p == CapturePoint::entryMarked) ++queues.back();
  };
  chooseBatch().bar(0);
  int line = 0;
  auto draw = [&] {
    if (line + 1 > 21) {
      term_.type("x");
      line = 0;
    }
    ++line;
  };
  for (int i = 0; i < 301; ++i) {
    draw();
    term_.press(key::Enter).press(key::Esc);
    draw();
    term_.press(key::Up);
  }
  draw();
  term_.press(key::Esc);
  leave();
  run(probe);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(queues, (std::vector<int>{300, 1}));
  EXPECT_EQ(marks(kUnitA, "20"), "1 2");
}

TEST_F(Walk, ABatchOfAnUndefinedVariantHasItsFlagsSetAndEnds) {
  make("variante", {{"03", "01", "01", "01", "2"}});
  chooseBatch();
  term_.press(key::Enter);
  run();
  EXPECT_TRUE(term_.showed(" Varianta nedefinita in fis.VARIANTE  02"));
  EXPECT_TRUE(term_.showed("Tastati ENTER, ADAUGATI VARIANTA in fis.Variante "));
  EXPECT_EQ(field(kUnitA, "20", "01", "0702", "octbl"), "n");
  EXPECT_EQ(field(kUnitA, "21", "03", "51020103", "octbl"), "b");
}

TEST_F(Walk, AFormMissingFromTheVariantEndsTheWalkWithItsQueueProcessed) {
  make("variante", {{"02", "20", "01", "01", "3"}});
  chooseBatch().bar(0);
  term_.press(key::Enter).press(key::Esc);  // 0702
  term_.press(key::Down, 2);                // leaves form 20
  term_.press(key::Enter);                  // the pause
  term_.press(key::Enter);                  // the message
  leave();
  run();
  EXPECT_TRUE(term_.showed("Formular lipsa in fis. VARIANTE 21"));
  EXPECT_EQ(marks(kUnitA, "20"), "1 2");
}

TEST_F(Walk, AVariantOfFormZeroServesEveryForm) {
  make("variante", {{"02", "00", "01", "01", "3"}, {"02", "00", "02", "02", "3"}, {"02", "00", "03", "03", "3"}});
  make("nomcol", {{"00", "01", "n"}, {"00", "02", "b"}, {"00", "03", "n"}});
  chooseBatch().bar(0);
  term_.press(key::Down, 3).press(key::Enter);  // form 21, after the pause
  term_.press(key::Enter).type("5").press(key::Enter).type("6").press(key::Enter);
  term_.press(key::Esc);
  leave();
  run();
  EXPECT_EQ(field(kUnitA, "21", "01", "5102", "val01"), "5.00");
  EXPECT_EQ(field(kUnitA, "21", "01", "5102", "val02"), "200.00");
  EXPECT_EQ(field(kUnitA, "21", "01", "5102", "val03"), "6.00");
}

TEST_F(Walk, NoBatchInTheDirectoryTellsAndReturns) {
  std::filesystem::remove(run_.workdir / "lot0102.dbf");
  term_.press(key::Enter);
  run();
  EXPECT_TRUE(term_.showed("Nu exista loturi (LOT*.DBF) in directorul de lucru"));
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::batches::test

namespace kempa::batches::test {
namespace {

TEST_F(Walk, TheWalkAfterNewRowsJumpsThroughItsList) {
  // New rows for A that add nothing (Esc at the type list); the walk over A's rows, open or
  // not: Tab opens the jump list, whose fourth line (B's 0702 after A's three chapters) moves to B.
  chooseBatch().bar(2);
  term_.press(key::Enter).press(key::Enter).press(key::Esc).press(key::Enter);
  term_.press(key::Tab).press(key::Down, 3).press(key::Enter);  // B's 0702
  term_.press(key::Enter).press(key::Esc);                       // opened and left
  term_.press(key::Esc);
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(octv(kUnitB, "20", "01", "0702"), "1");
  EXPECT_EQ(marks(kUnitB, "20"), "1 2");
  EXPECT_TRUE(term_.showed("2/4262152    20   01/0702"));
}

TEST_F(Walk, F1ShowsTheHelpPageAnywhere) {
  chooseBatch();
  term_.press(key::F1).press(key::Enter);
  quit();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed("Preluare indicatori"));
  EXPECT_TRUE(term_.showed("Tastati Enter!"));
}

TEST_F(Walk, TheTakeOverIsOfferedToTheOfficesOnly) {
  // A general user cannot choose "centralizare"; the statements office starts the central
  // update through the registry, which says when it is not built yet.
  Registry none;
  run_.modules = &none;
  term_.press(key::Enter).type("s").type("c").type("s");
  run();
  EXPECT_FALSE(term_.showed("Actualizare  fisier central "));
  run_.parol = Role::statements_office;
  term_.press(key::Enter).type("s").type("c").press(key::Enter).type("s");
  run();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed("Modulul 'actdat' nu este inca disponibil"));
  EXPECT_TRUE(term_.showed("Sfirsit actualizare"));
  std::vector<std::string> args;
  Registry built;
  built.add("actdat", Registry::ModuleWithArgs([&](kempa::Run&, const Registry::Args& a) { args = a; }));
  built.add("actcen", [&](kempa::Run&) { args.push_back("actcen"); });
  run_.modules = &built;
  term_.press(key::Enter).type("s").type("c").type("s");
  run();
  EXPECT_EQ(args, (std::vector<std::string>{"02", "01", "actcen"}));
  EXPECT_TRUE(term_.showed("Centralizare fisier central "));
}

TEST_F(Walk, ARefusedTakeOverLeavesTheNextCaptureWorking) {
  // The central update fails (its handler sets the flag); the next capture opens all the same.
  Registry refusing;
  refusing.add("actdat", Registry::ModuleWithArgs([](kempa::Run& r, const Registry::Args&) { r.varer = 1; }));
  refusing.add("actcen", [](kempa::Run&) {});
  run_.modules = &refusing;
  run_.parol = Role::statements_office;
  term_.press(key::Enter).type("s").type("c").type("s");
  run();
  ASSERT_EQ(run_.varer, 1);
  openFirstRow();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(octv(kUnitA, "20", "01", "0702"), "1");
}

}  // namespace
}  // namespace kempa::batches::test

namespace kempa::batches::test {
namespace {

TEST_F(Walk, EscAtThePauseAfterAFormGoesOn) {
  pauses([&] { bar(0); term_.press(key::Down, 3).press(key::Esc).press(key::Esc); }, true, false);
}

TEST_F(Walk, EscAtThePauseAfterAHolderEndsTheWalk) {
  pauses([&] {
    bar(0);
    term_.press(key::Down, 3).press(key::Enter).press(key::Down, 3).press(key::Enter).press(key::Esc);
  }, true, false);
}

TEST_F(Walk, AnotherKeyAtThePauseAfterAHolderGoesToTheNext) {
  pauses([&] {
    bar(0);
    term_.press(key::Down, 3).press(key::Enter).press(key::Down, 3).press(key::Enter).press(key::Enter);
    term_.press(key::Esc);
  }, true, true);
}

TEST_F(Walk, AfterNewRowsEscAtThePauseAfterAFormEndsTheWalk) {
  pauses([&] {
    bar(2);
    term_.press(key::Enter).press(key::Enter).press(key::Esc).press(key::Enter);
    term_.press(key::Down, 3).press(key::Esc);
  }, false, false);
}

}  // namespace
}  // namespace kempa::batches::test
