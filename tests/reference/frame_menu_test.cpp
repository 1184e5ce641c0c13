// The three menu shapes and who may choose their bars.
#include "reference/frame_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace kempa::reference {
namespace {

std::string lines(const std::vector<MenuItem>& m) {
  std::string s;
  for (const auto& i : m) {
    s += i.text;
    if (i.kind == MenuItem::Kind::bar) s += std::string("(") + i.hot + ")";
    s += "|";
  }
  return s;
}

TEST(FrameMenu, Shapes) {
  EXPECT_EQ(lines(shortMenu()),
            " ACTUALIZARE|--------------------|-adaugare(a)|-modificare(m)|-stergere(t)| AFISARE|"
            "-cautare(c)|-precedentul(p)|-urmatorul(u)|-Integral(n)| Iesire(I)|");
  EXPECT_EQ(lines(shortMenu(false)),
            " ACTUALIZARE|--------------------|-adaugare(a)|-modificare(m)|-stergere(t)| AFISARE|"
            "-Integral(n)| Iesire(I)|");
  EXPECT_EQ(lines(formMenu(true)),
            "ACTUALIZARE|--------------------|-adaugare(a)|-modificare(m)|-stergere(t)|-afisare(f)|"
            " Iesire(I)|");
  EXPECT_EQ(lines(fullMenu(true)),
            "ACTUALIZARE|--------------------|-adaugare(a)|-modificare(m)|-stergere(g)|AFISARE|"
            "-cautare(c)|-precedentul(p)|-urmatorul(u)| -Grup| -text scurt(r)| -text lung(l)|"
            " -Integral| -text scurt(x)| -text lung(e)|-LISTARE-(S)| Iesire(I)|");
}

// Which bars each role may choose, for the maintainers that keep edits to the administrator
// (forms, columns) and those that leave every bar open (sources, types).
TEST(FrameMenu, RoleRules) {
  struct Case {
    Role role;
    bool formEdits;    // add, modify, delete of the form maintainer
    bool sourceEdits;  // the same of the source maintainer
  };
  const Case cases[] = {
      {Role::administrator, true, true},        {Role::statements_office, false, true},
      {Role::financial_execution_office, false, true}, {Role::general_user, false, true},
      {Role::operator_1, false, true},          {Role::operator_2, false, true},
      {Role::operator_3, false, true},          {Role::operator_4, false, true},
      {Role::restricted_operator, false, true},
  };
  for (const Case& c : cases) {
    kempa::Run run;
    run.parol = c.role;
    for (const auto& i : formMenu(true)) {
      bool edit = i.step == step::kAdd || i.step == step::kModify || i.step == step::kDelete;
      bool expected = i.kind == MenuItem::Kind::bar && (!edit || c.formEdits);
      EXPECT_EQ(choosable(i, run), expected) << roleKey(c.role) << " " << i.text;
    }
    for (const auto& i : shortMenu()) {
      bool expected = i.kind == MenuItem::Kind::bar && c.sourceEdits;
      EXPECT_EQ(choosable(i, run), expected) << roleKey(c.role) << " " << i.text;
    }
  }
}

}  // namespace
}  // namespace kempa::reference
