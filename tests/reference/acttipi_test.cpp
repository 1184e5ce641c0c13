// The frame proven on the indicator-type maintainer (the short shape, the plain add, the modify
// and delete on the table held alone, search, previous and next).
#include <gtest/gtest.h>

#include "fixture.h"
#include "reference/reference.h"

namespace kempa::reference::test {
namespace {

// Queues whole key scripts for acttipi, runs it once per script and reads the outcome from the
// nomtipi rows, the file's bytes or the screens shown. The table starts with 01, 02 and 05; the
// gap after 02 serves the lookups of codes that do not exist and the moves from one code to the
// next. Tests that must change nothing compare bytes, which is stricter than equal rows.
class Acttipi : public Maintainers {
 protected:
  void SetUp() override { make("nomtipi", {{"01", "Capitol"}, {"02", "Subcapitol"}, {"05", "Titlu"}}); }
};

TEST_F(Acttipi, AddsATypeAndRefusesADuplicate) {
  term_.press(key::ch('a')).line("07").line("Alineat");
  term_.press(key::ch('a')).line("05");
  term_.press(key::Enter);  // "dublura 05"
  term_.press(key::ch('I'));
  acttipi(run_);
  EXPECT_TRUE(term_.showed("dublura 05"));
  EXPECT_EQ(rows("nomtipi"), (std::vector<std::string>{"01|Capitol", "02|Subcapitol", "05|Titlu", "07|Alineat"}));
}

TEST_F(Acttipi, OneDigitIsStoredWithABlankAfterIt) {
  term_.press(key::ch('a')).line("3").line("Trei");
  // Codes are compared as stored, blank included, so 03 does not find the 3 added just before; the
  // miss gives its message without a beep.
  term_.press(key::ch('c')).line("03").press(key::Enter);  // COD INEXISTENT 03
  term_.press(key::ch('I'));
  acttipi(run_);
  EXPECT_EQ(rows("nomtipi").back(), "3|Trei");
  EXPECT_TRUE(term_.showed("COD INEXISTENT 03"));
  EXPECT_EQ(term_.beeps(), 0);
}

TEST_F(Acttipi, EscAtTheKeyChangesNothing) {
  std::string before = bytes("nomtipi");
  term_.press(key::ch('a')).press(key::Esc);
  term_.press(key::ch('m')).press(key::Esc);
  term_.press(key::ch('t')).press(key::Esc);
  term_.press(key::ch('c')).press(key::Esc);
  term_.press(key::ch('I'));
  acttipi(run_);
  EXPECT_EQ(bytes("nomtipi"), before);
}

TEST_F(Acttipi, EscAtTheNameStillStoresTheCode) {
  // Esc at the code gives the add up, but once the code is entered it just leaves the name empty.
  term_.press(key::ch('a')).line("09").press(key::Esc);
  term_.press(key::ch('I'));
  acttipi(run_);
  EXPECT_EQ(rows("nomtipi").back(), "09|");
}

TEST_F(Acttipi, ModifiesTheNameOfAnExistingCode) {
  term_.press(key::ch('m')).line("02").line("Sub-capitol");
  term_.press(key::ch('m')).line("04").press(key::Enter);  // cod inexistent 04
  term_.press(key::ch('I'));
  acttipi(run_);
  EXPECT_TRUE(term_.showed("cod inexistent 04"));
  EXPECT_EQ(rows("nomtipi"), (std::vector<std::string>{"01|Capitol", "02|Sub-capitol", "05|Titlu"}));
}

TEST_F(Acttipi, DeleteAnsweredNLeavesTheFileAsItWas) {
  std::string before = bytes("nomtipi");
  // The x answers neither d nor n and is passed over; the question waits for one of the two.
  term_.press(key::ch('t')).line("02").press(key::ch('x')).press(key::ch('n'));
  term_.press(key::ch('t')).line("04").press(key::Enter);  // COD INEXISTENT 04
  term_.press(key::ch('I'));
  acttipi(run_);
  EXPECT_TRUE(term_.showed("STERGERE d,n"));
  EXPECT_TRUE(term_.showed("COD INEXISTENT 04"));
  EXPECT_EQ(bytes("nomtipi"), before);
}

TEST_F(Acttipi, DeleteAnsweredDPurgesAtOnce) {
  term_.press(key::ch('t')).line("02").press(key::ch('d'));
  term_.press(key::ch('I'));
  acttipi(run_);
  EXPECT_EQ(rows("nomtipi"), (std::vector<std::string>{"01|Capitol", "05|Titlu"}));
}

// The pointer rules of the frame on the table itself: what each step shows.
TEST_F(Acttipi, SearchPreviousAndNextMoveByWholeCodes) {
  struct Case {
    const char* name;
    std::vector<screen::Key> keys;  // after the maintainer has started
    const char* shown;              // the code and name on the entry screen at the end
  };
  auto search = [](const char* code) {
    return std::vector<screen::Key>{key::ch('c'), key::ch(code[0]), key::ch(code[1]), key::Enter};
  };
  auto cat = [](std::vector<screen::Key> a, std::vector<screen::Key> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<screen::Key> n = {key::ch('u')}, p = {key::ch('p')};
  // After a search the first next stays on the code found and the second moves on: from 02, one u
  // shows 02 and two show 05. Previous moves at once, so 05 goes to 02 with a single p. At either
  // end the code on screen stays.
  const Case cases[] = {
      {"next from the start shows the first code", n, "01"},
      {"the first next after a search shows it again", cat(search("02"), n), "02"},
      {"a second next shows the following code", cat(cat(search("02"), n), n), "05"},
      {"previous after a search", cat(search("05"), p), "02"},
      {"previous at the first code shows nothing new", cat(search("01"), p), "01"},
      {"next past the last code shows nothing new", cat(cat(search("05"), n), n), "05"},
  };
  for (const Case& c : cases) {
    screen::ScriptedTerminal fresh(clock_);
    run_.terminal = &fresh;
    for (auto k : c.keys) fresh.press(k);
    fresh.press(key::ch('I'));
    acttipi(run_);
    std::string last = fresh.history().back();
    EXPECT_NE(last.find(std::string("Cod tip indicator : ") + c.shown), std::string::npos) << c.name << "\n" << last;
  }
  // The loop's own terminals are destroyed at the end of each turn, so run_ must not keep pointing
  // at the last one.
  run_.terminal = &term_;
}

}  // namespace
}  // namespace kempa::reference::test
