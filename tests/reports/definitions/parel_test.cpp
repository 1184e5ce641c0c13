// The run codec of `parel`: where a run ends, adding behind it, writing it whole.
#include "reports/definitions/parel.h"

#include <gtest/gtest.h>

#include "platform/base/text.h"

namespace kempa::definitions {
namespace {

std::string groups(int n) {
  std::string s;
  for (int k = 1; k <= n; ++k) s += "05" + std::string(k < 10 ? "0" : "") + std::to_string(k) + "03";
  return s;
}

TEST(Parel, ARunEndsAtTheFirstBlankOrAtTheEndOfTheField) {
  struct Case {
    std::string parel;
    size_t groups;
  } cases[] = {
      {groups(20), 20},                       // no blank at all
      {"", 0},                                // blank field
      {"050103070203 90303", 2},              // the third group begins with a blank
      {"0501030702 3090303", 2},              // a blank inside the second group: it still counts
      {"0501  070203", 1},                    // a blank line ends the run after its group
      {groups(3) + std::string(10, ' ') + "070203", 3},  // nothing is read behind the blank
  };
  for (const auto& c : cases) EXPECT_EQ(readRun(c.parel).size(), c.groups) << c.parel;
  EXPECT_EQ(readRun("0501  ")[0], (Group{"05", "01", "  "}));
  EXPECT_EQ(readRun(groups(20))[19], (Group{"05", "20", "03"}));
}

TEST(Parel, AddingWritesTheWholeRunFromTheFirstCharacter) {
  auto once = addGroup("", {"05", "01", "03"});
  ASSERT_TRUE(once);
  EXPECT_EQ(once->size(), 120u);
  EXPECT_EQ(rtrim(*once), "050103");
  // The same group typed twice is held twice.
  auto twice = addGroup(*once, {"05", "01", "03"});
  ASSERT_TRUE(twice);
  EXPECT_EQ(rtrim(*twice), "050103050103");
  // Characters behind the end of the run are overwritten, not kept.
  EXPECT_EQ(rtrim(*addGroup("050103 junk", {"07", "02", "03"})), "050103070203");
}

TEST(Parel, ARowOfTwentyGroupsTakesNoMore) {
  EXPECT_FALSE(addGroup(groups(20), {"01", "01", "01"}));
  auto last = addGroup(groups(19), {"09", "20", "03"});
  ASSERT_TRUE(last);
  EXPECT_EQ(readRun(*last).size(), 20u);
  EXPECT_EQ(writeRun(readRun(*last)), *last);
}

}  // namespace
}  // namespace kempa::definitions
