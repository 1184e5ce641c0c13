// The output menu through the scripted terminal: the bars each role may choose, the chains a
// test registry records, the "lis3" files, the title and hint, the help pages.
#include <gtest/gtest.h>

#include <map>

#include "common/registry.h"
#include "fixture.h"
#include "reports/output/output.h"
#include "testkit/testkit.h"

namespace kempa::output::test {
namespace {

using Names = std::vector<std::string>;

const char* kTitle = "--------Editari situatii de iesire-------";
const char* kHint = "F1=Explicatii suplimentare MODEL";

// The bar's code as its prompt shows it ("A", "G1", "Iesire").
std::string code(const EdtBar& b) {
  std::string p = b.prompt.substr(1);
  return p.substr(0, p.find('.'));
}

class Edt : public Output {
 protected:
  // A registry in which every module of every chain records its name.
  void recordAll() {
    for (const EdtBar& b : edtBars())
      for (const std::string& m : b.chain)
        registry_.add(m, [this, m](kempa::Run&) {
          ran_.push_back(m);
          titleSeen_.push_back(term_.shows(kTitle) && term_.shows(kHint));
        });
    run_.modules = &registry_;
  }
  void leave() { term_.press(key::End).press(key::Enter); }

  Registry registry_;
  Names ran_;
  std::vector<bool> titleSeen_;
};

TEST_F(Edt, BarsOpenByRole) {
  struct Case {
    Role role;
    const char* refused;  // model bars the role sees and cannot choose
  };
  const char* offices = "G Z";
  const Case cases[] = {
      {Role::administrator, "Z"},
      {Role::statements_office, offices},
      {Role::financial_execution_office, "D L M N O Z"},
      {Role::general_user, "D G L M N O Z"},
      {Role::restricted_operator, "D G L M N O Z"},
  };
  for (const Case& c : cases) {
    run_.parol = c.role;
    std::string refused;
    for (const EdtBar& b : edtBars()) {
      if (b.kind == EdtBar::Kind::heading) {
        EXPECT_FALSE(b.open(run_)) << b.prompt;
        continue;
      }
      if (!b.open(run_)) refused += (refused.empty() ? "" : " ") + code(b);
    }
    EXPECT_EQ(refused, c.refused) << roleKey(c.role);
  }
}

TEST_F(Edt, AGeneralUserReachesG1AndG2ButNeitherDNorG) {
  recordAll();
  run_.parol = Role::general_user;
  // "D" chooses nothing; "G" moves between G1 and G2, the two bars open to the role.
  term_.type("D").type("G").press(key::Enter).type("G").press(key::Enter);
  leave();
  edt(run_);
  EXPECT_EQ(ran_, (Names{"sel", "vecobt25", "edtsit", "xls_form4049", "sel_bnr", "vecobt25_bnr", "edtsit_xlsbnr"}));
}

TEST_F(Edt, EveryBarRunsItsChainInOrder) {
  // The chains of the models, as the output menu's table gives them.
  const std::map<std::string, Names> chains = {
      {"A", {"sel", "vecobt", "edtmac"}},
      {"B", {"sel", "vecintds", "edtint"}},
      {"C", {"sel", "vecoic25", "edtsit"}},
      {"D", {"sel", "veccnt25", "edtsit"}},
      {"E", {"sel", "vecobt25", "edtobt"}},
      {"F", {"sel", "vecobt25", "edtsit"}},
      {"G", {"vectrz", "edtobt"}},
      {"G1", {"sel", "vecobt25", "edtsit", "xls_form4049"}},
      {"G2", {"sel_bnr", "vecobt25_bnr", "edtsit_xlsbnr"}},
      {"H", {"sel", "vecspc", "edtsit"}},
      {"I", {"sel", "vecspl", "edtsit"}},
      {"I1", {"sel", "vecspl_tit", "edtsit_tit"}},
      {"J", {"sel", "vectab", "edtobt"}},
      {"K", {"sel", "vecspc", "edtsitxls"}},
      {"L", {"sel", "vecart", "edtsit"}},
      {"M", {"sel", "vectit", "edtobtit"}},
      {"N", {"extdep", "edtden"}},
      {"O", {"extdep", "depsel"}},
      {"P", {"sel", "vecobtds", "edtcomds", "cre_l13t", "cre_l11t"}},
      {"T", {"sel", "vecobtip", "edtcomds"}},
      {"W", {"sel", "vecfun", "edtobtds"}},
      {"Y", {"sel", "vecobtds", "edtcomds_tit_pensii"}},
      {"Z1", {"sel", "vecobtds", "edtcomds_f40", "editare40"}},
      {"Z2", {"sel", "vecspl_tit", "edtsit_tit_f40", "editare73"}},
  };
  recordAll();
  // Each bar is reached from the top by the arrows: the n-th bar that can be chosen.
  int reachable = 0;
  Names expected;
  for (const EdtBar& b : edtBars()) {
    if (b.kind != EdtBar::Kind::model || !b.open(run_)) continue;
    term_.press(key::Home).press(key::Down, reachable++).press(key::Enter);
    auto it = chains.find(code(b));
    ASSERT_NE(it, chains.end()) << code(b);
    expected.insert(expected.end(), it->second.begin(), it->second.end());
  }
  EXPECT_EQ(reachable, static_cast<int>(chains.size()));
  leave();
  edt(run_);
  EXPECT_EQ(ran_, expected);
}

TEST_F(Edt, TitleAndHintOnEntryOnly) {
  recordAll();
  term_.type("A").type("A");
  leave();
  edt(run_);
  ASSERT_EQ(titleSeen_.size(), 6u);
  EXPECT_EQ(titleSeen_, (std::vector<bool>{true, true, true, false, false, false}));
  EXPECT_TRUE(term_.showed("Alegeti modelul de editat"));
}

TEST_F(Edt, IesireDeletesEveryLis3File) {
  for (const char* f : {"lis3", "lis3.pdf", "LIS3.TXT", "lis30.txt"}) kempa::test::writeFile(work_ / f, "x");
  leave();
  edt(run_);
  EXPECT_FALSE(std::filesystem::exists(work_ / "lis3"));
  EXPECT_FALSE(std::filesystem::exists(work_ / "lis3.pdf"));
  EXPECT_FALSE(std::filesystem::exists(work_ / "LIS3.TXT"));
  EXPECT_TRUE(std::filesystem::exists(work_ / "lis30.txt"));
}

TEST_F(Edt, ABarNotBuiltYetSaysSoAndTheChainGoesOn) {
  registry_.add("sel", [this](kempa::Run&) { ran_.push_back("sel"); });
  registry_.add("edtsit", [this](kempa::Run&) { ran_.push_back("edtsit"); });
  run_.modules = &registry_;
  term_.type("C").press(key::Enter);
  leave();
  edt(run_);
  EXPECT_TRUE(term_.showed("Modulul 'vecoic25' nu este inca disponibil"));
  EXPECT_EQ(ran_, (Names{"sel", "edtsit"}));
}

TEST_F(Edt, F1ShowsTheEightHelpPages) {
  term_.press(key::F1).press(key::Enter, 8);
  leave();
  edt(run_);
  EXPECT_TRUE(term_.showed("Explicatii suplimentare"));
  EXPECT_TRUE(term_.showed("  Tastati ENTER"));
  EXPECT_TRUE(term_.showed("A. Macheta"));
  EXPECT_TRUE(term_.showed("Cod....../pagina.."));
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::output::test
