// The funding-source maintainer: the twin of the type maintainer with a name of two lines.
#include <gtest/gtest.h>

#include "fixture.h"
#include "reference/reference.h"

namespace kempa::reference::test {
namespace {

// Drives actsursa by queued keys over a nomsurse of two sources and compares the rows left in it;
// the last test removes the table first, so that the error path is met instead.
class Actsursa : public Maintainers {
 protected:
  void SetUp() override { make("nomsurse", {{"01", "Buget de stat"}, {"02", "Buget local"}}); }
};

TEST_F(Actsursa, TheNameIsTypedInTwoLinesOfFifty) {
  term_.press(key::ch('a')).line("07").line("Bugetul creditelor").line("externe");
  term_.press(key::ch('m')).line("07").press(key::Enter).press(key::Home).line("EXTERNE");
  term_.press(key::ch('c')).line("07");
  term_.press(key::ch('I'));
  actsursa(run_);
  // The first line is padded to its full 50 before the second is joined: "Bugetul creditelor" has
  // 18 characters, so 32 blanks follow. The modify changed just the second part.
  EXPECT_EQ(rows("nomsurse").back(), "07|Bugetul creditelor" + std::string(32, ' ') + "EXTERNE");
  EXPECT_TRUE(term_.history().back().find("EXTERNE") != std::string::npos);
}

TEST_F(Actsursa, EveryRoleKeepsTheSources) {
  run_.parol = Role::restricted_operator;
  term_.press(key::ch('a')).line("03").line("Asigurari").press(key::Enter);
  term_.press(key::ch('t')).line("01").press(key::ch('d'));
  term_.press(key::ch('I'));
  actsursa(run_);
  EXPECT_EQ(rows("nomsurse"), (std::vector<std::string>{"02|Buget local", "03|Asigurari"}));
}

TEST_F(Actsursa, AMissingTableReturnsToTheSubmenuAfterTheErrorWindow) {
  std::filesystem::remove(file("nomsurse"));
  term_.press(key::Enter);
  actsursa(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(run_.varer, 1);
  // Nothing pending shows that the one Enter was spent on the error window.
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::reference::test
