// The number of values: the typed number on every row of the form and no other, the refused
// number, and a form without rows that changes nothing but still gets the notice.
#include <gtest/gtest.h>

#include "utilities.h"

namespace kempa::maintenance::test {
namespace {

class Lotnrvds : public Utilities {
 protected:
  void SetUp() override {
    makeBatch("0302", {row("21", "01", "5100", "", "9"), row("20", "01", "0001", "", "9"), row("21", "02", "510001", "", "9")});
  }
};

TEST_F(Lotnrvds, TheFormsRowsTakeTheNumberAndSixteenIsRefused) {
  term_.press(key::Enter).line("21").line("16").press(key::Enter).press(key::Backspace, 2).line("12").press(key::Enter);
  run(lotnrvds);
  EXPECT_EQ(column("0302", 7), (std::vector<std::string>{"12", "9", "12"}));
  EXPECT_TRUE(term_.showed("Numarul de coloane este de la 1 la 15")) << seen();
  EXPECT_TRUE(term_.showed("S-a refacut numarul de coloane in lot"));
}

TEST_F(Lotnrvds, AFormWithoutRowsChangesNothingButShowsTheNotice) {
  const std::string before = kempa::test::readFile(batchFile("0302"));
  term_.press(key::Enter).line("99").line("12").press(key::Enter);
  run(lotnrvds);
  EXPECT_EQ(kempa::test::readFile(batchFile("0302")), before);
  EXPECT_TRUE(term_.showed("S-a refacut numarul de coloane in lot"));
}

TEST_F(Lotnrvds, EscAtAPromptOrTheListChangesNothing) {
  const std::string before = kempa::test::readFile(batchFile("0302"));
  term_.press(key::Enter).line("21").press(key::Esc);
  run(lotnrvds);
  term_.press(key::Esc);
  run(lotnrvds);
  EXPECT_EQ(kempa::test::readFile(batchFile("0302")), before);
  EXPECT_FALSE(term_.showed("S-a refacut numarul de coloane in lot"));
}

}  // namespace
}  // namespace kempa::maintenance::test
