// The correlation editor through the scripted terminal: roles and bar rules, navigation and
// groups, add, modify and delete over the compiler and the store, refused entries, listings,
// help, and another workstation holding `corel`.
#include <gtest/gtest.h>

#include "correlations/blocks.h"
#include "correlations/corel.h"
#include <sstream>

#include "fixture.h"
#include "install/installer.h"
#include "platform/report/printer.h"
#include "testkit/other_station.h"

namespace kempa::correlations::test {
namespace {

namespace tb = kempa::table;

class Editor : public Store {
 protected:
  Editor() {
    run_.printer = &printer_;
    make("variante", {{"02", "21", "01", "01", "1"}, {"03", "21", "01", "01", "4"}});
    make("lc1", {});
    for (const auto& lay : cat_.layouts())
      if (lay.name == "cap999") kempa::test::writeFile(run_.dataDir() / "cap999.lay", lay.text);
    makePending("0102", {{"310000000001", "21", "1", ""}});
  }

  // Stores correlations through the store, as the editor would.
  void seed(const std::vector<std::pair<std::string, std::string>>& keyAndText) {
    for (const auto& [key, text] : keyAndText)
      ASSERT_EQ(save(Operation::add, compiled(key.substr(0, 2), key.substr(2, 2), key.substr(4, 4), text)).status,
                SaveResult::Status::saved)
          << key;
  }
  void seedThree() {
    seed({{"02200001", "01/0701=01/0701"},
          {"02210001", "01/5001=01/5101"},
          {"02210002", "01/5001>=01/5201"},
          {"02210003", "01/5101>=0"},
          {"02800001", "01/5001=01/5101"}});
  }
  std::string all() { return bytes("corel") + bytes("dfi02") + bytes("var0102"); }

  // The add bar with the key fields; `nr` typed over the proposal (empty: Enter keeps it).
  void addKey(const std::string& var, const std::string& form, const std::string& nr = {}) {
    term_.type("A").line(var).line(form);
    if (nr.empty()) term_.press(key::Enter);
    else term_.line(nr);
    term_.press(key::Enter);  // TIPBL n
  }
  // SECTOR to DIFERENTA with one source line.
  void lower(const std::string& text, const std::string& nrsecv = {}) {
    term_.press(key::Enter, 2).line(text).press(key::Enter, 3);
    if (nrsecv.empty()) term_.press(key::Enter);
    else term_.line(nrsecv);
    term_.press(key::Enter);
  }
  void go() {
    term_.type("I");
    corel(run_);
    EXPECT_EQ(term_.pending(), 0u);
  }
  // The key fields shown at the last menu, before "Iesire".
  std::string shownKey() {
    std::string t = term_.history().empty() ? std::string() : term_.history().back();
    auto at = [&](const std::string& label, size_t n) {
      size_t p = t.find(label);
      return p == std::string::npos ? std::string("?") : t.substr(p + label.size(), n);
    };
    return at("VARIANTA:", 2) + at("FORMULAR:", 2) + at("NR-COR:", 4);
  }
  report::SinkPrinter printer_;
};

TEST_F(Editor, BarRulesByRoleAndGroup) {
  seedThree();
  const std::string before = all();
  for (Role r : {Role::general_user, Role::restricted_operator, Role::statements_office}) {
    run_.parol = r;
    term_.type("AMS");  // shown, cannot be chosen
    go();
    EXPECT_EQ(all(), before) << roleKey(r);
  }
  run_.parol = Role::administrator;
  // With a group active, Adaugare and Specificat cannot be chosen: the letters pass by.
  term_.type("G").type("d").line("02").line("21").press(key::Enter);
  term_.type("Ae");
  go();
  EXPECT_TRUE(term_.showed("filtru activ(F9)"));
  EXPECT_EQ(all(), before);
}

TEST_F(Editor, EmptyTableThenAFirstAddThenNavigationActsOnIt) {
  term_.type("U");  // nothing to move to
  addKey("02", "21");
  lower("01/5001=01/5101");
  term_.type("U").press(key::Enter).type("P").press(key::Enter).type("rte").line("02").line("21").line("1");
  go();
  EXPECT_TRUE(term_.showed("TIPBL:n"));
  EXPECT_TRUE(term_.showed("NR-SECV: 1"));
  EXPECT_TRUE(term_.showed("NR-COR:0001"));
  EXPECT_EQ(rows("corel"), (std::vector<std::string>{"02|21|0001|n|||1|0|1|01/5001=01/5101|v[1]=v[2]|6"}));
  EXPECT_EQ(rows("dfi02").size(), 2u);
  EXPECT_EQ(bits("var0102", "310000000001", "21", 1), marksAt({1}));
  EXPECT_EQ(shownKey(), "02210001");
}

TEST_F(Editor, ProposalsAndANumberTypedShortIsStoredPadded) {
  seed({{"02210137", "01/5001=01/5101"}});
  addKey("02", "21");  // proposes 0138
  lower("01/5001>=01/5201");
  addKey("02", "20");  // no correlation of form 20: 0001
  lower("01/0701>=0");
  addKey("02", "21", "5");
  lower("01/5101>=0");
  // "Specificat" with 5 finds 0005.
  term_.type("r").type("e").line("02").line("21").line("5");
  go();
  EXPECT_TRUE(term_.showed("NR-COR:0138"));
  std::vector<std::string> keys;
  for (const std::string& r : rows("corel")) keys.push_back(r.substr(0, 10));
  EXPECT_EQ(keys, (std::vector<std::string>{"02|21|0137", "02|21|0138", "02|20|0001", "02|21|0005"}));
  EXPECT_EQ(shownKey(), "02210005");
}

TEST_F(Editor, ADuplicateKeyIsRefusedAndNothingWritten) {
  seedThree();
  const std::string before = all();
  addKey("02", "21", "2");
  term_.press(key::Enter);  // "  Tastati ENTER"
  go();
  EXPECT_TRUE(term_.showed("    Dublura cod - nu se introduce"));
  EXPECT_EQ(all(), before);
}

TEST_F(Editor, BadEntriesAreRefusedWithAMessageAndNothingIsWritten) {
  seedThree();
  const std::string before = all();
  term_.type("A");
  term_.press(key::Esc).press(key::Enter);                    // blank VARIANTA, Esc: refused
  term_.line("00").press(key::Enter);                         // "00": refused
  term_.press(key::Home).type("2").press(key::Del).line("").press(key::Enter);  // one digit
  term_.press(key::Home).line("02");
  term_.line("2").press(key::Enter);                          // FORMULAR of one digit
  term_.press(key::Home).line("21");
  term_.line("0").press(key::Enter);                          // NR-COR 0: refused
  term_.press(key::Home).press(key::Del, 4).line("9");
  term_.press(key::Enter);                                    // TIPBL n
  term_.press(key::Enter, 2).line("01/5001=01/5101").press(key::Enter, 3);
  term_.line("16").press(key::Enter);                         // NR-SECV above 15
  term_.press(key::Home).press(key::Del, 4).line("0").press(key::Enter);  // NR-SECV 0
  term_.press(key::Home).press(key::Del, 4).line("1");
  term_.line("-1").press(key::Enter);                         // DIFERENTA below 0
  term_.press(key::Home).press(key::Del, 4).line("0");
  // Compiled and saved as 02/21/0009: the refusals left nothing behind.
  go();
  for (const char* m : {"VARIANTA: doua cifre, diferita de 00", "FORMULAR: doua cifre",
                        "NR-COR: un numar de la 1 la 9999", "NR-SECV: un numar de la 1 la 15",
                        "DIFERENTA: un numar de la 0 la 9999"})
    EXPECT_TRUE(term_.showed(m)) << m;
  EXPECT_NE(all(), before);
  std::vector<std::string> r = rows("corel");
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r.back().substr(0, 10), "02|21|0009");
  for (const auto& e : std::filesystem::directory_iterator(run_.dataDir())) {
    std::string n = e.path().filename().string();
    if (n.rfind("dfi", 0) == 0) {
      EXPECT_TRUE(n.rfind("dfi02.", 0) == 0 || n.rfind("dfixx.", 0) == 0) << n;
    }
  }
}

TEST_F(Editor, NoAtTheQuestionsLeavesEveryTableByteIdentical) {
  seedThree();
  const std::string before = all();
  // A compile error answered "n".
  addKey("02", "21");
  lower("01/5001=01/9999");
  term_.type("n");
  // A modify with a compile error answered "n".
  term_.type("M");
  term_.press(key::Enter, 2).press(key::Del, 20).line("01/0701=").press(key::Enter, 5);
  term_.type("n");
  // "N" at the delete.
  term_.type("S").type("N");
  term_.type("S").press(key::Esc);  // Esc keeps the proposed N
  go();
  EXPECT_TRUE(term_.showed("**ERORI COMPILARE** "));
  EXPECT_TRUE(term_.showed("Stergeti corelatia(D,N)?"));
  EXPECT_TRUE(term_.showed("-------STERGERE CORELATIE-------"));
  EXPECT_EQ(all(), before);
}

TEST_F(Editor, ModifyAndDeleteGoThroughTheStore) {
  seedThree();
  // Modify 02/21/0002 (after "Specificat"): a new text, DIFERENTA 7.
  term_.type("e").line("02").line("21").line("2");
  term_.type("M");
  term_.press(key::Enter, 2).press(key::Home).press(key::Del, 20).line("01/5201>=01/5101");
  term_.press(key::Enter, 4).line("7");
  // Delete 02/21/0001: the editor then shows 02/21/0002, now at its place.
  term_.type("e").line("02").line("21").line("1");
  term_.type("S").type("d");
  go();
  std::vector<std::string> r = rows("corel");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1], "02|21|0002|n|||1|7|1|01/5201>=01/5101|v[1]>=v[2]|7");
  EXPECT_EQ(r[0].substr(0, 10), "02|20|0001");
  EXPECT_EQ(bits("var0102", "310000000001", "21", 1), marksAt({2, 3}));
  EXPECT_EQ(shownKey(), "02210002");
}

TEST_F(Editor, DeletingTheLastCorrelationLeavesNothingToMoveTo) {
  seed({{"02210001", "01/5001=01/5101"}});
  term_.type("S").type("d").type("UPrt");
  go();
  EXPECT_TRUE(rows("corel").empty());
  EXPECT_EQ(shownKey(), "        ");
}

TEST_F(Editor, NavigationGroupsAndTheirF9Text) {
  seedThree();
  // Next on the last stays there with a notice.
  term_.type("t").type("U").press(key::Enter);
  // Group 02/21: first and last of the group; next goes past its last.
  term_.type("G").type("d").line("02").line("21").press(key::Enter);
  term_.type("r");
  term_.press(key::F9).press(key::Enter);
  go();
  EXPECT_TRUE(term_.showed("      Ultimul articol"));
  EXPECT_TRUE(term_.showed(" varianta = 02 formular = 21"));
  EXPECT_TRUE(term_.showed("=FILTRU FOLOSIT="));
  EXPECT_EQ(shownKey(), "02210001");
}

TEST_F(Editor, GroupLastAndNextPastTheGroup) {
  seedThree();
  term_.type("G").type("d").line("02").line("21").press(key::Enter);
  term_.type("t");
  go();
  EXPECT_EQ(shownKey(), "02210003");
  term_.type("G").type("d").line("02").line("21").press(key::Enter);
  term_.type("t").type("U");
  go();
  EXPECT_EQ(shownKey(), "02800001");
  // Nothing found: the question, then "n".
  term_.type("G").type("d").line("07").press(key::Enter, 2).type("n");
  go();
  EXPECT_TRUE(term_.showed("Nici o corelatie gasita - Reluati(d,n)?"));
  EXPECT_FALSE(term_.shows("filtru activ(F9)"));
}

TEST_F(Editor, AnAbandonedAddThenModifyShowsTheStoredNrSecv) {
  make("variante", {{"02", "21", "01", "01", "4"}});
  Correlation c = compiled("02", "21", "0001", "01/5001/1=01/5101/1", 3);
  ASSERT_EQ(save(Operation::add, c).status, SaveResult::Status::saved);
  addKey("02", "21");
  term_.press(key::Enter, 8);  // NR-SECV proposed 4; an empty text does not compile
  term_.type("n");
  term_.type("M").press(key::Enter, 8);  // the stored values, compiled and saved again
  go();
  EXPECT_TRUE(term_.showed("NR-SECV: 4"));
  EXPECT_EQ(rows("corel")[0].substr(0, 20), "02|21|0001|n|||3|0|1");
}

TEST_F(Editor, DisplayCountAndTwoListingsGiveTheSameFile) {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 1; i <= 20; ++i) many.push_back({"0221" + logText(i), "01/5001>=01/5101"});
  seed(many);
  term_.type("f").press(key::Enter).press(key::Enter);  // two pages, then "Lista terminata"
  term_.type("N").press(key::Enter);
  term_.type("L").press(key::Enter).press(key::Enter);
  go();
  EXPECT_TRUE(term_.showed("    Tastati ENTER pt.a continua sau ESC pentru iesire"));
  // The first page holds 17 lines: correlations 1 to 17.
  for (const std::string& pic : term_.history())
    if (pic.find("pt.a continua") != std::string::npos) {
      EXPECT_NE(pic.find(" 02 21 0017"), std::string::npos);
      EXPECT_EQ(pic.find(" 02 21 0018"), std::string::npos);
    }
  EXPECT_TRUE(term_.showed("    Lista terminata"));
  EXPECT_TRUE(term_.showed("In fisier sunt: 20 corelatii"));
  EXPECT_TRUE(term_.showed("   Listati fisierul COREL.,Tastati ENTER"));
  const std::string first = kempa::test::readFile(run_.workdir / "corel");
  EXPECT_NE(first.find("01/5001>=01/5101"), std::string::npos);
  term_.type("L").press(key::Enter).press(key::Enter);
  go();
  EXPECT_EQ(kempa::test::readFile(run_.workdir / "corel"), first);
}

TEST_F(Editor, ListingBySourceGoesToThePrinter) {
  seedThree();
  term_.type("L").type("L").press(key::Enter).line("01").press(key::Enter, 3).press(key::Enter);
  go();
  ASSERT_EQ(printer_.jobs().size(), 1u);
  // Every seeded text has the source digits 01 at its characters 6 and 7.
  for (const char* t : {"01/0701=01/0701", "01/5001>=01/5201", "01/5101>=0"})
    EXPECT_NE(printer_.jobs()[0].text.find(t), std::string::npos) << t;
}

TEST_F(Editor, HelpPagesAtTheMenuAndInAField) {
  auto pages = corelHelpPages();
  ASSERT_EQ(pages.size(), 6u);
  EXPECT_EQ(pages[0][0], "Text explicativ privind corelatiile");
  term_.press(key::F1).press(key::Enter, 6);
  term_.type("A").press(key::F1).press(key::Enter, 6);
  term_.line("02").line("21").press(key::Enter, 2);
  lower("01/5001=01/5101");
  go();
  EXPECT_TRUE(term_.showed("Tastati Enter!"));
  EXPECT_TRUE(term_.showed("Explicatii Corelatii"));
  // In order, each page on its own with the prompt.
  size_t at = 0;
  for (const auto& p : pages) {
    while (at < term_.history().size() && term_.history()[at].find(p[0]) == std::string::npos) ++at;
    ASSERT_LT(at, term_.history().size()) << p[0];
    EXPECT_NE(term_.history()[at].find("Tastati Enter!"), std::string::npos) << p[0];
  }
  EXPECT_EQ(rows("corel").size(), 1u);
}

TEST_F(Editor, AFailedOpenShowsTheErrorWindowAndLeaves) {
  std::filesystem::remove(run_.workdir / "lc1.dbf");
  term_.press(key::Enter);  // the error window
  corel(run_);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(run_.varer, 1);
}

TEST_F(Editor, ChangesAreRefusedWhileAnotherStationHasCorelOpen) {
  seedThree();
  const std::string before = all();
  kempa::test::OtherStation other(run_.shared("corel.dbf"), kempa::test::OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.type("A").press(key::Enter);
  term_.type("M").press(key::Enter);
  term_.type("S").press(key::Enter);
  // Browsing and listing go on beside it.
  term_.type("U").type("L").press(key::Enter).press(key::Enter);
  go();
  EXPECT_TRUE(term_.showed("Fisier corel.dbf blocat de alta statie"));
  EXPECT_EQ(all(), before);
  EXPECT_TRUE(std::filesystem::exists(run_.workdir / "corel"));
  EXPECT_EQ(shownKey(), "02210001");
}

}  // namespace
}  // namespace kempa::correlations::test

namespace kempa::correlations::test {
namespace {

TEST(DemoCorrelations, CompiledAndSavedOnceWithTheirTermIndexes) {
  kempa::test::TempDir dir;
  std::ostringstream log;
  install::installTables(install::systemCatalogue(), dir.path(), dir.path(), true, log);
  installDemoCorrelations(dir.path(), dir.path());
  installDemoCorrelations(dir.path(), dir.path());  // kept, not added twice
  std::vector<std::string> r = kempa::test::tableRows(dir.path() / "corel.dbf");
  ASSERT_EQ(r.size(), demoCorrelations().size());
  for (const std::string& row : r) EXPECT_NE(row.find("v[1]"), std::string::npos) << row;
  EXPECT_FALSE(kempa::test::tableRows(dir.path() / "dfi02.dbf").empty());
  EXPECT_EQ(kempa::test::tableRows(dir.path() / "dfi03.dbf"), (std::vector<std::string>{
      "01|01|25|01085|1| 1|0001", "01|01|25|01001|1| 2|0001"}));
}

}  // namespace
}  // namespace kempa::correlations::test
