// The maintenance menu through the scripted terminal: its 44 prompts, moves over headings, every
// bar in view on the smallest screen, each bar's module, and Esc and "Iesire".
#include <gtest/gtest.h>

#include <sstream>

#include "fixture.h"
#include "maintenance/maintenance.h"
#include "platform/screen/terminal.h"

namespace kempa::maintenance::test {
namespace {

namespace sc = kempa::screen;

// The prompts as the menu shows them, top to bottom.
const std::vector<std::string> kPrompts = {
    " ",
    "  A. -anulare sume dintr-un lot ",
    "  B. -blocare/deblocare inregistrari din lot",
    "  C. -stergerea inregistrarilor nule dintr-un lot sau a unui titular",
    "======================================================",
    "  D. -atasarea unui lot sursa la un lot destinatie si activare validare",
    "  E. -reintroducerea unui lot sau a unui titular specificat,in validare",
    "  F. -arhivare sume in baza centrala",
    "  G. -schimbare secventa corelatii",
    "  H. -stergere varianta  corelatii",
    "  II. -control corelatii - DFI",
    "  J. -blocare corelatii ",
    "  K. -activare octet validare lot",
    "  L. -construire lot cu mai multi titulari, din lot standard",
    "  M. -redenumire lot si introducere in validare",
    "  N. -actualizare continut coloane in lot",
    "  O. -extragere indicatori,titulari din baza centrala in lot",
    "  P. -indexare lot   ",
    "  R. -Verificare sume pe orizontala (an= suma trimestre) ",
    "  S. -SALVARE BAZE LOCALE ",
    "  T. -Extragerea unui titular din lot cu mai multi titulari ",
    "  U. -atasare plan,venituri-ch trezorerii,solduri prec. TRIMESTRU. ",
    "  V. -atasare plan,venituri-ch trezorerii,solduri prec. LUNA ",
    "  X. -Refacere structura lot",
    "  Y. -Modifica numarul de valori din lot",
    "  Z. -Schimbare cod ordonator",
    "  W. -Atasare tranven din trezorerii in Lot8902.",
    "  WZ. -Arhivare/Dezarhivare",
    " PREGATIRE LOTXX02 PENTRU LUCRARE LUNARA  ===JUDETE===",
    "  WA. -Sursele 06,07,11,10,15-det. nivel articol",
    "  WB. -Titlul 56",
    "         ===MINISTERE===",
    "  WC. -Sursele 20-det. nivel articol",
    "  WD. -Titlul 56",
    "         ===EXTRAGERI/ATASARI/VERIFICARI DIN UNTFORIN (pt.DDS)===",
    "  WE. -Extragere(form. 01,17,18,19,40...50) din an precedent",
    "  WF. -Atasare (form. 01,17,18,19,40...50)",
    "  WG. -Verificare pe total sectoare(form. 01,17,18,19,40...50)",
    "  WH. -Randuri literale in UNTFORIN",
    "  WW. -Blocare corelatii(ff:81,82,83,85) pentru MINISTERE/PLIXA/ACT.PROP.",
    "  WX. -Import fisiere tip .txt de la trezorerii",
    "  WY. -Creare lot8811 pentru verificare DDS cu trezorerii",
    "  WZ. -Atasare lot8811- in lotXX02 pentru verificare DDS cu trezorerii",
    "           Iesire           ",
};

// The module each operation bar starts, top to bottom.
const std::vector<std::string> kStarts = {
    "intslo", "lotbl", "intsva", "intlva", "intunt", "intava", "intcos", "intcov", "intdfi", "corbl",
    "intoct", "intgli", "intren", "intcol", "ext", "indexlot", "verifloc", "salvlot", "copiere1",
    "atasare_trim", "atasare_luna", "refstru", "lotnrvds", "schcodord", "atastranven", "intarhdds",
    "lunar_ve", "lunar_no1", "lunar_min_ve", "lunar_no1", "bilant_extragere", "bilant_atasare",
    "veribil_tr1sin", "rd0_lit", "corbl_actpr", "importrez", "transf_bl2", "atastrez"};

// Runs the menu with scripted keys. Tests register recording modules when they need to know what a
// bar starts, and read the highlighted bar off the screen cells when they need to know where the
// menu stands.
class Menu : public Maintenance {
 protected:
  explicit Menu(int rows = 34) : Maintenance(rows) {}
  // Every name the bars start, recorded instead of run.
  void recordAll() {
    // The name is captured by value, so the stored function doesn't depend on the loop variable.
    // lunar_no1 is in the list twice, and both entries record the same name, so the repeated add
    // makes no difference to the result.
    for (const std::string& n : kStarts) modules_.add(n, [this, n](kempa::Run&) { started_.push_back(n); });
  }
  // The text of the highlighted bar, read while the menu waits.
  std::string highlighted() const {
    // Scans from the top left for the first cell in reverse video, which is taken as the start of
    // the bar. The text runs from there to the next "|", the menu's border. The cell column is
    // used as an offset into the row's string, so this relies on one byte for each column.
    for (int r = 0; r < term_.rows(); ++r)
      for (int c = 0; c < term_.cols(); ++c)
        if (term_.cellAt(r, c).attr & sc::attr::Reverse) {
          const std::string row = term_.row(r);
          return row.substr(static_cast<size_t>(c), row.find('|', static_cast<size_t>(c)) - static_cast<size_t>(c));
        }
    // No reverse cell gives an empty string, which then fails the comparison with the expected
    // prompt.
    return {};
  }
  void run() {
    kemin(run_);
    // Keys left over would mean that the menu ended earlier than the script expected.
    EXPECT_EQ(term_.pending(), 0u) << seen();
  }
  std::vector<std::string> started_;
};

// The title and the 44 prompts need at least 45 lines, more than the default 34, so the picture
// can be checked whole only on this taller screen.
class TallMenu : public Menu {
 protected:
  TallMenu() : Menu(48) {}
};

TEST_F(TallMenu, TheFortyFourPromptsInOrderUnderTheTitle) {
  std::string picture;
  // The trap copies the picture when F10 comes up in the script, while the menu is still open;
  // after the run the screen has been cleared.
  sc::KeyTrap look(term_, key::F10, [&] { picture = term_.screenText(); });
  // Two prompts begin with "I": the first press goes to "II." and the second to "Iesire", where
  // Enter ends the menu.
  term_.press(key::F10).press(key::ch('I')).press(key::ch('I')).press(key::Enter);
  run();
  ASSERT_EQ(kemipBars().size(), 44u);
  std::vector<std::string> lines;
  std::istringstream in(picture);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 46u);
  EXPECT_NE(lines[0].find(kMenuTitle), std::string::npos) << lines[0];
  // The text of each prompt starts just after the left border, whose column is taken from the
  // first line under the title.
  const size_t left = lines[1].find('|') + 1;
  for (size_t i = 0; i < kPrompts.size(); ++i) {
    const std::string& want = kPrompts[i];
    EXPECT_EQ(lines[i + 1].substr(left, want.size()), want) << i;
  }
}

TEST_F(Menu, DownPassesOverHeadingsAndEveryBarStartsItsName) {
  recordAll();
  // Down from "C." lands on "D.", from "WB." on "WC.".
  term_.press(key::ch('C')).press(key::Down).press(key::Enter);
  term_.press(key::Home);
  // Home stands on "A.", operation 0. Headings are not counted by Down, so 27 presses reach
  // operation 27, "WB.", whose module is lunar_no1.
  for (int i = 0; i < 27; ++i) term_.press(key::Down);  // "WB."
  term_.press(key::Down).press(key::Enter);
  // Then every operation bar, from the top, by its place.
  for (size_t k = 0; k < kStarts.size(); ++k) {
    // Starting from Home each time makes the count independent of where the last choice left the
    // bar. With k = 3, three presses reach "D." and start intlva.
    term_.press(key::Home);
    for (size_t i = 0; i < k; ++i) term_.press(key::Down);
    term_.press(key::Enter);
  }
  term_.press(key::End).press(key::Enter);  // "Iesire"
  run();
  // "C" chose C.; the menu came back on it and Down landed on D.
  ASSERT_EQ(started_.size(), kStarts.size() + 3) << seen();
  EXPECT_EQ(started_[0], "intsva");
  EXPECT_EQ(started_[1], "intlva");
  EXPECT_EQ(started_[2], "lunar_min_ve");
  // The first three entries come from the separate moves above; the remaining 38 must follow the
  // list exactly.
  EXPECT_EQ(std::vector<std::string>(started_.begin() + 3, started_.end()), kStarts);
}

TEST_F(Menu, OnTheSmallestScreenEveryBarIsReachedInView) {
  std::vector<std::string> seenBars;
  // The lists the callback fills are declared before the trap, so they outlive it.
  sc::KeyTrap look(term_, key::F10, [&] { seenBars.push_back(highlighted()); });
  std::vector<std::string> choosable;
  // Headings are left out, because Down never stops on them: 38 operations and the exit make 39
  // bars.
  for (const KemBar& b : kemipBars())
    if (b.kind == KemBar::Kind::operation || b.kind == KemBar::Kind::exit) choosable.push_back(b.prompt());
  term_.press(key::F10);
  // One look is taken at the top and one after each of the 38 moves. A bar scrolled out of view
  // would have no reverse cell and give an empty text.
  for (size_t i = 1; i < choosable.size(); ++i) term_.press(key::Down).press(key::F10);
  term_.press(key::Enter);  // "Iesire"
  run();
  ASSERT_EQ(seenBars.size(), choosable.size());
  for (size_t i = 0; i < choosable.size(); ++i)
    EXPECT_EQ(seenBars[i].substr(0, choosable[i].size()), choosable[i]) << i;
}

TEST_F(Menu, AnUnknownModuleGivesTheNoticeAndEscShowsTheMenuAgain) {
  // Esc doesn't leave the menu, so both presses are used up and the keys after them still reach
  // it.
  term_.press(key::Esc).press(key::Esc);       // the menu comes back
  term_.press(key::ch('B')).press(key::Enter);  // "lotbl" is not built: the notice
  term_.press(key::End).press(key::Enter);
  run();
  EXPECT_TRUE(term_.showed("Modulul 'lotbl' nu este inca disponibil"));
  EXPECT_TRUE(term_.showed(kMenuTitle));
  // This reads the picture as it stands after the run, whereas the checks above ask what was shown
  // at some time during it.
  EXPECT_EQ(term_.screenText().find("INTRETINERE"), std::string::npos);  // the screen is cleared
}

TEST_F(Menu, ChoiceDialogsStartOnTheClearedScreen) {
  std::string under;
  modules_.add("atasare_trim", [&](kempa::Run&) { under = term_.screenText(); });
  // Puts text on the screen before the menu opens; it must be gone by the time the module starts,
  // not just the menu itself.
  term_.screen().put(30, 100, "RAMAS");
  term_.press(key::ch('U')).press(key::End).press(key::Enter);
  run();
  EXPECT_EQ(under.find("RAMAS"), std::string::npos);
  EXPECT_EQ(under.find("INTRETINERE"), std::string::npos);  // the menu is hidden
}

}  // namespace
}  // namespace kempa::maintenance::test
