// The blocking modules through the scripted terminal: options of both menus over `corel` rows
// coded "n", "b" and "d", Esc and refused numbers, option 7's entries; the category blocking's
// choices, "IESIRE" and "n"; a pass waiting for another station's table lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "corel_rows.h"
#include "fixture.h"
#include "maintenance/maintenance.h"
#include "testkit/other_station.h"

namespace kempa::maintenance::test {
namespace {

using kempa::test::OtherStation;

class Corbl : public Maintenance {
 protected:
  std::filesystem::path corelFile() const { return run_.dataDir() / "corel.dbf"; }
  // Variant/form/number and code of every row, in record order.
  std::vector<std::string> codes() const { return corelColumn(corelFile(), 3); }
  void run(void (*module)(kempa::Run&)) {
    module(run_);
    EXPECT_EQ(term_.pending(), 0u) << seen();
  }
};

class CorblMenus : public Corbl {
 protected:
  void SetUp() override {
    make("corel", {corelRow("02", "21", "0001", "n", "01/6502=02/650203+02/650204"),
                   corelRow("02", "21", "0002", "b", "01/6502/3=02/650203"),
                   corelRow("02", "21", "0003", "d", "01/5102>=02/510201"),
                   corelRow("02", "20", "0001", "n", "01/0702=02/070201"),
                   corelRow("03", "21", "0001", "d", "01/6502=02/650203")});
  }
};

TEST_F(CorblMenus, AnOptionBlocksFromEveryCodeRunsAgainOnEscAndUnblocks) {
  // Blocking 3, Esc runs it again, 15; unblocking 3, 15.
  term_.line("3").press(key::Esc).line("15").line("3").line("15");
  run(corbl);
  EXPECT_TRUE(term_.showed("<<<BLOCAREA CORELATIILOR:>>>"));
  EXPECT_TRUE(term_.showed("<<<DEBLOCAREA CORELATIILOR:>>>"));
  EXPECT_TRUE(term_.showed("<<<LUCRARE LUNARA BILANT(Local,Ministere):>>>"));
  EXPECT_TRUE(term_.showed("15-IESIRE(renuntare la deblocare)"));
  // The column written keeps its "b"; the others taken end active, the editor's "d" included.
  EXPECT_EQ(codes(), (std::vector<std::string>{"02/21/0001 n", "02/21/0002 b", "02/21/0003 d", "02/20/0001 n",
                                               "03/21/0001 n"}));
}

TEST_F(CorblMenus, BlockingTwiceGivesWhatOnceGives) {
  term_.line("3").line("15").press(key::Esc);
  run(corbl);
  const std::vector<std::string> once = codes();
  EXPECT_EQ(once, (std::vector<std::string>{"02/21/0001 b", "02/21/0002 b", "02/21/0003 d", "02/20/0001 n",
                                            "03/21/0001 b"}));
  term_.line("3").line("3").line("15").press(key::Esc);
  run(corbl);
  EXPECT_EQ(codes(), once);
}

TEST_F(CorblMenus, RefusedNumbersAndABlankOptionSevenWriteNothing) {
  const std::string before = kempa::test::readFile(corelFile());
  term_.line("00").press(key::Enter).line("16").press(key::Enter).press(key::Esc);  // back to 0: the end
  term_.line("7").press(key::Enter).line("02");  // a blank form
  term_.line("7").line("21").press(key::Enter);  // a blank variant
  term_.line("15");
  run(corbl);
  EXPECT_TRUE(term_.showed("TASTATI DOAR CIFRELE INDICATE!!!"));
  EXPECT_TRUE(term_.showed("formularul:"));
  EXPECT_TRUE(term_.showed("varianta:"));
  EXPECT_EQ(kempa::test::readFile(corelFile()), before);
}

TEST_F(CorblMenus, OptionSevenTakesTheTypedFormOfTheTypedVariant) {
  term_.line("7").line("21").line("02").line("15").press(key::Esc);
  run(corbl);
  EXPECT_EQ(codes(), (std::vector<std::string>{"02/21/0001 b", "02/21/0002 b", "02/21/0003 b", "02/20/0001 n",
                                               "03/21/0001 d"}));
}

TEST_F(CorblMenus, APassWaitsForAnotherStationsTableLock) {
  auto other = std::make_unique<OtherStation>(corelFile(), OtherStation::Does::lockTable);
  ASSERT_TRUE(other->holding());
  std::atomic<bool> releasing = false;
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    releasing = true;
    other->release();
  });
  term_.line("12").line("15").press(key::Esc);
  corbl(run_);
  const bool waited = releasing;  // the pass ended only after the other station let go
  releaser.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(codes(), (std::vector<std::string>{"02/21/0001 b", "02/21/0002 b", "02/21/0003 b", "02/20/0001 b",
                                               "03/21/0001 d"}));
}

// -- The category blocking ------------------------------------------------------------------

class CorblActpr : public Corbl {
 protected:
  void SetUp() override {
    make("corel", {corelRow("05", "81", "0271", "n", "01/5102=0"),
                   corelRow("05", "81", "0148", "n", "01/5102=0"),
                   corelRow("02", "01", "0001", "n", "01/0102=0"),
                   corelRow("02", "82", "0001", "n", "25/01=0"),
                   corelRow("02", "85", "0001", "b", "25/01=0"),
                   corelRow("02", "83", "0001", "n", "25/01=25/02"),
                   corelRow("02", "83", "0002", "n", "25/26=25/02"),
                   corelRow("02", "21", "0003", "d", "01/5102=02/510201"),
                   corelRow("07", "31", "0001", "n", "01/3102=0")});
  }
  // Marks button `n` of the open group and leaves it.
  void button(int n) {
    term_.press(key::Down, n).press(key::Enter).press(key::Esc);
  }
};

TEST_F(CorblActpr, JudeteYearBlocksItsTablesAndActivatesEverythingElse) {
  button(3);
  button(1);
  term_.type("d");
  run(corbl_actpr);
  EXPECT_TRUE(term_.showed("ALEGERE TIP BUGET SI PERIOADA-LUCRARE TRIMIESTRIALA"));
  EXPECT_TRUE(term_.showed("Dupa alege tastati ESC"));
  EXPECT_TRUE(term_.showed("CORECT?(d/n)"));
  EXPECT_EQ(codes(), (std::vector<std::string>{"05/81/0271 b", "05/81/0148 n", "02/01/0001 b", "02/82/0001 n",
                                               "02/85/0001 n", "02/83/0001 b", "02/83/0002 n", "02/21/0003 n",
                                               "07/31/0001 b"}));
}

TEST_F(CorblActpr, MinistereQuarterBlocksFormEightyThreeWholeAndTheYearOnlyItsRows) {
  button(0);
  button(0);
  term_.type("D");
  run(corbl_actpr);
  EXPECT_EQ(codes()[5], "02/83/0001 b");
  EXPECT_EQ(codes()[6], "02/83/0002 b");
  button(0);
  button(1);
  term_.type("d");
  run(corbl_actpr);
  EXPECT_EQ(codes()[5], "02/83/0001 b");  // "25/01" in the prefix table
  EXPECT_EQ(codes()[6], "02/83/0002 b");  // "25/26" in the prefix table's year row
  EXPECT_EQ(codes()[3], "02/82/0001 b");  // the year blocks form 82 whole
}

TEST_F(CorblActpr, IesireAndNoThenIesireChangeNothing) {
  const std::string before = kempa::test::readFile(corelFile());
  button(4);
  run(corbl_actpr);
  EXPECT_EQ(kempa::test::readFile(corelFile()), before);
  button(3);
  button(1);
  term_.type("n");
  button(4);
  run(corbl_actpr);
  EXPECT_EQ(kempa::test::readFile(corelFile()), before);
}

}  // namespace
}  // namespace kempa::maintenance::test
