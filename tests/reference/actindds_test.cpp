// The indicator maintainer under the scripted terminal: the key entry with the code rules, the
// addition with its long text, the modify and delete with their cascades over the combined
// indicators, and a writer killed in the middle of a long-text edit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "actindds_fixture.h"
#include "reference/actindds.h"

namespace kempa::reference::test {
namespace {

// Chapter 5102 with a subchapter and a paragraph, group 01, title 20 with an article and an
// alineat, and the combinations that carry them; title 30 and its combination stay apart.
class Actindds : public Indicators {
 protected:
  void SetUp() override {
    makeNomind({
        ind("01", "5102", "21", "02", "", "AUTORITATI PUBLICE"),
        ind("02", "510201", "21", "02", "5102", "AUTORITATI EXECUTIVE"),
        ind("03", "51020103", "21", "02", "510201", "EXECUTIVE"),
        ind("04", "01", "21", "00", "", "CHELTUIELI CURENTE"),
        ind("05", "20", "21", "00", "01", "BUNURI SI SERVICII", {"TITLUL II", "BUNURI", "SI SERVICII"}),
        ind("05", "30", "21", "00", "01", "DOBINZI"),
        ind("06", "2001", "21", "00", "20", "BUNURI"),
        ind("07", "200103", "21", "00", "2001", "INCALZIT"),
        ind("09", "510201", "21", "02", "5102", "CHELTUIELI CURENTE"),
        ind("10", "510220", "21", "02", "5102000001", "BUNURI SI SERVICII", {"TITLUL II", "BUNURI", "SI SERVICII"}),
        ind("10", "510230", "21", "02", "5102000001", "DOBINZI"),
        ind("13", "51022001", "21", "02", "5102000020", "BUNURI"),
        ind("14", "5102200103", "21", "02", "510200002001", "INCALZIT"),
        ind("15", "51020120", "21", "02", "5102010001", "BUNURI SI SERVICII", {"TITLUL II", "BUNURI", "SI SERVICII"}),
        ind("18", "5102010320", "21", "02", "5102010301", "BUNURI SI SERVICII", {"TITLUL II", "BUNURI", "SI SERVICII"}),
        ind("25", "510210", "21", "00", "", "RIND DE FORMULAR"),
        ind("26", "510221001", "21", "02", "", "RIND 001"),
        ind("26", "650221001", "21", "02", "", "RIND 001"),
        ind("26", "650221002", "21", "02", "", "RIND 002"),
    });
  }
};

TEST_F(Actindds, AddsASubchapterWithTheLongTextUpToTheFirstBlankLine) {
  term_.press(key::ch('a'));
  pick(at::t02);
  term_.line("510203");
  pick(at::s02);
  pick(at::f21);
  term_.line("ALTE AUTORITATI");
  term_.line("ALTE").line("AUTORITATI").press(key::Enter).line("PIERDUT").press(key::Enter, 5);
  term_.press(key::ch('I'));
  actindds(run_);
  EXPECT_EQ(rowsOf("02", "510203"),
            (std::vector<std::string>{"02|510203|21|02|5102|ALTE AUTORITATI|ALTE|1|510203",
                                      "02|510203|21|02|5102|ALTE AUTORITATI|AUTORITATI|2|510203"}));
}

TEST_F(Actindds, CodeAndSourceRefusalsAskAgainAndABlankTextStoresNothing) {
  const std::string before = bytes("nomind");
  term_.press(key::ch('a'));
  pick(at::t01);
  term_.line("500").press(key::Enter);                                   // too short
  term_.press(key::Home).line("50a2").press(key::Enter);                 // a letter
  term_.press(key::Home).line("6802");
  term_.press(key::Enter);                                               // no parent
  pick(at::s01);                                                         // 01 is not the code's
  term_.press(key::Enter);                                               // "Cod sursa eronat"
  pick(at::s02);
  pick(at::f21);
  term_.line("ASIGURARI").press(key::Enter, 9);                          // no long text
  term_.press(key::ch('I'));
  actindds(run_);
  std::string all = seen();
  EXPECT_NE(all.find("Capitol= 4 caractere!!"), std::string::npos);
  EXPECT_NE(all.find("Eroare cod: 500"), std::string::npos);
  EXPECT_NE(all.find("Preluati cod numeric!!"), std::string::npos);
  EXPECT_NE(all.find("Eroare cod: 50a2"), std::string::npos);
  EXPECT_NE(all.find("Cod sursa eronat"), std::string::npos);
  EXPECT_EQ(bytes("nomind"), before);
}

// Once the code has been refused, Esc with nothing typed since still leaves the step, in the
// add, the modify, the delete and the search; an emptied field counts as nothing typed.
TEST_F(Actindds, EscLeavesTheCodeEntryAfterARefusal) {
  const std::string before = bytes("nomind");
  term_.press(key::ch('a'));
  pick(at::t01);
  term_.line("500").press(key::Enter);  // "Capitol= 4 caractere!!"
  term_.press(key::Esc);                // the add ends
  term_.press(key::ch('m'));
  pick(at::t01);
  term_.line("51a").press(key::Enter);  // "Preluati cod numeric!!"
  term_.press(key::Backspace, 3).press(key::Esc);  // emptied: the modify ends
  term_.press(key::ch('t'));
  pick(at::t01);
  term_.line("510").press(key::Enter).press(key::Esc);
  term_.press(key::ch('c'));
  pick(at::t01);
  term_.line("1").press(key::Enter).press(key::Esc);
  term_.press(key::ch('I'));
  actindds(run_);
  EXPECT_EQ(term_.beeps(), 4);  // one refusal each, none at Esc
  EXPECT_FALSE(term_.showed("STERGERE d,n"));
  EXPECT_FALSE(term_.showed("Alegeti cod sursa"));
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(bytes("nomind"), before);
}

TEST_F(Actindds, AFormRowOfAnotherFormIsRefused) {
  const std::string before = bytes("nomind");
  term_.press(key::ch('a'));
  pick(at::t26);
  term_.line("510240001").press(key::Enter);
  pick(at::s02);
  pick(at::f21);
  term_.press(key::Enter);  // "Eroare!"
  term_.press(key::ch('a'));
  pick(at::t01);
  term_.line("5102").press(key::Enter);  // "dublura 015102"
  term_.press(key::ch('I'));
  actindds(run_);
  EXPECT_TRUE(term_.showed("Form:21 indic.:510240001"));
  EXPECT_TRUE(term_.showed("dublura 015102"));
  EXPECT_EQ(bytes("nomind"), before);
}

TEST_F(Actindds, ModifyingATitleRewritesItsCombinationsAtEveryLevel) {
  term_.press(key::ch('m'));
  pick(at::t05);
  term_.line("20");
  term_.press(key::Home).line("11");        // new parent
  term_.press(key::Esc).press(key::Esc);    // source and form kept
  term_.press(key::Home).type("BUNURI NOI").press(key::Del, 8).press(key::Enter);
  term_.press(key::Home).line("UN SINGUR RIND");
  term_.press(key::Del, 8).press(key::Enter);  // line 2 blanked: the text ends at line 1
  term_.press(key::Enter, 7);
  term_.press(key::Enter);                  // "SFIRSIT PRELUCRARE!!!"
  term_.press(key::ch('I'));
  actindds(run_);
  EXPECT_TRUE(term_.showed("SFIRSIT PRELUCRARE!!!"));
  EXPECT_EQ(rowsOf("05", "20"), (std::vector<std::string>{"05|20|21|00|11|BUNURI NOI|UN SINGUR RIND|1|0000000020"}));
  EXPECT_EQ(rowsOf("10", "510220"),
            (std::vector<std::string>{"10|510220|21|02|5102000011|BUNURI NOI|UN SINGUR RIND|1|5102000020"}));
  EXPECT_EQ(rowsOf("15", "51020120"),
            (std::vector<std::string>{"15|51020120|21|02|5102010011|BUNURI NOI|UN SINGUR RIND|1|5102010020"}));
  EXPECT_EQ(rowsOf("18", "5102010320"),
            (std::vector<std::string>{"18|5102010320|21|02|5102010311|BUNURI NOI|UN SINGUR RIND|1|5102010320"}));
  // Another title's combination and the article's are left as they were.
  EXPECT_EQ(rowsOf("10", "510230"),
            (std::vector<std::string>{"10|510230|21|02|5102000001|DOBINZI|DOBINZI|1|5102000030"}));
  EXPECT_EQ(rowsOf("13", "51022001").size(), 1u);
  for (const auto& r : rows("nomind")) EXPECT_NE(r[0], '*') << r;  // purged
}

TEST_F(Actindds, ModifyingAFormRowRewritesItInEveryChapterAfterShowingThem) {
  term_.press(key::ch('m'));
  pick(at::t26);
  term_.line("510221001");
  term_.press(key::Enter).press(key::Esc).press(key::Esc);  // parent, source and form kept
  term_.press(key::Home).type("RIND UNU").press(key::Enter);
  term_.press(key::Home).type("RIND UNU").press(key::Enter).press(key::Enter, 8);
  term_.press(key::Esc, 3);  // the grid of the form row, then once before each rewrite
  term_.press(key::ch('I'));
  actindds(run_);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(rowsOf("26", "650221001"), (std::vector<std::string>{"26|650221001|21|02||RIND UNU|RIND UNU|1|650221001"}));
  EXPECT_EQ(rowsOf("26", "510221001"), (std::vector<std::string>{"26|510221001|21|02||RIND UNU|RIND UNU|1|510221001"}));
  EXPECT_EQ(rowsOf("26", "650221002"), (std::vector<std::string>{"26|650221002|21|02||RIND 002|RIND 002|1|650221002"}));
  // Every grid shows the rows as they will be stored: each indicator once, none replaced.
  int grids = 0;
  for (const std::string& picture : term_.history()) {
    if (picture.find("codparin") == std::string::npos) continue;
    ++grids;
    for (const char* code : {"510221001", "650221001"}) {
      std::size_t first = picture.find(code);
      EXPECT_NE(first, std::string::npos) << picture;
      EXPECT_EQ(picture.find(code, first + 1), std::string::npos) << picture;
    }
  }
  EXPECT_GE(grids, 1);
}

TEST_F(Actindds, TheViewsShowTheirRows) {
  term_.press(key::ch('r')).line("5102").press(key::Esc);   // group, short text
  term_.press(key::ch('d')).line("26").press(key::Esc);     // one type
  term_.press(key::ch('e')).press(key::Esc);                // every row, long text
  term_.press(key::F1).press(key::Enter);                   // the empty help page
  term_.press(key::ch('I'));
  actindds(run_);
  const auto& h = term_.history();
  auto shownAt = [&](const std::string& s) {
    for (std::size_t i = 0; i < h.size(); ++i) {
      if (h[i].find(s) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  };
  // The first grid shown: the group of codes that begin with 5102, line 1 only.
  int grid = shownAt("codparin");
  ASSERT_GE(grid, 0);
  const std::string& g = h[static_cast<std::size_t>(grid)];
  EXPECT_NE(g.find("5102200103"), std::string::npos) << g;
  EXPECT_EQ(g.find("650221002"), std::string::npos) << g;
  auto count = [](const std::string& text, const std::string& s) {
    int n = 0;
    for (auto at = text.find(s); at != std::string::npos; at = text.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(g, "51020120"), 1) << g;  // three lines, one row shown
  EXPECT_TRUE(term_.showed("SI SERVICII"));  // a second line, in the long view
  EXPECT_TRUE(term_.showed("tip indicator:"));
}

TEST_F(Actindds, DeletingAChapterRemovesItsFamilyButNotTheFormRows) {
  term_.press(key::ch('t'));
  pick(at::t01);
  term_.line("5102");
  term_.press(key::Enter);       // "ATENTIE!!! SE STERG TOATE COMBINATIILE ..."
  term_.press(key::ch('d'));
  term_.press(key::Enter);       // "SFIRSIT PRELUCRARE!!!"
  term_.press(key::ch('I'));
  actindds(run_);
  EXPECT_TRUE(term_.showed("ATENTIE!!! SE STERG TOATE COMBINATIILE CE CONTIN INDICATORUL"));
  std::vector<std::string> left;
  for (const auto& r : rows("nomind")) left.push_back(r.substr(0, r.find('|', 3)));
  EXPECT_EQ(left, (std::vector<std::string>{"04|01", "05|20", "05|20", "05|20", "05|30", "06|2001",
                                            "07|200103", "25|510210", "26|650221001", "26|650221002"}));
  EXPECT_EQ(rowsOf("25", "510210").size(), 1u);
  EXPECT_EQ(rowsOf("26", "650221001").size(), 1u);
}

TEST_F(Actindds, DeletingAFormRowRemovesItInEveryChapterAndNLeavesTheFile) {
  const std::string before = bytes("nomind");
  term_.press(key::ch('t'));
  pick(at::t26);
  term_.line("650221001").press(key::Enter).press(key::ch('n'));
  term_.press(key::ch('I'));
  actindds(run_);
  EXPECT_EQ(bytes("nomind"), before);

  screen::ScriptedTerminal again(clock_);
  run_.terminal = &again;
  again.press(key::ch('t')).press(key::Down, at::t26).press(key::Enter);
  again.line("650221001").press(key::Enter).press(key::ch('d')).press(key::Enter).press(key::ch('I'));
  actindds(run_);
  EXPECT_TRUE(rowsOf("26", "650221001").empty());
  EXPECT_TRUE(rowsOf("26", "510221001").empty());
  EXPECT_EQ(rowsOf("26", "650221002").size(), 1u);
}

TEST_F(Actindds, SearchShowsTheIndicatorAndNextTheFollowingOne) {
  term_.press(key::ch('c'));
  pick(at::t05);
  term_.line("40").press(key::Enter);  // "COD INEXISTENT 0540"
  term_.press(key::ch('c'));
  pick(at::t05);
  term_.line("20");
  term_.press(key::ch('u'));
  term_.press(key::ch('I'));
  actindds(run_);
  EXPECT_TRUE(term_.showed("R-3 SI SERVICII"));
  EXPECT_TRUE(term_.showed("COD INEXISTENT 0540"));
  EXPECT_EQ(term_.beeps(), 0);
  EXPECT_NE(term_.history().back().find("DOBINZI"), std::string::npos);
}

TEST_F(Actindds, WithoutTheAdministratorTheEditsCannotBeChosen) {
  run_.parol = Role::general_user;
  const std::string before = bytes("nomind");
  term_.press(key::ch('a')).press(key::ch('m')).press(key::ch('t')).press(key::ch('I'));
  actindds(run_);
  EXPECT_EQ(bytes("nomind"), before);
  EXPECT_FALSE(term_.showed("Alegeti tip indicator"));
}

// A workstation killed while its operator types the long text of a modify: the code's rows are
// all on disk, none marked deleted, when the table is opened again.
TEST_F(Actindds, AWriterKilledDuringALongTextEditLosesNothing) {
  const std::vector<std::string> before = rowsOf("05", "20");
  ASSERT_EQ(before.size(), 3u);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    screen::ScriptedTerminal t(clock_);
    run_.terminal = &t;
    screen::KeyTrap kill(t, key::F9, [] { _exit(9); });
    t.press(key::ch('m')).press(key::Down, at::t05).press(key::Enter).line("20");
    t.press(key::Enter).press(key::Esc).press(key::Esc).line("ALT TEXT");
    t.press(key::Home).type("SCHIMBAT").press(key::Del, 4).press(key::F9);
    try {
      actindds(run_);
    } catch (...) {
      _exit(3);  // never back into the test runner from the second process
    }
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9);
  EXPECT_EQ(rowsOf("05", "20"), before);
  EXPECT_EQ(rowsOf("10", "510220").size(), 3u);
}

}  // namespace
}  // namespace kempa::reference::test
