#include "shell/menus.h"

#include <gtest/gtest.h>

#include <map>

namespace kempa::shell {
namespace {

// Which bars of `bars` the run may choose, as their hot letters ("." for a bar it may not).
std::string openBars(const std::vector<Bar>& bars, const kempa::Run& run) {
  std::string s;
  for (auto& b : bars)
    if (b.kind != Bar::Kind::separator) s += b.open(run) ? b.hot : '.';
  return s;
}

TEST(Menus, MainMenuBarsByRole) {
  // Hot letters in menu order: A B C E F G H J K P M O O N T U V W s
  std::map<Role, std::string> expected = {
      {Role::administrator, "ABCEFGHJKPMOONTUVWs"},
      {Role::statements_office, "AB.EFG..K.MOON....s"},
      {Role::financial_execution_office, "AB.EFG..K.MOON....s"},
      {Role::general_user, "AB.EFG..K.MOON....s"},
      {Role::operator_1, "AB.EFG..K.MOON....s"},
      {Role::operator_2, "AB.EFG..K.MOON....s"},
      {Role::operator_3, "AB.EFG..K.MOON....s"},
      {Role::operator_4, "AB.EFG..K.MOON....s"},
      {Role::restricted_operator, "AB...G..K.MOON....s"},
  };
  for (auto& [role, bars] : expected) {
    kempa::Run run;
    run.parol = role;
    EXPECT_EQ(openBars(kempBars(), run), bars) << roleKey(role);
    run.bifa = 1;  // bar P opens to every role
    std::string withP = bars;
    withP[9] = 'P';
    EXPECT_EQ(openBars(kempBars(), run), withP) << roleKey(role);
  }
}

TEST(Menus, SeparatorsAndTheLastCalculationBarAreNeverOpen) {
  kempa::Run run;
  run.parol = Role::administrator;
  run.retea = "d";
  int separators = 0;
  for (auto& b : kempBars())
    if (b.kind == Bar::Kind::separator) {
      ++separators;
      EXPECT_FALSE(b.open(run));
      EXPECT_EQ(b.prompt, std::string(56, '='));
    }
  EXPECT_EQ(separators, 4);
  EXPECT_EQ(openBars(popculBars(), run), "ABCCD.I");
  run.retea = "n";
  EXPECT_EQ(openBars(popculBars(), run), "AB....I");
  run.retea = "D";
  EXPECT_EQ(openBars(popculBars(), run), "ABCCD.I");
}

TEST(Menus, TitlesAndBarTexts) {
  kempa::Run run;
  run.retea = "N";
  EXPECT_EQ(kempTitle(run), "-------KEMPA mono--------");
  run.retea = "d";
  EXPECT_EQ(kempTitle(run), "-------KEMPA retea------");
  auto bars = kempBars();
  EXPECT_EQ(barText(bars.front()), "-A. nomenclatoare");
  EXPECT_EQ(bars.back().kind, Bar::Kind::exit);
  EXPECT_EQ(barText(bars.back()).substr(barText(bars.back()).find_first_not_of(' ')), "Iesire");
  EXPECT_EQ(popnomBars().size(), 9u);
}

}  // namespace
}  // namespace kempa::shell
