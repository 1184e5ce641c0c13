// The generation of combined indicators on its screen, and two workstations generating the same
// combinations at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "actindds_fixture.h"
#include "platform/table/table.h"
#include "reference/actindds.h"
#include "reference/actindds_store.h"
#include "reference/combined.h"
#include "reference/combined_write.h"

namespace kempa::reference::test {
namespace {

namespace tb = kempa::table;

// In the list of generated types: 09, 10, 13, 14, 15, 16, 17, 18, 19, 20, 25, 26, 30, 50, 51.
constexpr int g09 = 0, g15 = 4, g25 = 10, g26 = 11;

class Generare : public Indicators {
 protected:
  void SetUp() override {
    makeNomind({
        ind("01", "1002", "20", "02", "", "VENITURI"),       // revenue: not a chapter here
        ind("01", "5000", "21", "00", "", "SURSA 00"),       // source 00: not listed
        ind("01", "5102", "21", "02", "", "AUTORITATI PUBLICE"),
        ind("02", "510201", "21", "02", "5102", "EXECUTIVE", {"AUTORITATI", "EXECUTIVE", "SI LEGISLATIVE"}),
        ind("04", "01", "21", "00", "", "CHELTUIELI CURENTE"),
        ind("04", "70", "21", "00", "", "CHELTUIELI DE CAPITAL", {"CHELTUIELI", "DE CAPITAL"}),
        ind("05", "20", "21", "00", "01", "BUNURI SI SERVICII"),
        ind("26", "510221001", "21", "02", "", "RIND 001"),
        ind("26", "510221002", "21", "02", "", "RIND 002"),
        ind("50", "700601", "40", "06", "", "TOTAL 70"),     // a chapter known only by a total
    });
  }
  // Starts the screen from the maintainer's menu and chooses the type.
  void open(int type) {
    term_.press(key::ch('N'));
    pick(type);
  }
  void leave() { term_.press(key::Right).press(key::Enter).press(key::ch('I')); }
};

// The lists show their whole title and whole short texts, and the type chosen stays marked
// as chosen while the chapters are marked.
TEST_F(Generare, TheScreenShowsTitlesTextsAndTheChosenTypeWhole) {
  makeNomind({ind("01", "5102", "21", "02", "", "AUTORITATI PUBLICE SI LEGISLAT"),  // 30 characters
              ind("04", "01", "21", "00", "", "CHELTUIELI CURENTE DE PERSONAL")});
  std::string picture;
  screen::Attr typeAttr = 0;
  screen::KeyTrap look(term_, key::F10, [&] {
    picture = term_.text();
    typeAttr = term_.cellAt(4, 1).attr;  // the first type's line, under the list's frame
  });
  open(g09);
  term_.press(key::F10).press(key::Esc).press(key::Esc);
  leave();
  actindds(run_);
  EXPECT_NE(picture.find("Marcare:F2=integrala,INS=selectiva-"), std::string::npos) << picture;
  EXPECT_NE(picture.find("5102 AUTORITATI PUBLICE SI LEGISLAT"), std::string::npos) << picture;
  EXPECT_NE(picture.find("01     CHELTUIELI CURENTE DE PERSONAL"), std::string::npos) << picture;
  EXPECT_EQ(typeAttr, screen::attr::Reverse);
}

TEST_F(Generare, TwoChaptersTimesTwoGroupsAndASecondPressWritesNothing) {
  open(g09);
  term_.press(key::Enter).press(key::Enter);  // nothing marked: refused
  term_.press(key::F2).press(key::Enter);
  term_.press(key::F2).press(key::Enter);
  term_.press(key::Enter).press(key::Enter);  // GENERARE, "SFIRSIT PRELUCRARE"
  term_.press(key::Enter).press(key::Enter, 4).press(key::Enter);
  leave();
  actindds(run_);
  EXPECT_TRUE(term_.showed("Atentie! Nu ati selectat nici un indicator !Tastati ENTER"));
  EXPECT_EQ(rowsOf("09", "510201"), (std::vector<std::string>{"09|510201|21|02|5102|CHELTUIELI CURENTE|CHELTUIELI CURENTE|1|5102000001"}));
  EXPECT_EQ(rowsOf("09", "510270"),
            (std::vector<std::string>{"09|510270|21|02|5102|CHELTUIELI DE CAPITAL|CHELTUIELI|1|5102000070",
                                      "09|510270|21|02|5102|CHELTUIELI DE CAPITAL|DE CAPITAL|2|5102000070"}));
  EXPECT_EQ(rowsOf("09", "700601"), (std::vector<std::string>{"09|700601|40|06|7006|CHELTUIELI CURENTE|CHELTUIELI CURENTE|1|7006000001"}));
  EXPECT_EQ(rowsOf("09", "700670").size(), 2u);
  for (const char* c : {"09/510201", "09/510270", "09/700601", "09/700670"}) {
    EXPECT_TRUE(term_.showed(std::string("codul deja exista: ") + c)) << c;
  }
  // The working lists of the screen, with the marks of the last run.
  std::vector<std::string> lcap;
  tb::Table t = tb::Table::open(run_.local("lcap"), {tb::Access::Shared, true});
  for (t.goTop(); !t.eof(); t.skip(1)) lcap.push_back(t.str("bifa1") + t.str("codcap"));
  EXPECT_EQ(lcap, (std::vector<std::string>{"v5102", "v7006"}));
}

TEST_F(Generare, ASubchapterWithThreeLinesIsTakenOnce) {
  open(g15);
  term_.press(key::F2).press(key::Enter);
  term_.press(key::F2).press(key::Enter);
  term_.press(key::Enter).press(key::Enter);
  leave();
  actindds(run_);
  EXPECT_EQ(rowsOf("15", "51020120"),
            (std::vector<std::string>{"15|51020120|21|02|5102010001|BUNURI SI SERVICII|BUNURI SI SERVICII|1|5102010020"}));
  EXPECT_FALSE(term_.showed("codul deja exista"));
  EXPECT_TRUE(rowsOf("15", "700620").empty());  // no subchapters under 7006
}

TEST_F(Generare, FormRowsOfTheTemplateChapterGoToTheOthers) {
  open(g26);
  term_.press(key::F2).press(key::Enter);
  term_.press(key::F2).press(key::Enter);
  term_.press(key::Enter).press(key::Enter, 2).press(key::Enter);
  leave();
  actindds(run_);
  EXPECT_TRUE(term_.showed("codul deja exista: 26/510221001"));
  EXPECT_TRUE(term_.showed("codul deja exista: 26/510221002"));
  EXPECT_EQ(rowsOf("26", "700621001"), (std::vector<std::string>{"26|700621001|21|06||RIND 001|RIND 001|1|700621001"}));
  EXPECT_EQ(rowsOf("26", "700621002").size(), 1u);
}

TEST_F(Generare, ATypeThatIsNotCombinedWritesNothing) {
  const std::string before = bytes("nomind");
  open(g25);
  term_.press(key::F2).press(key::Enter);
  term_.press(key::Esc);                      // the base list is empty
  term_.press(key::Enter).press(key::Enter);  // GENERARE, "SFIRSIT PRELUCRARE"
  leave();
  actindds(run_);
  EXPECT_TRUE(term_.showed("SFIRSIT PRELUCRARE"));
  EXPECT_EQ(bytes("nomind"), before);
}

TEST_F(Generare, EveryRoleMayGenerate) {
  run_.parol = Role::restricted_operator;
  open(g09);
  term_.press(key::F2).press(key::Enter).press(key::F2).press(key::Enter);
  term_.press(key::Enter).press(key::Enter);
  leave();
  actindds(run_);
  EXPECT_EQ(rowsOf("09", "510201").size(), 1u);
}

// Two processes write the same combinations at the same moment: each is appended once.
TEST_F(Generare, TwoWorkstationsNeverAppendOneCombinationTwice) {
  Nomenclator nom;
  {
    tb::Table t = tb::Table::open(file("nomind"));
    nom = loadNomenclator(t);
  }
  std::vector<Indicator> combos = buildCombinations("26", nom, {"5102", "7006", "6802", "6502"}, {"21001", "21002"});
  for (int i = 0; i < 150; ++i) {  // many keys, so that the two writers meet often
    Indicator c;
    c.tipind = "09";
    c.codind = "5102" + std::to_string(10 + i / 10) + std::to_string(i % 10);
    c.lines = {"RIND", "DOI"};
    combos.push_back(c);
  }
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto generate = [&] {
    tb::Table t = tb::Table::open(file("nomind"));
    t.setOrder("cheie1");
    for (const auto& c : combos) {
      if (writeCombination(t, c, tb::Retry::forever()) == WriteOutcome::locked) return false;
    }
    t.close();
    return true;
  };
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char b;
    close(go[1]);
    if (read(go[0], &b, 1) != 1) _exit(2);
    try {
      _exit(generate() ? 0 : 1);
    } catch (const std::exception& e) {
      fprintf(stderr, "second writer: %s\n", e.what());
      _exit(3);  // never back into the test runner from the second process
    }
  }
  close(go[0]);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  close(go[1]);
  EXPECT_TRUE(generate());
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::map<std::string, int> perKey;
  tb::Table t = tb::Table::open(file("nomind"));
  for (t.goTop(); !t.eof(); t.skip(1)) ++perKey[t.str("tipind") + t.str("codind") + t.str("nrrd")];
  for (const auto& c : combos) {
    for (std::size_t n = 1; n <= c.lines.size(); ++n) {
      EXPECT_EQ(perKey[c.tipind + padTo(c.codind, 14) + std::to_string(n)], 1) << c.tipind << "/" << c.codind;
    }
  }
}

// Another workstation holds the table lock: the generation asks, and "n" writes nothing.
TEST_F(Generare, ALockHeldElsewhereIsAskedAboutAndNStoresNothing) {
  int held[2], done[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    try {
      tb::Table t = tb::Table::open(file("nomind"));
      if (!t.lockTable()) _exit(1);
      char b = 'x';
      if (write(held[1], &b, 1) != 1 || read(done[0], &b, 1) != 1) _exit(2);
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  char b;
  ASSERT_EQ(read(held[0], &b, 1), 1);
  const std::string before = bytes("nomind");
  open(g09);
  term_.press(key::F2).press(key::Enter).press(key::F2).press(key::Enter);
  term_.press(key::Enter);                  // GENERARE
  term_.press(key::ch('d'));                // "Reluati d,n:" once more
  term_.press(key::ch('n'));                // and then no
  term_.press(key::Enter);                  // "SFIRSIT PRELUCRARE"
  leave();
  actindds(run_);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(term_.showed("Fisier blocat de alta statie"));
  EXPECT_TRUE(term_.showed("Reluati d,n:"));
  EXPECT_EQ(bytes("nomind"), before);
  // Once the lock is gone the same combination is written.
  tb::Table t = tb::Table::open(file("nomind"));
  t.setOrder("cheie1");
  Indicator c;
  c.tipind = "09";
  c.codind = "510201";
  c.lines = {"X"};
  EXPECT_EQ(writeCombination(t, c, tb::Retry::once()), WriteOutcome::written);
  EXPECT_EQ(writeCombination(t, c, tb::Retry::once()), WriteOutcome::exists);
}

}  // namespace
}  // namespace kempa::reference::test
