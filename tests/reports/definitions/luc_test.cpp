// The work maintenance through the scripted terminal.
#include <gtest/gtest.h>

#include "fixture.h"
#include "reports/definitions/definitions.h"

namespace kempa::definitions::test {
namespace {

// Runs luc(run_) on queued keys and compares the rows it leaves in lucrare, each a work code, a
// name and a situation. SetUp defines the situations in pasdef against which typed codes are
// checked, and a test that needs existing works makes lucrare first. Codes are entered in two
// places, the add prompts and the modify grid, and both must refuse undefined and repeated
// situations. Rows are compared in record order.
class Luc : public Definitions {
 protected:
  void SetUp() override {
    std::vector<install::Row> sits;
    // 7777 is left out on purpose: the first test needs a well-formed code that is not defined.
    for (const char* c : {"0001", "0002", "0003", "0012", "0013", "0014", "0015"}) sits.push_back({c, "001", "001", "S"});
    make("pasdef", sits);
  }
};

TEST_F(Luc, ASituationThatIsNotDefinedIsRefused) {
  make("lucrare", {{"05", "L", "0012"}});
  term_.press(key::ch('a')).line("06").line("Sase");
  // The extra Enter answers the message; the prompt then takes 0013, so one refusal does not end
  // the adding.
  term_.line("7777").press(key::Enter);  // Situatie nedefinita 7777
  term_.line("0013").press(key::Esc);
  term_.press(key::ch('m')).line("05");
  term_.press(key::Right, 2).type("7777").press(key::Enter).press(key::Enter);  // refused in the grid
  // The first Esc puts the stored code back in the cell and the second leaves the grid; n then
  // declines the new name.
  term_.press(key::Esc).press(key::Esc);
  term_.press(key::ch('n'));
  term_.press(key::ch('I'));
  luc(run_);
  EXPECT_TRUE(term_.showed("Situatie nedefinita 7777"));
  EXPECT_EQ(rows("lucrare"), (std::vector<std::string>{"05|L|0012", "06|Sase|0013"}));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Luc, AddsSituationsOnceAndKeepsTwoNamesUntilTheNameStep) {
  term_.press(key::ch('a')).line("05").line("Lucrarea cinci");
  term_.line("0012").line("0013").line("0012").press(key::Enter);  // dublura 05 0012
  term_.press(key::Esc);
  // The name is asked again for a work that exists, and it goes to the new row alone. Work 05 thus
  // holds two names until the name step of modifying evens them out.
  term_.press(key::ch('a')).line("05").line("Alt nume").line("0014").press(key::Esc);
  term_.press(key::ch('I'));
  luc(run_);
  EXPECT_TRUE(term_.showed("dublura 05 0012"));
  EXPECT_EQ(rows("lucrare"), (std::vector<std::string>{"05|Lucrarea cinci|0012", "05|Lucrarea cinci|0013",
                                                       "05|Alt nume|0014"}));
}

TEST_F(Luc, ModifyingPurgesTheRowsMarkedWithCtrlTAndSetsOneName) {
  // 0012 is the third record but the first line of the grid, so marking the top line must remove
  // that record and not 0013.
  make("lucrare", {{"05", "Lucrarea cinci", "0013"}, {"05", "Alt nume", "0014"}, {"05", "Lucrarea cinci", "0012"},
                   {"06", "Alta", "0012"}});
  term_.press(key::ch('m')).line("05");
  term_.press(key::ctrl('t')).press(key::Esc);  // marks 0012, the first in situation order
  // Del clears the old name before the new one is typed. The name reaches the remaining rows of
  // 05, while 06 keeps its own name and its 0012.
  term_.press(key::ch('d')).press(key::Del, 30).line("Nou");
  term_.press(key::ch('I'));
  luc(run_);
  EXPECT_TRUE(term_.showed(" Stergere CTRL+T"));
  EXPECT_EQ(rows("lucrare"), (std::vector<std::string>{"05|Nou|0013", "05|Nou|0014", "06|Alta|0012"}));
}

TEST_F(Luc, TheGridRefusesACodeOfTheWorkAndOneThatIsNotFourDigits) {
  make("lucrare", {{"05", "L", "0012"}, {"05", "L", "0013"}});
  term_.press(key::ch('m')).line("05");
  term_.press(key::Right, 2).type("0013").press(key::Enter).press(key::Enter);  // dublura
  term_.press(key::Esc);                                                        // the stored value
  term_.type("12a4").press(key::Enter).press(key::Enter).press(key::Esc);        // not four digits
  // The cursor stays in the situation column, so Down is enough to reach the row of 0013, which
  // becomes 0015.
  term_.press(key::Down).type("0015").press(key::Enter).press(key::Esc);
  term_.press(key::ch('n'));
  term_.press(key::ch('I'));
  luc(run_);
  EXPECT_TRUE(term_.showed("dublura 05 0013"));
  EXPECT_TRUE(term_.showed("Eroare cod 12a4"));
  EXPECT_EQ(rows("lucrare"), (std::vector<std::string>{"05|L|0012", "05|L|0015"}));
}

TEST_F(Luc, DeletesAWorkOnlyAfterD) {
  // The rows of 01 are separated by 02, and both must go once d is given.
  make("lucrare", {{"01", "Unu", "0001"}, {"02", "Doi", "0002"}, {"01", "Unu", "0003"}});
  term_.press(key::ch('s')).line("01").press(key::Esc).press(key::ch('n'));
  term_.press(key::ch('s')).line("03").press(key::Enter);  // COD INEXISTENT 03
  term_.press(key::ch('s')).line("01").press(key::Esc).press(key::ch('d'));
  term_.press(key::ch('I'));
  luc(run_);
  EXPECT_TRUE(term_.showed("COD INEXISTENT 03"));
  EXPECT_EQ(rows("lucrare"), (std::vector<std::string>{"02|Doi|0002"}));
}

TEST_F(Luc, BadCodesAreRefused) {
  term_.press(key::ch('a')).line("a1").press(key::Enter);        // Eroare cod a1
  // Two Backspaces remove the refused a1 so that the field is blank when Enter is pressed.
  term_.press(key::Backspace, 2).press(key::Enter).press(key::Enter);  // blank: Eroare cod
  term_.line("5 ").line("Cinci");
  term_.line("123").press(key::Esc);                                // three digits: not taken
  term_.press(key::ch('l')).press(key::Esc);                        // Esc at the code: no message
  term_.press(key::ch('I'));
  luc(run_);
  EXPECT_TRUE(term_.showed("Eroare cod a1"));
  EXPECT_EQ(term_.beeps(), 2);
  // Work 5 got a name but no accepted situation, and a name alone stores no row.
  EXPECT_TRUE(rows("lucrare").empty());
}

TEST_F(Luc, ShowsOneWorkAndAllWorks) {
  make("lucrare", {{"01", "Unu", "0003"}, {"02", "Doi", "0002"}, {"01", "Unu", "0001"}});
  term_.press(key::ch('l')).line("01").press(key::Esc);
  term_.press(key::ch('n')).press(key::Esc);
  term_.press(key::ch('I'));
  // The keys are only queued so far, so these are the bytes before the module runs; listing must
  // not change them.
  std::string before = bytes("lucrare");
  luc(run_);
  EXPECT_TRUE(term_.showed("Doi"));
  EXPECT_EQ(bytes("lucrare"), before);
}

}  // namespace
}  // namespace kempa::definitions::test
