// The capture's side operations: new rows and their candidates, zeroing, the browse and the
// statistics.
#include <gtest/gtest.h>

#include <sstream>

#include "capture_fixture.h"
#include "platform/base/text.h"
#include "testkit/other_station.h"

namespace kempa::batches::test {
namespace {

namespace tb = kempa::table;

// A candidate must have a type that the detail mode opens and a code in the chosen chapter: 650210
// fails for chapter 5102. Type 25 is tied to the form instead, so with form 21 the code 21001
// passes and 20001 does not. With 05 as the second argument, type 10 is offered when 10 itself was
// chosen, but not from a chosen chapter.
TEST(CaptureRules, NewRowCandidatesByTheFormsDetailTypes) {
  struct Case {
    const char* e;
    const char* f;
    const char* chosen;
    const char* t;
    const char* code;
    bool candidate;
  } cases[] = {
      {"14", "02", "01", "10", "510210", true},      {"14", "02", "01", "02", "510201", true},
      {"14", "02", "01", "03", "51020103", false},   {"14", "02", "01", "10", "650210", false},  // other chapter
      {"14", "", "01", "02", "510201", false},       {"14", "", "01", "09", "510201", true},
      {"17", "01", "01", "15", "51021001", true},    {"17", "01", "01", "14", "5102200103", false},
      {"20", "", "01", "19", "510210010101", true},  {"20", "", "01", "17", "5102", false},
      {"25", "", "25", "25", "21001", true},         {"25", "", "25", "25", "20001", false},  // form 21
      {"10", "05", "01", "10", "510210", false},     {"10", "05", "10", "10", "510210", true},
      {"26", "", "26", "26", "510221001", true},     {"14", "02", "26", "26", "510221001", false},
  };
  // The chapter is blank for type 25, whose codes begin with the form and not with a chapter.
  for (const Case& c : cases)
    EXPECT_EQ(newRowCandidate(c.e, c.f, c.chosen, c.chosen == std::string("25") ? "" : "5102", "21", c.t, c.code),
              c.candidate)
        << c.e << "/" << c.f << " " << c.chosen << " " << c.t << " " << c.code;
}

class Side : public Capturing {
 protected:
  void SetUp() override {
    makeTables();
    makeFixtureBatch();
  }
  // A pending table with marks of A (forms 20 and 21) and B (form 20).
  void makePending() {
    // Marks at positions 1 and 2, then blanks up to 254 characters.
    const std::string some = "11" + std::string(252, ' ');
    // The pending table of the batch is made by filling varx, copying its data and index files
    // under the new name, and emptying varx again. The copy does not overwrite, so this can be
    // called once in a test.
    make("varx", {{kUnitA, "20", "1", some}, {kUnitA, "21", "1", some}, {kUnitB, "20", "1", some}});
    for (const char* ext : {".dbf", ".cdx"})
      std::filesystem::copy_file(run_.dataDir() / (std::string("varx") + ext), run_.dataDir() / (std::string("var0102") + ext));
    make("varx", {});
  }
};

TEST_F(Side, NewRowsOfTheDerivedFormAreAddedOnceAndWalked) {
  // A, form 20 from the list, type 01 and code 5102 (form 21), chapter 5102: the two indicators
  // of the chapter not yet in the batch; then the walk over A's rows: Esc.
  for (int pass = 0; pass < 2; ++pass) {
    // The first pass adds two rows to the nine of the fixture. The second finds both already there
    // and must leave eleven.
    SCOPED_TRACE(pass);
    chooseBatch().bar(2);
    term_.press(key::Enter).press(key::Enter);       // holder A, form 20
    term_.press(key::Enter).line("5102");            // type 01, code
    // The chapters are listed by code, 0702, 1102, 5001, 5102, so the third Down reaches 5102.
    term_.press(key::Down, 3).press(key::Enter);     // chapter 5102
    term_.press(key::Esc);                           // the walk after new rows
    leave();
    run();
    EXPECT_EQ(term_.pending(), 0u);
    std::vector<std::string> k = keys("lot0102");
    ASSERT_EQ(k.size(), 11u);
    // Of the indicators of chapter 5102, holder A already has 5102, 510210 and 5102200103. That
    // leaves 510220 and 51022001, added at the end in this order.
    EXPECT_EQ(k[9], "3|1|4221306|21|10|510220");
    EXPECT_EQ(k[10], "3|1|4221306|21|13|51022001");
  }
  // The new row gets its sort key at once: 5102, then 9999, then 2001. Without it the row would
  // not fall in its place in the walk.
  EXPECT_EQ(field(kUnitA, "21", "13", "51022001", "codsort"), "510299992001");
  EXPECT_EQ(field(kUnitA, "21", "13", "51022001", "nrval"), "4");
  // A row that was added but not yet opened in the walk carries no mark.
  EXPECT_EQ(field(kUnitA, "21", "13", "51022001", "octv"), "0");
  EXPECT_EQ(field(kUnitA, "21", "13", "51022001", "octbl"), "n");
  // Candidates that are already in the batch are not reported as a failure to generate.
  EXPECT_FALSE(term_.showed("nu s-a generat"));
}

TEST_F(Side, NewRowsThatAddNothingStillWalkTheHolder) {
  struct Case {
    const char* what;
    std::function<void(screen::ScriptedTerminal&)> keys;
    const char* shown;
  } cases[] = {
      {"Esc at the type list", [](screen::ScriptedTerminal& t) { t.press(key::Esc); },
       "nu s-a generat tit./indic.;form diferit de indicator Tastati Enter"},
      {"no candidate: chapter 0702 for form 21",
       [](screen::ScriptedTerminal& t) { t.press(key::Enter).line("5102").press(key::Enter); },
       "nu s-a generat tit./indic.;form diferit de indicator Tastati Enter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chooseBatch().bar(2);
    term_.press(key::Enter).press(key::Enter);
    c.keys(term_);
    term_.press(key::Enter);  // the message
    // The walk still starts at the holder's first row even though nothing was added, and opening
    // that row is what sets its mark.
    term_.press(key::Enter).press(key::Esc);  // the walk: A's first row opened, then Esc
    term_.press(key::Esc);
    leave();
    run();
    EXPECT_EQ(term_.pending(), 0u);
    EXPECT_TRUE(term_.showed(c.shown));
    EXPECT_EQ(keys("lot0102").size(), 9u);
    EXPECT_EQ(octv(kUnitA, "20", "01", "0702"), "1");
  }
}

TEST_F(Side, NewRowsForAFormTheVariantLacksAddNothing) {
  // Variant 02 keeps form 20 alone, so there is no number of values for the form 21 derived from
  // code 5102. The capture tells this after the chapter is chosen and adds no row.
  make("variante", {{"02", "20", "01", "01", "3"}});
  chooseBatch().bar(2);
  term_.press(key::Enter).press(key::Enter);
  term_.press(key::Enter).line("5102").press(key::Down, 3).press(key::Enter);
  term_.press(key::Enter);  // the message
  term_.press(key::Esc);    // the walk
  leave();
  run();
  EXPECT_TRUE(term_.showed("Form lipsa in VARIANTE 21"));
  EXPECT_EQ(keys("lot0102").size(), 9u);
}

TEST_F(Side, ZeroingAHolderWritesZerosMarksAndBlanksItsPendingFlags) {
  makePending();
  chooseBatch().bar(3);
  // Enter takes holder A, the first in the list, and "d" confirms.
  term_.press(key::Enter).type("d");
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed("Stergere  titular d,n "));
  // One row from each form, and 51020103, which the detail level closes to typing: zeroing reaches
  // closed rows as well.
  for (const auto& [form, type, code] : std::vector<std::tuple<const char*, const char*, const char*>>{
           {"20", "01", "0702"}, {"21", "01", "5102"}, {"21", "03", "51020103"}}) {
    EXPECT_EQ(field(kUnitA, form, type, code, "val01"), "0.00");
    EXPECT_EQ(octv(kUnitA, form, type, code), "1");
  }
  // The other holder's amounts, marks and pending flags stay as they were.
  EXPECT_EQ(field(kUnitB, "20", "01", "0702", "val01"), "5.00");
  EXPECT_EQ(octv(kUnitB, "20", "01", "0702"), "0");
  // An empty text, not "none": the pending row is kept and its flags are blanked.
  EXPECT_EQ(marks(kUnitA, "20"), "");
  EXPECT_EQ(marks(kUnitA, "21"), "");
  EXPECT_EQ(marks(kUnitB, "20"), "1 2");
}

TEST_F(Side, ZeroingAFormLeavesTheOthersAndThePendingFlags) {
  makePending();
  chooseBatch().bar(4);
  // Enter takes holder A, and Down with Enter takes form 21, the second of the forms.
  term_.press(key::Enter).press(key::Down).press(key::Enter).type("d");
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  // Form 21 has four values, so the last of them shows that the zeroing covers the whole row; it
  // held 400.00.
  EXPECT_EQ(field(kUnitA, "21", "01", "5102", "val04"), "0.00");
  EXPECT_EQ(octv(kUnitA, "21", "01", "5102"), "1");
  EXPECT_EQ(field(kUnitA, "20", "01", "0702", "val01"), "10.00");
  EXPECT_EQ(octv(kUnitA, "20", "01", "0702"), "0");
  // Zeroing one form leaves even that form's own flags standing, unlike zeroing the whole holder.
  EXPECT_EQ(marks(kUnitA, "21"), "1 2");
}

// The sector total is the third holder in the list. In the second case Down takes holder 4262152,
// whose rows here are of form 21, and Enter then takes form 20, which it lacks. The message joins
// sector and code without a blank: 2 and 4262152 read 24262152.
TEST_F(Side, ZeroingRefusals) {
  struct Case {
    const char* what;
    int bar;
    std::function<void(screen::ScriptedTerminal&)> keys;
    std::vector<const char*> shown;
  } cases[] = {
      {"a sector total without rows", 3, [](screen::ScriptedTerminal& t) { t.press(key::Down, 2).press(key::Enter).press(key::Enter); },
       {"Titular lipsa in lot 4"}},
      {"a form the holder lacks", 4,
       [](screen::ScriptedTerminal& t) { t.press(key::Down).press(key::Enter).press(key::Enter).press(key::Enter); },
       {"Formular lipsa in lot20", " la ordonatorul  24262152", "Clasificatie economica:  10=Titlu"}},
      {"answered n", 3, [](screen::ScriptedTerminal& t) { t.press(key::Enter).type("n"); }, {}},
  };
  // The fixture batch is replaced by one in which each holder has a single form, so that a form
  // can be missing for one of them.
  make("lot0102", {});
  makeBatch("lot0102", {{"3", "1", "4221306", "20", "01", "0702", "", "3", "0", "", "10.00"},
                        {"3", "2", "4262152", "21", "01", "5102", "", "4", "0", "", "3.00"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chooseBatch().bar(c.bar);
    c.keys(term_);
    // A refusal goes back to the holder list, which needs its own Esc; an answer of "n" shows no
    // message and needs none.
    if (!c.shown.empty()) term_.press(key::Esc);  // the holder list again
    leave();
    run();
    EXPECT_EQ(term_.pending(), 0u);
    for (const char* s : c.shown) EXPECT_TRUE(term_.showed(s)) << s;
    // The first 40 characters run through val01, so they show the amount, the mark and the flag of
    // the first row unchanged.
    EXPECT_EQ(batchRows("lot0102")[0].substr(0, 40), "3|1|4221306|20|01|0702|0702|3|0|n|10.00|");
  }
}

TEST_F(Side, TheBrowseShowsItsColumnsWithoutVal08) {
  chooseBatch().bar(5);
  // More presses than there are value columns, so the last ones come on screen; going on at the
  // end does no harm.
  term_.press(key::Right, 20).press(key::Esc);
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  for (const char* s : {"Ordonator", "Tipind", "Indicator", "Formular", "Numar valori", "val07", "val09", "val15"})
    EXPECT_TRUE(term_.showed(s)) << s;
  EXPECT_FALSE(term_.showed("val08"));
}

// Each Tab or Right scrolls the values one column, the key columns staying beside them, up to
// val15; Left scrolls back.
TEST_F(Side, TheBrowseScrollsAColumnAtEachKeyWithTheKeyColumnsFrozen) {
  std::vector<std::string> heads;
  // Each F10 in the script takes a copy of the heading row at that moment, so one run yields three
  // views in the order of the keys.
  screen::KeyTrap look(term_, key::F10, [&] { heads.push_back(term_.row(2)); });
  chooseBatch().bar(5);
  term_.press(key::Tab).press(key::F10).press(key::Right, 20).press(key::F10).press(key::Left).press(key::F10);
  term_.press(key::Esc);
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  ASSERT_EQ(heads.size(), 3u);
  const std::string keys = "Ordonator  Tipind Indicator      Formular ";
  EXPECT_NE(heads[0].find(keys + "val01"), std::string::npos) << heads[0];
  // Scrolling stops when val15 is in view, with val13 first beside the key columns; the surplus
  // presses change nothing. From there one Left brings val12 to the front.
  EXPECT_NE(heads[1].find("val15"), std::string::npos) << heads[1];
  EXPECT_NE(heads[1].find(keys + "val13"), std::string::npos) << heads[1];
  EXPECT_NE(heads[2].find(keys + "val12"), std::string::npos) << heads[2];
}

TEST_F(Side, AFailureAfterTheOpeningTellsAndReturnsToThePopup) {
  // Another program has the batch open: the browse cannot take it alone; the pop-up is shown
  // again and the capture goes on (here: Lot, Enter on A's first row, Esc).
  kempa::test::OtherStation other(run_.workdir / "lot0102.dbf", kempa::test::OtherStation::Does::openShared);
  // Without the other program really holding the file the browse would succeed and the keys below
  // would mean something else, so the test stops here.
  ASSERT_TRUE(other.holding());
  chooseBatch().bar(5);
  term_.press(key::Enter);  // the message
  // The pop-up comes back with its bar on the browse, hence five Ups to reach Lot. Opening and
  // marking the row still works, since the capture itself shares the batch.
  term_.press(key::Up, 5).press(key::Enter).press(key::Enter).press(key::Esc).press(key::Esc);
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed("Operatia nu s-a efectuat."));
  EXPECT_EQ(octv(kUnitA, "20", "01", "0702"), "1");
}

TEST_F(Side, StatisticsPageAtTwentyFourLinesAndEscEndsThemButBeforeTheLast) {
  // n holders of one row give 2n + 1 lines: 12 fill the page before the last line, whose
  // pause ignores Esc; 13 leave three lines after the first page, which Esc drops.
  for (int holders : {12, 13}) {
    SCOPED_TRACE(holders);
    std::vector<install::Row> batch;
    // Each holder has one row in one form, which gives two lines: the form's and the holder's
    // total. Codes from 1000000 keep seven digits.
    for (int i = 0; i < holders; ++i)
      batch.push_back({"3", "1", std::to_string(1000000 + i), "20", "01", "0702", "", "3", "0"});
    makeBatch("lot0102", batch);
    chooseBatch().bar(6);
    term_.press(key::Esc);
    // With 12 holders the 24 lines fill the page and the 25th is still shown, followed by its own
    // wait. With 13 there are 27 lines and Esc at the first page ends them, so this key would be
    // left over.
    if (holders == 12) term_.press(key::Enter);  // the wait after the last line
    leave();
    run();
    EXPECT_EQ(term_.pending(), 0u);
    bool last = false;
    // The last line carries the number of holders after its asterisks, and its presence tells
    // whether the listing reached the end.
    for (const std::string& h : term_.history())
      if (h.find("****   " + std::to_string(holders)) != std::string::npos) last = true;
    EXPECT_EQ(last, holders == 12);
  }
}

TEST_F(Side, StatisticsCountRowsAndZeroRowsByHolderAndForm) {
  tb::Table t = tb::Table::open(run_.workdir / "lot0102");
  t.setOrder("titind");
  std::vector<std::string> got;
  for (const std::string& l : statisticsLines(t)) {
    // Runs of blanks are reduced to one, so the check is on the figures and not on the column
    // widths.
    std::istringstream in(l);
    std::string w, joined;
    while (in >> w) joined += (joined.empty() ? "" : " ") + w;
    got.push_back(joined);
  }
  // The last two figures are rows and rows whose values are all zero. Holder A has three rows in
  // form 20, of which 1102 is zero, and four in form 21, of which 5102 alone has amounts: 7 rows,
  // 4 zero. Totals put the number of forms before them, and the last line the number of holders: 2
  // holders, 7 + 2 rows, 4 + 1 zero. The holder is printed with its first form and not repeated.
  EXPECT_EQ(got, (std::vector<std::string>{"1 4221306 20 3 1", "21 4 3", "Total 2 7 4", "2 4262152 20 1 0", "21 1 1",
                                            "Total 2 2 1", "**** 2 9 5"}));
  // The test lets go of the batch before the capture opens it.
  t.close();
  chooseBatch().bar(6);
  // Seven lines fit on one page, so there is one wait, after the last line.
  term_.press(key::Enter);  // after the last line
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed(kStatsHeader));
  EXPECT_TRUE(term_.showed("Iesire=ESC"));
  EXPECT_TRUE(term_.showed("Lot:01 Varianta:02"));
}

}  // namespace
}  // namespace kempa::batches::test
