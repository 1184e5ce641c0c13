// The bars of "CENTRALIZARI" and of its reduced copy that each role may choose, by work mode and
// `rascen`, and the values set on entry.
#include <gtest/gtest.h>

#include "centralisation/centralisation.h"
#include "centralisation/menu.h"
#include "common/registry.h"
#include "fixture.h"

namespace kempa::centralisation::test {
namespace {

// The prompts' leading codes of the bars open to the run ("A", "D1", ...).
std::string openBars(const kempa::Run& run, const std::vector<CenBar>& bars) {
  // Bars that start nothing are left out even when open. The code is the prompt up to its first
  // dot: "D3.Centralizare ..." gives "D3".
  std::string out;
  for (const CenBar& b : bars) {
    if (!b.open(run) || b.starts.empty()) continue;
    if (!out.empty()) out += " ";
    out += b.prompt.substr(0, b.prompt.find('.'));
  }
  return out;
}

class Menu : public Centralisation {};

TEST_F(Menu, BarsOpenByRoleModeAndRascen) {
  struct Case {
    Role role;
    const char* retea;
    const char* rascen;  // nullptr: as set on entry
    const char* centrds;
    const char* centrS;
  };
  // In mode n neither B, C nor D1 to D3 is open to anyone here. D also depends on rascen:
  // general_user in mode d has it with blanks but loses it with NU, and DA gives
  // restricted_operator D alone, while operator_1 stays without it.
  const Case cases[] = {
      {Role::operator_1, "d", nullptr, "A B C D1 D2 D3", "A B"},
      {Role::operator_1, "d", "DA", "A B C D1 D2 D3", "A B"},
      {Role::administrator, "n", nullptr, "A D", "A D"},
      {Role::administrator, "d", nullptr, "A B C D D1 D2 D3", "A B D"},
      {Role::statements_office, "n", nullptr, "A D", "A D"},
      {Role::general_user, "n", nullptr, "A", "A"},
      {Role::general_user, "d", "  ", "A B C D D1 D2 D3", "A B D"},
      {Role::general_user, "d", "NU", "A B C D1 D2 D3", "A B"},
      {Role::restricted_operator, "d", nullptr, "", ""},
      {Role::restricted_operator, "d", "DA", "D", "D"},
  };
  for (const Case& c : cases) {
    run_.parol = c.role;
    run_.retea = c.retea;
    enterMenu(run_);
    // Set after enterMenu, which writes its own value by role and would overwrite an earlier one.
    if (c.rascen) run_.rascen = c.rascen;
    EXPECT_EQ(openBars(run_, centrdsBars()), c.centrds) << roleKey(c.role) << " " << c.retea;
    EXPECT_EQ(openBars(run_, centrSBars()), c.centrS) << roleKey(c.role) << " " << c.retea;
  }
}

// bifa is 1 only when both flags are: 1 and 0 give 0. bifa1 keeps its 1 for the second entry,
// where bifa2 joins it.
TEST_F(Menu, EntrySetsRascenByRoleAndBifaFromBothFlags) {
  run_.parol = Role::financial_execution_office;
  run_.bifa1 = 1;
  run_.bifa2 = 0;
  enterMenu(run_);
  EXPECT_EQ(run_.rascen, "DA");
  EXPECT_EQ(run_.bifa, 0);
  run_.parol = Role::operator_3;
  run_.bifa2 = 1;
  enterMenu(run_);
  EXPECT_EQ(run_.rascen, "NU");
  EXPECT_EQ(run_.bifa, 1);
}

TEST_F(Menu, BarsRunTheirModulesUntilIesire) {
  Registry r;
  std::vector<std::string> ran;
  for (const char* m : {"precends", "fuziune", "congen", "cends"})
    r.add(m, [&ran, m](kempa::Run&) { ran.push_back(m); });
  run_.modules = &r;
  run_.retea = "d";
  run_.parol = Role::administrator;
  term_.type("A").type("B").type("C").type("D").press(key::Enter).type("E").type("I");
  centrds(run_);
  EXPECT_EQ(ran, (std::vector<std::string>{"precends", "fuziune", "congen", "cends"}));
  EXPECT_TRUE(term_.showed("CENTRALIZARI"));
  EXPECT_TRUE(term_.showed("D3.Centralizare -MAPN,MAI,SRI(activ.proprie+pensii)"));
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::centralisation::test
