// The check lists on the scripted terminal: the choice screen, the batch list, the marking
// lists with their TAB test, the buttons and the Esc of every screen.
#include <functional>
#include <optional>

#include "checklist_fixture.h"
#include "platform/table/table_errors.h"
#include "reports/definitions/checklists.h"
#include "testkit/other_station.h"

namespace kempa::definitions::test {

namespace {

namespace tb = kempa::table;

class Screens : public CheckListFixture {
 protected:
  // ecr: "l", the batch lot0102 (second in the list after lot0000).
  void toBatch() { term_.press(key::Enter).press(key::Down).press(key::Enter); }
  // ecr: "c", mode `mode`.
  void toBase(char mode) {
    term_.press(key::Down).press(key::Enter);
    term_.press(key::ch(mode)).press(key::Enter);
  }
  // Form 20, column 03, the first holder of the list, the first chapter; then the buttons.
  void markFirst() {
    term_.press(key::Enter);                                    // form 20
    term_.press(key::Down, 2).press(key::Ins).press(key::Tab);  // column 03
    term_.press(key::Ins).press(key::Tab);                      // first holder
    term_.press(key::Ins).press(key::Tab);                      // chapter 5101
  }
  // "Afisare" on the focused button, closing the review grids and the result grid.
  void display(int reviews) {
    term_.press(key::Enter);
    term_.press(key::Esc, reviews);
    term_.press(key::Esc);
  }
  std::string listing(const char* name) { return kempa::test::readFile(run_.workdir / name); }
};

TEST_F(Screens, TheTabTestOfEachListAndEscPassing) {
  toBatch();
  term_.press(key::Enter);                         // form 20
  term_.press(key::Tab).press(key::Enter);         // refused: no column
  term_.press(key::Ins).press(key::Tab);
  term_.press(key::Tab).press(key::Enter);         // refused: no holder
  term_.press(key::Esc);                           // passes without the test
  term_.press(key::Tab).press(key::Enter);         // refused: no chapter
  term_.press(key::Esc);
  term_.press(key::ch('I')).press(key::Esc);       // Iesire, then Esc on the choice screen
  ecr(run_);
  EXPECT_TRUE(term_.showed("Atentie! Nu ati selectat nici o coloana !Tastati ENTER"));
  EXPECT_TRUE(term_.showed("Atentie! Nu ati selectat nici un titular !Tastati ENTER"));
  EXPECT_TRUE(term_.showed("Atentie! Nu ati selectat nici un capitol !Tastati ENTER"));
  // Double frames; the blanks that push the title right leave the top border unbroken.
  EXPECT_TRUE(term_.showed("#" + std::string(83, '=') + " LISTE DE VERIFICARE " + std::string(4, '=') + "#"));
  EXPECT_TRUE(term_.showed("#" + std::string(108, '=') + "#"));  // the choice screen
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Screens, TheMarkIsByteSixteen) {
  toBatch();
  term_.press(key::Enter).press(key::Ins);
  term_.press(key::Esc, 3).press(key::ch('I')).press(key::Esc);
  ecr(run_);
  EXPECT_TRUE(term_.showed("01 Coloana 01 veni \x10"));
}

TEST_F(Screens, ListareBeforeAfisareWritesTheHeadingAlone) {
  toBatch();
  markFirst();
  term_.press(key::ch('L')).press(key::Enter);  // the notice waits for a key
  term_.press(key::ch('I')).press(key::Esc);
  ecr(run_);
  EXPECT_TRUE(term_.showed("LISTAREA S-A FACUT IN FISIERUL TITIND."));
  EXPECT_EQ(listing("titind."), kempa::test::readFile(std::filesystem::path(KEMPA_SOURCE_DIR) /
                                                       "tests/reports/definitions/golden/no_column.txt"));
}

TEST_F(Screens, AfterTheGridTheCursorIsOnListareAndAnotherFormListsTheLastDisplay) {
  toBatch();
  markFirst();
  display(2);                                   // listl reviews holders and chapters
  term_.press(key::Esc);                        // buttons: a new pass
  term_.press(key::Down).press(key::Enter);     // form 21
  term_.press(key::Esc, 3);                     // the marking lists, passed
  term_.press(key::ch('L')).press(key::Enter);  // lists the display of form 20
  term_.press(key::Esc);                        // a new pass
  term_.press(key::Enter);                      // form 20
  term_.press(key::Esc, 3);
  term_.press(key::ch('A')).press(key::Esc, 3);  // shows the grid: empty, no mark
  term_.press(key::Enter).press(key::Enter);    // Enter pushes "Listare"
  term_.press(key::ch('I')).press(key::Esc);
  ecr(run_);
  EXPECT_TRUE(term_.showed("Titulari / indicatori"));
  EXPECT_TRUE(term_.showed("Coloana 03 veni"));
  EXPECT_TRUE(term_.showed("Mod de afisare<<Titulari/indicatori(t)"));
  // The second listing followed an empty display: the heading alone, no column.
  EXPECT_EQ(listing("titind.").find("Coloana"), std::string::npos);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Screens, AListingAfterAnotherFormWritesTheLastDisplay) {
  toBatch();
  markFirst();
  display(2);
  term_.press(key::Esc);
  term_.press(key::Down).press(key::Enter);
  term_.press(key::Esc, 3);
  term_.press(key::ch('L')).press(key::Enter);
  term_.press(key::ch('I')).press(key::Esc);
  ecr(run_);
  std::string got = listing("titind.");
  EXPECT_NE(got.find("|201           |Judetul Alba                  |"), std::string::npos) << got;
  EXPECT_NE(got.find("30,00|"), std::string::npos) << got;
}

TEST_F(Screens, EscInEachScreen) {
  // Form list: shown again; batch list: back to the choice screen.
  toBatch();
  term_.press(key::Esc);                                    // form list stays
  term_.press(key::Enter).press(key::Esc, 3);               // form 20, lists passed
  term_.press(key::Esc);                                    // buttons: a new pass
  term_.press(key::Enter).press(key::Esc, 3).press(key::ch('I'));  // Iesire: the choice screen
  term_.press(key::Enter).press(key::Esc);                  // "l" again, Esc in the batch list
  term_.press(key::Down).press(key::Enter).press(key::Esc);  // "c", Esc at the mode question
  term_.press(key::Esc);                                    // ecr ends
  ecr(run_);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed("Alegere=ENTER, Iesire=ESC"));
  EXPECT_TRUE(term_.showed("Mod de afisare<<Titulari/indicatori(t),Indicatori/titulari(i)>>:"));
  EXPECT_TRUE(term_.showed("===== Afisare situatii selective ======"));
}

TEST_F(Screens, ListeInModeIWritesIndtitAndABadModeIsRefused) {
  term_.press(key::Down).press(key::Enter);
  term_.press(key::ch('x')).press(key::Enter).press(key::Enter);  // refused, then Enter on the message
  term_.press(key::Home).press(key::ch('i')).press(key::Enter);
  markFirst();
  display(1);                                    // liste reviews the chapters only
  term_.press(key::Enter).press(key::Enter);     // Listare
  term_.press(key::ch('I')).press(key::Esc);
  ecr(run_);
  EXPECT_TRUE(term_.showed("Mod de afisare eronat: tastati t sau i"));
  EXPECT_TRUE(term_.showed("Indicatori / titulari"));
  EXPECT_TRUE(term_.showed("LISTAREA S-A FACUT IN FISIERUL INDTIT."));
  std::string got = listing("indtit.");
  EXPECT_NE(got.find("|5101          |Autoritati publice"), std::string::npos) << got;
  EXPECT_FALSE(std::filesystem::exists(run_.workdir / "titind."));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Screens, ATableNamedLotOfAnotherLayoutIsRefusedThroughTheHandler) {
  kempa::test::makeTable(run_.workdir / "lotx.dbf", {{"cod", tb::FieldType::Character, 4, 0}}, {}, {{"1"}});
  term_.press(key::Enter).press(key::Down, 2).press(key::Enter);  // lotx
  term_.press(key::Enter);                                         // the EROARE window
  term_.press(key::Esc).press(key::Esc);                           // batch list, choice screen
  ecr(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(run_.varer, 1);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Screens, TheCentralBaseOpenElsewhereRefusesListe) {
  kempa::test::OtherStation other(run_.shared("untforin"), kempa::test::OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  term_.press(key::Down).press(key::Enter);
  term_.press(key::Enter);  // the EROARE window
  term_.press(key::Esc);
  ecr(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Screens, ABatchHeldElsewhereIsRefused) {
  kempa::test::OtherStation other(run_.local("lot0102"), kempa::test::OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  toBatch();
  term_.press(key::Enter).press(key::Esc).press(key::Esc);
  ecr(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_EQ(term_.pending(), 0u);
}

// A scripted terminal that runs a check before each wait for a key.
class WatchedTerminal : public screen::ScriptedTerminal {
 public:
  using ScriptedTerminal::ScriptedTerminal;
  std::function<void()> onWait;

 protected:
  screen::Key waitKey(std::optional<Clock::duration> deadline) override {
    if (onWait) onWait();
    return ScriptedTerminal::waitKey(deadline);
  }
};

TEST_F(Screens, WhileListeRunsAnotherStationCannotOpenTheBase) {
  WatchedTerminal t(clock_);
  run_.terminal = &t;
  int tries = 0, refused = 0;
  t.onWait = [&] {
    if (!t.shows("< Afisare >")) return;
    ++tries;
    kempa::test::OtherStation other(run_.shared("untforin"), kempa::test::OtherStation::Does::openShared);
    if (!other.holding()) ++refused;
  };
  t.press(key::Down).press(key::Enter).press(key::Enter);  // "c", mode t
  t.press(key::Enter).press(key::Esc, 3);                   // form 20, the lists passed
  t.press(key::Esc);                                        // the buttons: a new pass
  t.press(key::Esc);                                        // the mode question: the choice screen
  t.press(key::Esc);
  ecr(run_);
  EXPECT_GT(tries, 0);
  EXPECT_EQ(refused, tries);
  // After the check list the base is free again.
  kempa::test::OtherStation after(run_.shared("untforin"), kempa::test::OtherStation::Does::openShared);
  EXPECT_TRUE(after.holding());
}

}  // namespace

}  // namespace kempa::definitions::test
