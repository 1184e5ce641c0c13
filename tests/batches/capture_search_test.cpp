// The search of a specified indicator by `k1` and the rule that derives its form.
#include <gtest/gtest.h>

#include "capture_fixture.h"

namespace kempa::batches::test {
namespace {

// The third argument is the form in hand, here 40 so that it cannot be mistaken for a derived one;
// type 30 returns it. Chapter 07 leads to form 20, chapters 50 and 51 to form 21, and a type 25
// code starts with its form: 20001 gives 20.
TEST(CaptureRules, TheSearchedFormFollowsTypeAndCode) {
  struct Case {
    const char* type;
    const char* code;
    const char* form;
  } cases[] = {{"01", "5001", "21"}, {"01", "0702", "20"}, {"14", "5102200103", "21"},
               {"25", "20001", "20"}, {"26", "510221001", "21"}, {"30", "0702", "40"}};
  for (const Case& c : cases) EXPECT_EQ(searchForm(c.type, c.code, "40"), c.form) << c.type << "/" << c.code;
}

class Search : public Capturing {
 protected:
  // No pending table is made here, so the marks read after a run come from the capture.
  void SetUp() override {
    makeTables();
    makeFixtureBatch();
  }
};

TEST_F(Search, ATypedChapterFindsItsRowInTheDerivedForm) {
  // From A's first row of form 20: Home, type 01, code 5102: form 21's chapter row.
  chooseBatch().bar(0);
  // Home starts the search from the row in hand, and Enter takes type 01, the first in the list.
  term_.press(key::Home).press(key::Enter).line("5102");
  term_.press(key::Enter).press(key::Esc);  // 5102 opened and left
  term_.press(key::Esc);
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(octv(kUnitA, "21", "01", "5102"), "1");
  // The row the walk started from was passed without being opened, so it stays unmarked.
  EXPECT_EQ(octv(kUnitA, "20", "01", "0702"), "0");
  EXPECT_EQ(marks(kUnitA, "21"), "7");
  EXPECT_TRUE(term_.showed("Formular:21"));
}

// 5001 is a known indicator without a row in the batch. The ninth Down reaches type 30, the tenth
// in the list; 0702 does exist in form 20, but as type 01, and the search takes the type into
// account. Esc at the list leaves both type and code blank in the message.
TEST_F(Search, NotFoundOrNoTypeTellsAndEndsTheWalk) {
  struct Case {
    const char* what;
    std::function<void(screen::ScriptedTerminal&)> keys;
    const char* shown;
  } cases[] = {
      {"a chapter not in the batch", [](screen::ScriptedTerminal& t) { t.press(key::Enter).line("5001"); },
       "Indicatorul:01/5001 nu este in lot,"},
      {"Esc at the type list", [](screen::ScriptedTerminal& t) { t.press(key::Esc); }, "Indicatorul:  / nu este in lot,"},
      {"a type 30 code in the form in hand", [](screen::ScriptedTerminal& t) { t.press(key::Down, 9).press(key::Enter).line("0702"); },
       "Indicatorul:30/0702 nu este in lot,"},
  };
  // The cases can share one batch because none of them opens a row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chooseBatch().bar(0);
    term_.press(key::Home);
    c.keys(term_);
    term_.press(key::Enter);  // the message
    leave();
    run();
    EXPECT_EQ(term_.pending(), 0u);
    EXPECT_TRUE(term_.showed(c.shown));
    EXPECT_TRUE(term_.showed("executati optiunea NOU TIT/INDIC  si reluati"));
  }
}

TEST_F(Search, TheCodeTakesDigitsOnlyAndCannotBeBlank) {
  chooseBatch().bar(0);
  term_.press(key::Home).press(key::Enter);
  term_.type("ab").press(key::Enter);  // letters are not taken: a blank code
  term_.press(key::Enter);             // its message
  // After the message the code is asked for again, so the same search goes on to form 21.
  term_.line("5102");
  term_.press(key::Esc);
  leave();
  run();
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed("Codul indicatorului nu poate fi gol"));
  EXPECT_TRUE(term_.showed("Formular:21"));
}

}  // namespace
}  // namespace kempa::batches::test
