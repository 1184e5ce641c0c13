// The generation through its screens: the batch number, the variant, the existing batch, the
// pick lists and the rows it appends.
#include <gtest/gtest.h>

#include "genlot1_fixture.h"
#include "platform/files/files.h"

namespace kempa::batches::test {
namespace {

const std::string kMin = "3|1|4221306|21|";
const std::string kAlba = "3|2|4262152|21|";

// Each case is a complete run of the module, and the expected keys are compared in record order,
// so the order of appending is tested too.
TEST_F(Generating, EdgeCasesOfOnePass) {
  struct Case {
    const char* what;
    int line;
    // Zero-based lines to mark in each list, in the order the lists come up.
    std::vector<int> holders, chapters, types, details;
    std::vector<std::string> keys;
    int generations = 1;
  } cases[] = {
      {"two holders by chapter 5101 by type 01", v02f21, {0, 1}, {0}, {t01}, {},
       {kMin + "01|5101", kAlba + "01|5101"}},
      {"GENERARE twice adds no duplicate", v02f21, {0, 1}, {0}, {t01}, {},
       {kMin + "01|5101", kAlba + "01|5101"}, 2},
      {"a prefix of the chapter gives every row of the type", v02f21, {0}, {0}, {t02, t03, t10}, {},
       {kMin + "02|510101", kMin + "03|51010103", kMin + "10|510120"}},
      {"13 and 14 with article and alineat: the first row of each combined code", v02f21, {0}, {0},
       {t13, t14}, {0, 2}, {kMin + "13|51012001", kMin + "14|5101200103"}},
      {"13 and 14 without detail lines add nothing", v02f21, {0}, {0}, {t13, t14}, {}, {}},
      {"a combined code without an indicator adds nothing", v02f21, {0}, {1}, {t13}, {0}, {}},
      {"types 26 and 01 marked: only the form rows of each chapter", v03f40, {1}, {0, 1}, {t01, t26}, {},
       {"3|2|4262152|40|26|510140001", "3|2|4262152|40|26|510240001", "3|2|4262152|40|26|510240002"}},
      {"form rows (25) of the form", v03f01, {1}, {1}, {t25}, {}, {"3|2|4262152|01|25|01085"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A batch left on disk would bring up the replacement questions, which this script does not
    // answer, and the keys after them would reach the wrong screens.
    std::filesystem::remove(run_.workdir / "lot0502.dbf");
    std::filesystem::remove(run_.workdir / "lot0502.cdx");
    start("05", c.line).pick(c.holders).pick(c.chapters).pick(c.types);
    // The detail list opens only when type 13 or 14 is marked. With no details to pick it still
    // has to be left with Tab, while for other types a Tab here would be one key too many.
    if (!c.details.empty()) pick(c.details);
    else if (std::count(c.types.begin(), c.types.end(), t13) || std::count(c.types.begin(), c.types.end(), t14)) skip();
    for (int i = 0; i < c.generations; ++i) generate();
    leave().close();
    run();
    std::string variant = c.line <= v02f21 ? "02" : c.line <= v03f40 ? "03" : "04";
    EXPECT_EQ(keys("lot05" + variant), c.keys);
    std::filesystem::remove(run_.workdir / ("lot05" + variant + ".dbf"));
    std::filesystem::remove(run_.workdir / ("lot05" + variant + ".cdx"));
    // A key left over means the module showed fewer screens than the script expected.
    EXPECT_EQ(term_.pending(), 0u);
  }
}

TEST_F(Generating, NewRowsCarryTheVariantsCountAndBlankFlags) {
  start("05", v02f21).pick({1}).pick({0}).pick({t01}).generate().leave().close();
  run();
  // The 4 is the count variante gives for variant 02 with form 21. It does not limit the fields:
  // all fifteen amounts are present and zero.
  EXPECT_EQ(batchRows("lot0502"),
            (std::vector<std::string>{kAlba + "01|5101||4|0||0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|"
                                              "0.00|0.00|0.00|0.00|0.00"}));
  EXPECT_TRUE(term_.showed("LOT0502 a fost generat"));
  EXPECT_TRUE(term_.showed("SFARSIT PRELUCRARE ! TASTATI ENTER"));
  // The pick lists are gone, the scratch of the form-row lists is not made here.
  for (const char* t : {"lord", "lcap", "ltipi", "ldet"}) EXPECT_FALSE(files::fileExists(run_.workdir, std::string(t) + ".dbf"));
}

TEST_F(Generating, ListsShowTheirLinesAndNeverABlankHolder) {
  // Type 13 is chosen so that the detail list opens as well; otherwise its title and lines would
  // not be in the history. Nothing is generated.
  start("05", v02f21).pick({0}).pick({0}).pick({t13}).pick({0}).leave().close();
  run();
  std::string s = seen();
  EXPECT_NE(s.find("1 10  4221306    MINISTERUL FINANTELOR"), std::string::npos);
  EXPECT_NE(s.find("2 01  4262152    JUDETUL ALBA"), std::string::npos);
  EXPECT_EQ(s.find("TOTAL SECTOR"), std::string::npos);
  EXPECT_NE(s.find("5102 AUTORITATI PUBLICE"), std::string::npos);
  EXPECT_NE(s.find("13  Articol la capitol"), std::string::npos);
  EXPECT_NE(s.find("200103 INCALZIT, ILUMINAT"), std::string::npos);
  EXPECT_NE(s.find("Alegere tip indicator"), std::string::npos);
  for (const char* t : {"ORDONATOR", "INDICATOR", "TIP INDICATOR", "ARTICOL/ALINEAT", "GENERARE LOTURI",
                        "Informatii definire LOT de GENERAT", "Selectie totala cu tasta <F2>"})
    EXPECT_NE(s.find(t), std::string::npos) << t;
  // Types 04 to 07, 15 and 30 are not offered.
  for (const char* t : {"04  Grupa", "07  Alineat", "15  Titlu", "30  Indicator"}) EXPECT_EQ(s.find(t), std::string::npos) << t;
}

TEST_F(Generating, F2MarksEveryLine) {
  start("05", v02f21);
  // Two holders and two chapters give four rows, grouped by holder. The types are picked singly
  // because F2 there would also mark 26, which changes what is generated.
  term_.press(key::F2).press(key::Enter);
  term_.press(key::F2).press(key::Enter);
  pick({t01}).generate().leave().close();
  run();
  EXPECT_EQ(keys("lot0502"), (std::vector<std::string>{kMin + "01|5101", kMin + "01|5102", kAlba + "01|5101",
                                                        kAlba + "01|5102"}));
}

TEST_F(Generating, EnterOnAnUnmarkedListIsRefusedAndTabLeavesIt) {
  start("05", v02f21);
  term_.press(key::Enter).press(key::Enter);  // refused, message closed
  pick({0});
  // The chapter list refuses Enter in the same way, but is then left with Tab, so the generation
  // has a holder and a type but no chapter to work on.
  term_.press(key::Enter).press(key::Enter);
  skip();                                     // chapters left empty
  pick({t01}).generate().leave().close();
  run();
  EXPECT_TRUE(term_.showed("Atentie! Nu ati selectat nici un ordonator ! Tastati ENTER"));
  EXPECT_TRUE(term_.showed("Atentie! Nu ati selectat nici un indicator ! Tastati ENTER"));
  EXPECT_TRUE(keys("lot0502").empty());
}

TEST_F(Generating, APassLeftWithNothingMarkedLeavesAnEmptyBatch) {
  start("07", v02f20);
  // One Esc for each list. With no type marked there is no detail list, so a fourth would be too
  // many.
  term_.press(key::Esc, 3);  // holders, chapters, types
  leave().close();
  run();
  EXPECT_TRUE(files::fileExists(run_.workdir, "lot0702.dbf"));
  EXPECT_TRUE(keys("lot0702").empty());
  // Nothing made is never reported as generated.
  EXPECT_TRUE(term_.showed("LOT0702 nu a fost generat: niciun rand adaugat"));
  EXPECT_FALSE(term_.showed("LOT0702 a fost generat"));
}

TEST_F(Generating, AGenerationThatAddsNothingSaysWhy) {
  // F2 on every list (types 13, 14 and 26 among them): type 26 makes it a generation by form
  // row, and form 21 has none.
  start("05", v02f21);
  // Four lists, not three: F2 on the types also marks 13 and 14, which opens the detail list.
  for (int i = 0; i < 4; ++i) term_.press(key::F2).press(key::Enter);
  generate().leave().close();
  run();
  EXPECT_TRUE(keys("lot0502").empty());
  EXPECT_TRUE(term_.showed("Nu s-a generat niciun rand ! TASTATI ENTER"));
  EXPECT_TRUE(term_.showed("Cu tipul 26 marcat se genereaza numai randurile de tip 26 ale capitolelor"));
  EXPECT_FALSE(term_.showed("SFARSIT PRELUCRARE"));
  EXPECT_TRUE(term_.showed("LOT0502 nu a fost generat: niciun rand adaugat"));
  EXPECT_FALSE(term_.showed("LOT0502 a fost generat"));
  EXPECT_EQ(term_.pending(), 0u);

  // Another batch number keeps the replacement questions away and lets this run's messages be told
  // apart from the earlier ones, which stay in the terminal's history.
  start("06", v02f21).pick({0}).pick({0}).pick({t13, t14}).skip().generate().leave().close();
  run();
  EXPECT_TRUE(term_.showed("Tipurile 13 si 14 se genereaza numai cu articole/alineate marcate"));
  EXPECT_TRUE(term_.showed("LOT0602 nu a fost generat: niciun rand adaugat"));

  // Rows already there: the second GENERARE says so; the pass made rows, so the batch is generated.
  start("07", v02f21).pick({0}).pick({0}).pick({t01}).generate().generate().leave().close();
  run();
  EXPECT_TRUE(term_.showed("Randurile alese exista deja in lot"));
  EXPECT_TRUE(term_.showed("LOT0702 a fost generat"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Generating, InNetworkModeTheBatchIsMadeInTheWorkingDirectory) {
  networkMode();
  // make() writes to the run's current data path, so the tables have to be made again once the
  // mode has changed.
  SetUp();  // the reference tables under the data path
  start("05", v02f21).pick({0}).pick({0}).pick({t01}).generate().leave().close();
  run();
  EXPECT_EQ(run_.varer, 0);
  EXPECT_EQ(keys("lot0502"), (std::vector<std::string>{kMin + "01|5101"}));
  EXPECT_FALSE(files::fileExists(data_, "lot0502.dbf"));
  EXPECT_TRUE(term_.showed("LOT0502 a fost generat"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Generating, AnotherPassAddsOtherHolders) {
  // Answering 'd' returns to the holder list without asking for the number or variant again, and
  // the second pass appends to the same batch.
  start("05", v02f21).pick({0}).pick({0}).pick({t01}).generate().leave('d');
  pick({1}).pick({1}).pick({t01}).generate().leave('D').close();  // capital D ends
  run();
  EXPECT_EQ(keys("lot0502"), (std::vector<std::string>{kMin + "01|5101", kAlba + "01|5102"}));
}

TEST_F(Generating, WithoutADetailModeTheListsStayEmpty) {
  start("05", v04f21);
  // This message comes before the holder list, so its Enter must be queued ahead of the first
  // pick.
  term_.press(key::Enter);  // "Cod formular negasit in NOMDET" for the chapters
  pick({0}).skip().pick({t01, t13});
  term_.press(key::Enter);  // again for the details
  skip().generate().leave().close();
  run();
  int shown = 0;
  for (const auto& h : term_.history()) shown += h.find("Cod formular negasit in NOMDET") != std::string::npos;
  EXPECT_GE(shown, 2);
  EXPECT_TRUE(keys("lot0504").empty());
}

TEST_F(Generating, DetailListIsEmptyUnlessTheFormIsDetailedTo14) {
  // nomind does hold 07022001 as type 13 on form 20, so the empty batch comes from the empty
  // detail list and not from a missing indicator.
  start("05", v02f20).pick({0}).pick({0}).pick({t13}).skip().generate().leave().close();
  run();
  EXPECT_TRUE(keys("lot0502").empty());  // form 20 is detailed to 10: no article to combine
}

TEST_F(Generating, AnExistingBatchIsReplacedOnlyAfterTwoYes) {
  struct Case {
    // One character for each of the two questions. Capital D counts as yes here, unlike at the
    // question that ends a pass.
    const char* answers;
    bool emptied;
  } cases[] = {{"dn", false}, {"nd", false}, {"nn", false}, {"dd", true}, {"DD", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    // The row has the same key as the first one generated below, but its own flags and amount, so
    // it shows whether the old row survived. Making it anew for each case removes what the
    // previous case left.
    makeBatch("lot0502", {{"3", "1", "4221306", "21", "01", "5101", "5101", "4", "1", "n", "125.50"}});
    // A marker, not a real table: its text must come through unchanged whether or not the batch is
    // emptied.
    kempa::test::writeFile(data_ / "var0502.dbf", "pending");
    start("05", v02f21);
    term_.type(std::string(1, c.answers[0])).type(std::string(1, c.answers[1]));
    pick({0, 1}).pick({0}).pick({t01}).generate().leave().close();
    run();
    std::vector<std::string> rows = batchRows("lot0502");
    if (c.emptied) {
      // Both outcomes have two rows, so only the contents tell them apart: an emptied batch has
      // the first row regenerated with a blank codsort and a zero amount.
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[0].substr(0, 33), kMin + "01|5101||4|0||0.00");
    } else {
      ASSERT_EQ(rows.size(), 2u);  // the existing row kept with its values and flags
      EXPECT_EQ(rows[0].substr(0, 40), kMin + "01|5101|5101|4|1|n|125.50");
      EXPECT_EQ(rows[1].substr(0, 22), kAlba + "01|5101");
    }
    EXPECT_EQ(kempa::test::readFile(data_ / "var0502.dbf"), "pending");
    EXPECT_TRUE(term_.showed("ATENTIE!Lotul exista deja"));
    EXPECT_TRUE(term_.showed("Se sterge LOT0502 ? "));
  }
}

TEST_F(Generating, BadBatchNumbersAreRefused) {
  for (const char* typed : {"5", "a1", ""}) {
    SCOPED_TRACE(typed);
    // One digit, a letter among the digits and an empty field each have to be refused.
    term_.line(typed);
    term_.press(key::Enter);  // the message
    term_.press(key::Esc);    // Esc on the field: nothing made
    run();
    EXPECT_TRUE(term_.showed("Numarul lotului are doua cifre (00-99)"));
    // Only the template may remain, which shows that no batch file was created before the number
    // was accepted.
    EXPECT_TRUE(files::listFiles(run_.workdir, "lot*.dbf") == std::vector<std::string>{"lot0000.dbf"});
  }
}

TEST_F(Generating, EscAtTheVariantListAsksTheNumberAgain) {
  term_.line("05").press(key::Esc);
  term_.press(key::Enter);                    // the number is still there
  term_.press(key::Down).press(key::Enter);   // 02 21
  pick({0}).pick({0}).pick({t01}).generate().leave().close();
  run();
  EXPECT_EQ(keys("lot0502"), (std::vector<std::string>{kMin + "01|5101"}));
}

TEST_F(Generating, WithoutVariantsItEndsWithANotice) {
  // Replaces the whole table with one row that has "02" where the listed variants have "01", so
  // the list has no line to offer.
  make("variante", {{"02", "21", "02", "02", "4"}});
  // The notice comes before the batch number is asked, so a single Enter is the whole script.
  term_.press(key::Enter);
  run();
  EXPECT_TRUE(term_.showed("Nu exista variante cu formulare in VARIANTE"));
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::batches::test
