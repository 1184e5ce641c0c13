// The marking rule: which correlations of an indicator are marked, and where.
#include <gtest/gtest.h>

#include "correlations/intcor.h"
#include "platform/base/text.h"
#include "fixture.h"

namespace kempa::correlations::test {
namespace {

namespace tb = kempa::table;

class Marking : public Store {
 protected:
  void SetUp() override {
    auto cor = [](const std::string& form, const std::string& log, const std::string& tipbl) {
      return install::Row{"02", form, log, tipbl, "", "", "1", "0", "1", "", "v[1]=v[2]", "6"};
    };
    make("corel", {cor("21", "0003", "d"), cor("21", "0007", "n"), cor("21", "0009", "b"), cor("80", "0002", "n"),
                   cor("21", "0020", "n"), cor("21", "0030", "n"), cor("21", "0300", "n"), cor("03", "0004", "n")});
    auto term = [](const std::string& fd, const std::string& type, const std::string& code, const std::string& log) {
      return install::Row{fd, "21", type, code, "1", " 1", log};
    };
    make("dfixx",
         {term("21", "01", "5101", "0003"), term("21", "01", "5101", "0007"), term("21", "01", "5101", "0009"),
          term("21", "01", "5101", "0011"),  // its correlation no longer exists
          term("80", "01", "5101", "0002"), term("21", "20", "510101200101", "0020"),
          term("21", "51", "5101", "0030"), term("21", "01", "5101", "0300"), term("21", "01", "5201", "0007")},
         "dfi02");
    makePending("0102", {{"310000000001", "21", "1", marksAt({1})}});
  }

  // intcor for one batch row of unit 3 1 `codord`, the three tables opened shared.
  int mark(const std::string& codord, const std::string& type, const std::string& code) {
    tb::Table dfi = tb::Table::open(run_.shared("dfi02.dbf"));
    tb::Table corel = tb::Table::open(run_.shared("corel.dbf"));
    tb::Table pending = tb::Table::open(run_.shared("var0102.dbf"));
    return intcor(BatchRow{"3", "1", codord, "21", type, code}, "02", dfi, corel, pending);
  }
};

TEST_F(Marking, BlockedInTheEditorIsPassedOverAndTheWalkGoesOn) {
  EXPECT_EQ(mark("0000000001", "01", "5101"), 4);
  // 3 ("d") and the orphan 11 are not marked; 7 ("n") and 9 ("b") are, 300 in block 2, and
  // the group correlation in its own form's row.
  EXPECT_EQ(bits("var0102", "310000000001", "21", 1), marksAt({1, 7, 9}));
  EXPECT_EQ(bits("var0102", "310000000001", "21", 2), marksAt({46}));
  EXPECT_EQ(bits("var0102", "310000000001", "80", 1), marksAt({2}));
  EXPECT_EQ(rows("var0102"), (std::vector<std::string>{"310000000001|21|1|1     1 1", "310000000001|80|1| 1",
                                                      "310000000001|21|2|" + rtrim(marksAt({46}))}));
  // Marking again changes nothing.
  EXPECT_EQ(mark("0000000001", "01", "5101"), 0);
  EXPECT_EQ(rows("var0102").size(), 3u);
}

TEST_F(Marking, CodesMatchAsFarAsTheTermReaches) {
  // Two type-20 codes that differ in their last two characters share their term rows.
  EXPECT_EQ(mark("0000000002", "20", "51010120010101"), 1);
  EXPECT_EQ(mark("0000000003", "20", "51010120010199"), 1);
  EXPECT_EQ(bits("var0102", "310000000002", "21", 1), marksAt({20}));
  EXPECT_EQ(bits("var0102", "310000000003", "21", 1), marksAt({20}));
  // A part written with 4 characters marks its 6-character row.
  EXPECT_EQ(mark("0000000004", "51", "510101"), 1);
  EXPECT_EQ(bits("var0102", "310000000004", "21", 1), marksAt({30}));
  // Another type, a longer term or another form marks nothing.
  EXPECT_EQ(mark("0000000005", "02", "510101"), 0);
  EXPECT_EQ(mark("0000000005", "20", "510101"), 0);
  EXPECT_EQ(mark("0000000005", "01", "51"), 0);
}

TEST_F(Marking, UnderTheCallersLockAQueueIsMarkedOnce) {
  tb::Table dfi = tb::Table::open(run_.shared("dfi02.dbf"));
  tb::Table corel = tb::Table::open(run_.shared("corel.dbf"));
  tb::Table pending = tb::Table::open(run_.shared("var0102.dbf"));
  ASSERT_TRUE(dfi.lockTable());
  EXPECT_EQ(intcorLocked(BatchRow{"3", "1", "0000000006", "21", "01", "5101"}, "02", dfi, corel, pending), 4);
  EXPECT_EQ(intcorLocked(BatchRow{"3", "1", "0000000006", "21", "01", "5201"}, "02", dfi, corel, pending), 0);
  // The locking entry leaves the caller's lock in place.
  EXPECT_EQ(intcor(BatchRow{"3", "1", "0000000007", "21", "01", "5201"}, "02", dfi, corel, pending), 1);
  EXPECT_TRUE(dfi.tableLocked());
  dfi.unlock();
  pending.close();
  EXPECT_EQ(bits("var0102", "310000000006", "21", 1), marksAt({7, 9}));
  EXPECT_EQ(bits("var0102", "310000000007", "21", 1), marksAt({7}));
}

}  // namespace
}  // namespace kempa::correlations::test
