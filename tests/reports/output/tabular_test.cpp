// The tabular members over the fixture's selection: their vectors, their print lines and kinds,
// the regrouping by holder, the browse of the card and the card's indicator names.
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/base/text.h"
#include "platform/table/table.h"
#include "reports/output/output.h"
#include "testkit/tables.h"

namespace kempa::output::test {
namespace {

namespace tb = kempa::table;
using Lines = std::vector<std::string>;

// The three differ in the register: kMin prints as class 10, kThree as class 20 with a name of
// three lines, and kMissing has no entry.
const std::string kMin = "14221306", kThree = "11234567", kMissing = "19999999";

class Tabular : public Output {
 protected:
  // The print lines in the order of the tag `cod` that the regrouping built.
  Lines byCod() {
    Lines out;
    tb::Table t = tb::Table::open(work_ / "l12", {tb::Access::Shared, true});
    t.setOrder("cod");
    for (t.goTop(); !t.eof(); t.skip(1)) {
      std::string sums;
      // Only suma01 to suma03 are shown; a row placed at a higher position would not appear in the
      // expected lines.
      for (int i = 1; i <= 3; ++i)
        if (!t.num("suma0" + std::to_string(i)).isZero())
          sums += (sums.empty() ? "" : ",") + ("0" + std::to_string(i)) + "=" + t.num("suma0" + std::to_string(i)).toString(2);
      out.push_back(rtrim(t.str("cod")) + "|" + rtrim(t.str("text")) + "|" + t.str("octs") + "|" +
                    rtrim(t.str("codfisc")) + "|" + sums);
    }
    return out;
  }
};

TEST_F(Tabular, SimpleTableGivesAGroupPerHolderAndLine) {
  selection({{"0001", kThree, "21", "01", "02", "01", "30", "5101"},
             {"0001", kThree, "21", "01", "01", "02", "20", "5101"},
             {"0001", kThree, "21", "01", "01", "01", "10", "5102"}});
  vecspc(run_);
  EXPECT_EQ(vectors(), (Lines{"0001|120|1234567||  |01|02|01=10.00,02=20.00", "0001|120|1234567||  |02|01|01=30.00"}));
  // The holder's name is repeated for each vector, and the amounts go on its last line.
  EXPECT_EQ(lines(), (Lines{"20|MINISTERUL|0|1234567|", "|DE TEST|0|1234567|", "|AL FIXTURII|0|1234567|01=10.00,02=20.00",
                            "20|MINISTERUL|0|1234567|", "|DE TEST|0|1234567|", "|AL FIXTURII|0|1234567|01=30.00"}));
  EXPECT_TRUE(term_.showed("CONSTITUIRE vector sume"));
  EXPECT_TRUE(term_.showed("INTRODUCE texte"));
}

TEST_F(Tabular, SimpleTableNamesAMissingHolderOncePerVector) {
  selection({{"0001", kMissing, "21", "01", "01", "01", "5", "5101"},
             {"0001", kMissing, "21", "01", "01", "02", "6", "5102"},
             {"0001", kMissing, "21", "01", "02", "01", "7", "5101"}});
  term_.press(key::Enter, 2);
  vecspc(run_);
  EXPECT_EQ(term_.pending(), 0u);
  // A holder without a name is told to the user but is not a failure, so the lines are still made.
  EXPECT_EQ(run_.varer, 0);
  EXPECT_TRUE(term_.showed(kMissing));
  EXPECT_EQ(lines(), (Lines{"** 19999999||0|9999999|01=5.00,02=6.00", "** 19999999||0|9999999|01=7.00"}));
}

TEST_F(Tabular, ContinuousTablePutsTheOutputLinesBeforeTheHolders) {
  selection({{"0001", kMin, "21", "01", "01", "01", "5", "5101"}, {"0001", kThree, "21", "01", "01", "01", "7", "5101"}});
  vecspl(run_);
  // The vectors follow the holder's number, 1234567 before 4221306, not the order of the
  // selection.
  EXPECT_EQ(vectors(), (Lines{"0001|120|1234567||01|  |01|", "0001|00000100|||  |  |01|01=7.00", "0001|110|4221306||01|  |01|",
                              "0001|00000100|||  |  |01|01=5.00"}));
  // The output lines keep the order of the vectors, 7.00 then 5.00, but the holders after them go
  // by class, 10 before 20.
  EXPECT_EQ(lines(), (Lines{"00000100|| ||01=7.00", "00000100|| ||01=5.00", "10|MINISTERUL FINANTELOR PUBLICE|0|4221306|",
                            "20|MINISTERUL| |1234567|", "|DE TEST| |1234567|", "|AL FIXTURII|0|1234567|"}));
}

TEST_F(Tabular, RegroupedTableGivesTheOutputLinesTheHoldersName) {
  selection({{"0001", kThree, "21", "01", "02", "01", "2", "5101"},
             {"0001", kThree, "21", "01", "01", "01", "1", "5101"},
             {"0001", kMissing, "21", "01", "01", "01", "9", "5101"}});
  vecspl_tit(run_);
  // The rows come in tag order, so the name's parts don't read in sequence. The output lines take
  // the last part, AL FIXTURII, as their text; those of the missing holder have an empty one.
  EXPECT_EQ(byCod(), (Lines{"|DE TEST| |120|", "20|MINISTERUL| |120|", "|AL FIXTURII|0|120|",
                            "00000100|AL FIXTURII|1|120|01=1.00", "00000200|AL FIXTURII|1|120|01=2.00",
                            "** 19999999||1|19999999|", "00000100||1|19999999|01=9.00"}));
}

TEST_F(Tabular, CardFoldsIndicatorRunsAndNamesThem) {
  struct Case {
    const char* what;
    std::vector<Sel> rows;
    Lines vectors, lines;
  };
  // In the first case the amounts are walked by position: 5101 at 01, 5102 at 02, then 5101 again
  // at 03. A head is made at each change of indicator, so 5101 gets two. Folding by indicator
  // instead would give two heads and put 100.00 and 300.00 on one line.
  const Case cases[] = {
      {"an indicator at 01 and 03, another at 02: three heads, the first named twice",
       {{"0001", kMin, "21", "01", "01", "01", "100", "5101"},
        {"0001", kMin, "21", "01", "01", "02", "200", "5102"},
        {"0001", kMin, "21", "01", "01", "03", "300", "5101"}},
       {"0001|110|4221306|5101|01|  |  |", "0001|110|4221306|00000100|01|  |01|01=100.00", "0001|110|4221306|5102|01|  |  |",
        "0001|110|4221306|00000100|01|  |02|02=200.00", "0001|110|4221306|5101|01|  |  |",
        "0001|110|4221306|00000100|01|  |03|03=300.00"},
       {"10|Ministerul finantelor publice| |4221306|", "5101|Autoritati publice|0||", "00000100||0||01=100.00",
        "5102|Autoritati publice si|0||", "|actiuni externe|0||", "00000100||0||02=200.00",
        "5101|Autoritati publice|0||", "00000100||0||03=300.00"}},
      {"a type-09 indicator is named by its sort code; a sector total in capitals",
       {{"0001", "1", "21", "09", "01", "01", "4", "5102000001"}},
       {"0001|1||5102000001|09|  |  |", "0001|1||00000100|09|  |01|01=4.00"},
       {"|TOTAL SECTOR DE STAT| ||", "5102000001|Cheltuieli curente|0||", "00000100||0||01=4.00"}},
  };
  for (const Case& c : cases) {
    selection(c.rows);
    // vectab opens the grid before it returns, so the Esc has to be waiting in the queue.
    term_.press(key::Esc);  // the grid
    vectab(run_);
    EXPECT_EQ(vectors(), c.vectors) << c.what;
    EXPECT_EQ(lines(), c.lines) << c.what;
  }
}

TEST_F(Tabular, ACellChangedInTheCardsGridReachesThePrint) {
  // One row gives two vectors, the indicator's head and the amount. Down therefore reaches the
  // amount, and nine Tabs go from the first column to the tenth.
  selection({{"0001", kMin, "21", "01", "01", "01", "100", "5101"}});
  // The second vector's suma01, the tenth column.
  term_.press(key::Down).press(key::Tab, 9).type("555").press(key::Up).press(key::Esc);
  vectab(run_);
  EXPECT_TRUE(term_.showed("suma01"));
  // 555.00 in place of 100.00 shows that the print lines are made from the vectors after the grid
  // is closed, not before.
  EXPECT_EQ(lines().back(), "00000100||0||01=555.00");
}

}  // namespace
}  // namespace kempa::output::test
