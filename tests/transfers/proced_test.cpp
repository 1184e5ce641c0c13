// The special procedures menu and its choice dialogs: the bars as shown, the bars the cursor
// rests on and what each starts, Esc, the exit, and the budget-type dialog's answers.
#include <gtest/gtest.h>

#include "common/registry.h"
#include "fixture.h"
#include "platform/base/text.h"
#include "transfers/proced.h"
#include "transfers/transfers.h"

namespace kempa::transfers::test {
namespace {

// The 33 positions as the menu must show them.
const std::vector<std::string> kPrompts = {
    "CREARE LOTURI TRIM./AN PREC.",
    std::string(33, '='),
    "A.-creare LOTBILAN din ANxx(prec.)-sold sf.per.(01,05,17-19,40)",
    "B.-creare LOTBILTRIM din TRIMxx(prec) - sold initial,final(01,05,17-19,40)",
    "CREARE LOTURI LUNA PREC.",
    std::string(33, '='),
    "C.-creare lot date lunare-luna precedenta(Lot9910)-Cont de executie ",
    "D.-creare lot date lunare-luna precedenta(Lot9910)-Art.56 ",
    "E.-creare lot date lunare-luna precedenta(Lot9910)-Bilant,Pl.rest ",
    "CREARE LOTURI TREZORERII",
    std::string(33, '='),
    "F.-creare LOT Trezorerii Stat pt. comparare (LOT8011)",
    std::string(66, '='),
    "G.-creare lot trezorerii Local pt. comparare(Lot8811)",
    "H.-insumare sectoare Bucuresti (din lot8811 creat anterior)",
    std::string(66, '='),
    "LOTURI STANDARD SI VERIFICARI CU LOT xx02",
    std::string(41, '='),
    "I.-creare lot standart din DFI02 - TRIMESTRU (Lotst)",
    "J.-creare lot standart din DFI02 - LUNA (Lotst)",
    "K.-comparare lotXX02 cu lot standard(creat la pct.I sau J) ",
    std::string(66, '='),
    "L.-inreg. duble in lotXX02  ",
    "M.-Inregistrari duble in UNTFORIN(fis. centralizat)",
    "O.-verificare zecimale in lotXX02  ",
    std::string(66, '='),
    "N.-verificare sectiuni FUNCTIONARE/DEZVOLTARE ",
    "N1.    -venituri ",
    "N2.    -cheltuieli ",
    std::string(66, '='),
    "V. CALCUL FORM.49 (Bug.Locale-Pl.rest.- 49=51+52) ",
    "",
    "           Iesire           ",
};

// What the operation bars start, in their order (bar E through "JUDETE").
const std::vector<std::string> kStarted = {
    "selbilan",  "selbiltrim", "crea_lot_lunar", "crea_lot_lunar56", "crea_lot_lunarbiljud", "unire_trez_stat",
    "unire_trez_local", "bucur", "centr_s", "formlots", "crealotst", "crealotst_luna", "complst", "dublura",
    "dublura_ufi", "verifzec", "verif_f_d_ds", "verif_f_d_ch_ds", "cul_lot_49"};

// Every module the menu can start is replaced by a stub that only records its name, so a test sees
// what was started, and in which order, without any batch being built.
class Proced : public Transfers {
 protected:
  // crea_lot_lunarbil is registered too although kStarted lacks it: it is started only when bar E
  // is answered "MINISTERE".
  explicit Proced(int rows = 46) : Transfers(rows) {
    for (const char* m : {"selbilan", "selbiltrim", "crea_lot_lunar", "crea_lot_lunar56", "crea_lot_lunarbiljud",
                          "crea_lot_lunarbil", "unire_trez_stat", "unire_trez_local", "bucur", "centr_s", "formlots",
                          "crealotst", "crealotst_luna", "complst", "dublura", "dublura_ufi", "verifzec",
                          "verif_f_d_ds", "verif_f_d_ch_ds", "cul_lot_49"})
      modules_.add(m, [this, m](kempa::Run&) { started_.push_back(m); });
    // The run keeps only a pointer, so the registry has to be a member and last as long as the
    // fixture.
    run_.modules = &modules_;
  }

  // Finds bar E by its kind, not by a fixed position, and gives the zero-based index that `kemexc`
  // takes; -1 if there is no such bar.
  int barE() const {
    for (size_t i = 0; i < kemipBars().size(); ++i)
      if (kemipBars()[i].kind == ProcBar::Kind::budgetType) return static_cast<int>(i);
    return -1;
  }

  // Walks the menu from its first bar with Down and Enter, choosing each operation bar in turn
  // (bar E answered "JUDETE"), with Esc in between, then "Iesire".
  void walkEveryBar() {
    // The Esc comes before anything is chosen: the menu must show again with its first bar still
    // ready for Enter.
    term_.press(key::Esc).press(key::Enter);
    // The first bar was chosen above, so i runs over the other sixteen and i == 4 is bar E. The
    // seventeen bars give nineteen names in kStarted, since a bar may start more than one module.
    for (int i = 1; i < 17; ++i) {
      term_.press(key::Down).press(key::Enter);
      if (i == 4) term_.press(key::Esc, 2);  // bar E: JUDETE, Esc at the blank answer
      term_.press(key::Esc);
    }
    // One more Down must land on "Iesire". If the cursor also stopped on a heading or a ruler, the
    // count would be off and the menu would not be left here.
    term_.press(key::Down).press(key::Enter);
    // The whole script is queued before this call, which returns only when the menu is left.
    proced(run_);
  }

  Registry modules_;
  // Filled by the stubs and never emptied by them; a test that runs the menu twice clears it in
  // between.
  std::vector<std::string> started_;
};

// The same stubs on a screen of 34 rows, for a menu of 33 positions.
class ProcedOn34 : public Proced {
 protected:
  ProcedOn34() : Proced(34) {}
};

TEST_F(Proced, ShowsEveryPositionAsWritten) {
  // Stops the test on a wrong count, as the loop below indexes both lists with the same number.
  ASSERT_EQ(kemipBars().size(), kPrompts.size());
  for (size_t i = 0; i < kPrompts.size(); ++i) EXPECT_EQ(kemipBars()[i].prompt, kPrompts[i]) << "position " << i + 1;
  // End goes straight to "Iesire", so the menu is shown and left without starting anything.
  term_.press(key::Down).press(key::End).press(key::Enter);
  proced(run_);
  // The first screen in the history is the menu as it opened, before the keys moved the cursor.
  const std::string shown = term_.history().front();
  EXPECT_NE(shown.find("=================proceduri specifice================"), std::string::npos);
  for (const std::string& p : kPrompts) {
    // An empty text would be found in any screen, so the blank position proves nothing here.
    if (p.empty()) continue;
    // Some prompts end in blanks, which are cut before the search; leading blanks still count.
    EXPECT_NE(shown.find(kempa::rtrim(p)), std::string::npos) << p;
  }
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Proced, TheCursorRestsOnOperationBarsOnlyAndOnlyIesireLeaves) {
  walkEveryBar();
  EXPECT_EQ(started_, kStarted);
  EXPECT_EQ(term_.pending(), 0u) << "Esc showed the menu again each time";
  // Up from the first bar goes round to "Iesire".
  started_.clear();
  // Home makes sure of the first bar whatever was chosen last; Up from there must wrap round to
  // the end.
  term_.press(key::Home).press(key::Up).press(key::Enter);
  proced(run_);
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(term_.pending(), 0u);
}

// The same walk and the same names as on the larger screen, so no bar may be lost where room is
// short.
TEST_F(ProcedOn34, EveryBarCanBeReachedOnTheSmallestScreen) {
  walkEveryBar();
  EXPECT_EQ(started_, kStarted);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Proced, ABarNotBuiltSaysSoAndTheMenuComesBack) {
  // Takes the place of the stubs, so that no name is found; it is local and has to outlive the
  // call of `proced`.
  Registry empty;
  run_.modules = &empty;
  // "F" goes to the bar by its letter; End and Enter then work only if the menu has come back
  // after the message.
  term_.type("F").press(key::Enter).press(key::End).press(key::Enter);
  proced(run_);
  EXPECT_TRUE(term_.showed("Modulul 'unire_trez_stat' nu este inca disponibil"));
  EXPECT_EQ(term_.pending(), 0u);
}

// Bar E is run directly, without the menu. The buttons open on JUDETE, so Down reaches MINISTERE
// and Up wraps round to IESIRE; Esc closes them and brings the d/n question. Esc on a blank answer
// goes on, but after "n" that answer is still there, so Esc then returns to the buttons. This is
// why the fourth case needs three: buttons, the kept "n", buttons again, and only then "d".
TEST_F(Proced, TheBudgetDialogAsksAgainOnJudeteAndKeepsItsLastAnswer) {
  struct Case {
    const char* name;
    std::function<void(screen::ScriptedTerminal&)> keys;
    std::vector<std::string> started;
  };
  const Case cases[] = {
      {"MINISTERE, d", [](auto& t) { t.press(key::Down).press(key::Enter).press(key::Esc).type("d"); },
       {"crea_lot_lunarbil"}},
      // After "n" the buttons come back on JUDETE.
      {"MINISTERE, n, Esc, d",
       [](auto& t) { t.press(key::Down).press(key::Enter).press(key::Esc).type("n").press(key::Esc).type("d"); },
       {"crea_lot_lunarbiljud"}},
      {"Esc on the blank answer goes on", [](auto& t) { t.press(key::Esc, 2); }, {"crea_lot_lunarbiljud"}},
      {"Esc after n asks again",
       [](auto& t) { t.press(key::Esc).type("n").press(key::Esc, 3).type("d"); }, {"crea_lot_lunarbiljud"}},
      {"Enter on the blank answer asks the question again",
       [](auto& t) { t.press(key::Esc).press(key::Enter).type("D"); }, {"crea_lot_lunarbiljud"}},
      {"IESIRE runs nothing", [](auto& t) { t.press(key::Up).press(key::Enter).press(key::Esc); }, {}},
  };
  for (const Case& c : cases) {
    // The stubs add to one list, so it is emptied before each case.
    started_.clear();
    c.keys(term_);
    // True even for IESIRE, which leaves only the dialog: the case starts nothing, yet the call
    // still succeeds.
    EXPECT_TRUE(kemexc(run_, barE())) << c.name;
    EXPECT_EQ(started_, c.started) << c.name;
    // A key left over would mean that the dialog closed sooner than the case describes, and would
    // spill into the next one.
    EXPECT_EQ(term_.pending(), 0u) << c.name;
  }
  EXPECT_TRUE(term_.showed("ALEGERE TIP BUGET\n"));
  EXPECT_TRUE(term_.showed("Dupa alege tastati ESC"));
  EXPECT_TRUE(term_.showed("CORECT?(d/n)"));
}

}  // namespace
}  // namespace kempa::transfers::test
