// The listing of the indicators: which rows each option takes, and the text written through the
// installed layout, compared with golden files.
#include "reference/lisind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "actindds_fixture.h"
#include "reference/actindds.h"

namespace kempa::reference::test {
namespace {

using O = LisindOption;

TEST(LisindRows, WhatEachOptionTakes) {
  struct Case { O option; const char* type; const char* code; const char* chosen; bool takes; };
  const Case cases[] = {
      {O::functional, "01", "5102", "", true},
      {O::functional, "03", "51020103", "", true},
      {O::functional, "04", "01", "", false},
      {O::economic, "04", "01", "", true},
      {O::economic, "07", "200103", "", true},
      {O::economic, "09", "510201", "", false},
      {O::forms, "25", "21001", "", true},
      {O::forms, "26", "510221001", "", true},
      {O::forms, "30", "1", "", false},
      {O::byType, "30", "1", "30", true},
      {O::byType, "30", "1", "", false},  // the choice left blank
      {O::byType, "05", "20", "30", false},
      {O::bySource, "01", "5102", "02", true},
      {O::bySource, "03", "51020103", "02", true},
      {O::bySource, "01", "5101", "02", false},
      {O::bySource, "14", "5102200103", "02", true},
      {O::bySource, "15", "51020120", "02", false},  // only types 01-03, 09-14 and 50
      {O::bySource, "50", "5002", "02", true},       // source at characters 3-4
      {O::bySource, "50", "000201", "02", true},     // or at 5-6 of a total
      {O::bySource, "50", "000201", "01", true},
      {O::bySource, "50", "000201", "03", false},
      {O::bySource, "26", "510221001", "02", false},
      {O::none, "01", "5102", "", false},
      {O::everything, "26", "510221001", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lisindTakes(c.option, c.type, c.code, c.chosen), c.takes)
        << static_cast<int>(c.option) << " " << c.type << "/" << c.code << " " << c.chosen;
  }
  EXPECT_TRUE(lisindBySortKey(O::functional));
  EXPECT_TRUE(lisindBySortKey(O::economic));
  EXPECT_TRUE(lisindBySortKey(O::bySource));
  EXPECT_FALSE(lisindBySortKey(O::forms));
  EXPECT_FALSE(lisindBySortKey(O::byType));
  EXPECT_FALSE(lisindBySortKey(O::everything));
}

class Lisind : public Indicators {
 protected:
  void SetUp() override {
    installLayout("lisind");
    makeNomind({
        ind("05", "20", "21", "00", "01", "BUNURI SI SERVICII", {"TITLUL II", "BUNURI SI SERVICII"}),
        ind("02", "510201", "21", "02", "5102", "AUTORITATI EXECUTIVE"),
        ind("01", "5102", "21", "02", "", "AUTORITATI PUBLICE"),
        ind("10", "510220", "21", "02", "5102000001", "BUNURI SI SERVICII"),
        ind("04", "01", "21", "00", "", "CHELTUIELI CURENTE"),
        ind("26", "510221001", "21", "02", "", "RIND 001"),
    });
  }
  std::string listing() { return kempa::test::readFile(run_.local("lisind")); }
  std::string golden(const std::string& name) {
    return kempa::test::readFile(std::filesystem::path(KEMPA_SOURCE_DIR) / "tests/reference/golden" / name);
  }
};

TEST_F(Lisind, TheFunctionalClassificationInSortKeyOrder) {
  term_.press(key::ch('S')).type("1").pause(std::chrono::seconds(6)).press(key::ch('I'));
  actindds(run_);
  EXPECT_TRUE(term_.showed("<<<LISTARE NOMENCLATOR INDICATORI>>>"));
  EXPECT_TRUE(term_.showed("Se poate lista fisierul LISIND.PDF"));
  EXPECT_EQ(listing(), golden("lisind_functional.txt"));
}

TEST_F(Lisind, EscListsEveryRowInKeyOrder) {
  term_.press(key::ch('S')).press(key::Esc).pause(std::chrono::seconds(6)).press(key::ch('I'));
  actindds(run_);
  EXPECT_EQ(listing(), golden("lisind_all.txt"));
}

TEST_F(Lisind, TheNoticeStaysSixSeconds) {
  term_.press(key::ch('S')).type("3").pause(std::chrono::seconds(5)).press(key::ch('I')).press(key::ch('I'));
  actindds(run_);
  // The first "I" came while the notice was still up: it closed the notice, the second left.
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_NE(listing().find("510221001"), std::string::npos);
}

TEST_F(Lisind, TheEconomicClassificationIsShownFirstAndOption6WritesNothing) {
  term_.press(key::ch('S')).type("6");
  term_.press(key::ch('I'));
  actindds(run_);
  EXPECT_FALSE(std::filesystem::exists(run_.local("lisind")));

  screen::ScriptedTerminal again(clock_);
  run_.terminal = &again;
  again.press(key::ch('S')).type("2").press(key::Esc).pause(std::chrono::seconds(6)).press(key::ch('I'));
  actindds(run_);
  EXPECT_TRUE(again.showed("CHELTUIELI CURENTE"));
  const std::string text = listing();
  EXPECT_NE(text.find("04 01"), std::string::npos);
  EXPECT_NE(text.find("05 20"), std::string::npos);
  EXPECT_EQ(text.find("5102"), std::string::npos);
}

TEST_F(Lisind, BySourceAndByType) {
  term_.press(key::ch('S')).type("5").press(key::Down, at::s02).press(key::Enter).pause(std::chrono::seconds(6));
  term_.press(key::ch('I'));
  actindds(run_);
  std::string text = listing();
  EXPECT_NE(text.find("01 5102"), std::string::npos);
  EXPECT_NE(text.find("10 510220"), std::string::npos);
  EXPECT_EQ(text.find("26 510221001"), std::string::npos);

  screen::ScriptedTerminal again(clock_);
  run_.terminal = &again;
  // Every type of the type table is offered: 26 stands after 01 to 20 and 25.
  again.press(key::ch('S')).type("4").press(key::Down, 18).press(key::Enter).pause(std::chrono::seconds(6));
  again.press(key::ch('I'));
  actindds(run_);
  text = listing();
  EXPECT_NE(text.find("26 510221001"), std::string::npos);
  EXPECT_EQ(text.find("01 5102"), std::string::npos);
}

}  // namespace
}  // namespace kempa::reference::test
