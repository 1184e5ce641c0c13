// The special procedures menu: the pop-up `kemip` shown again after every bar and after Esc,
// until "Iesire". Every bar starts its modules by name, so a step not built yet says so through
// the registry and the menu comes back.
#include "transfers/proced.h"

#include "common/registry.h"
#include "platform/screen/menu.h"
#include "platform/screen/terminal.h"
#include "reports/output/visit.h"
#include "transfers/balances.h"
#include "transfers/choice.h"
#include "transfers/batch_checks.h"
#include "transfers/transfers.h"
#include "transfers/treasury.h"

namespace kempa::transfers {

namespace {

namespace sc = kempa::screen;
using K = ProcBar::Kind;

constexpr const char* kBudgetTitle = "ALEGERE TIP BUGET ";
constexpr const char* kBudgetHint = "Dupa alege tastati ESC";
constexpr int kMenuTop = 0, kMenuLeft = 14;

// Hot key 0 and an empty `runs` mark a position that starts nothing; kemexc() returns to the menu
// if it ever receives one.
ProcBar heading(std::string p) { return {K::heading, std::move(p), 0, {}}; }
// `n` must not be negative: the cast would turn -1 into a huge length and the string constructor
// would throw. 0 is allowed and gives an empty prompt.
ProcBar line(int n) { return {K::separator, std::string(static_cast<size_t>(n), '='), 0, {}}; }
ProcBar bar(std::string p, std::vector<std::string> runs, K kind = K::modules) {
  // Read before `p` is moved into the result, since a moved-from string no longer has a dependable
  // first letter. "A.-creare..." gives 'A'; "N1." and "N2." both give 'N'. A prompt that starts
  // with blanks would give a blank, which is why the exit entry is written out with its own 'I'.
  const char hot = p[0];
  return {kind, std::move(p), hot, std::move(runs)};
}

std::vector<ProcBar> make() {
  return {
      heading("CREARE LOTURI TRIM./AN PREC."),
      line(33),
      bar("A.-creare LOTBILAN din ANxx(prec.)-sold sf.per.(01,05,17-19,40)", {"selbilan"}),
      bar("B.-creare LOTBILTRIM din TRIMxx(prec) - sold initial,final(01,05,17-19,40)", {"selbiltrim"}),
      heading("CREARE LOTURI LUNA PREC."),
      line(33),
      bar("C.-creare lot date lunare-luna precedenta(Lot9910)-Cont de executie ", {"crea_lot_lunar"}),
      bar("D.-creare lot date lunare-luna precedenta(Lot9910)-Art.56 ", {"crea_lot_lunar56"}),
      bar("E.-creare lot date lunare-luna precedenta(Lot9910)-Bilant,Pl.rest ",
          {"crea_lot_lunarbiljud", "crea_lot_lunarbil"}, K::budgetType),
      heading("CREARE LOTURI TREZORERII"),
      line(33),
      bar("F.-creare LOT Trezorerii Stat pt. comparare (LOT8011)", {"unire_trez_stat"}),
      line(66),
      bar("G.-creare lot trezorerii Local pt. comparare(Lot8811)", {"unire_trez_local"}),
      bar("H.-insumare sectoare Bucuresti (din lot8811 creat anterior)", {"bucur", "centr_s", "formlots"},
          K::bucharest),
      line(66),
      heading("LOTURI STANDARD SI VERIFICARI CU LOT xx02"),
      line(41),
      bar("I.-creare lot standart din DFI02 - TRIMESTRU (Lotst)", {"crealotst"}),
      bar("J.-creare lot standart din DFI02 - LUNA (Lotst)", {"crealotst_luna"}),
      bar("K.-comparare lotXX02 cu lot standard(creat la pct.I sau J) ", {"complst"}),
      line(66),
      bar("L.-inreg. duble in lotXX02  ", {"dublura"}),
      bar("M.-Inregistrari duble in UNTFORIN(fis. centralizat)", {"dublura_ufi"}),
      bar("O.-verificare zecimale in lotXX02  ", {"verifzec"}),
      line(66),
      heading("N.-verificare sectiuni FUNCTIONARE/DEZVOLTARE "),
      bar("N1.    -venituri ", {"verif_f_d_ds"}),
      bar("N2.    -cheltuieli ", {"verif_f_d_ch_ds"}),
      line(66),
      bar("V. CALCUL FORM.49 (Bug.Locale-Pl.rest.- 49=51+52) ", {"cul_lot_49"}),
      line(0),  // the position left undefined: an empty line
      {K::exit, std::string(11, ' ') + "Iesire" + std::string(11, ' '), 'I', {}},
  };
}

// "JUDETE" or "MINISTERE" runs its module; "IESIRE" runs nothing.
void budgetType(Run& run, const ProcBar& b) {
  run.terminal->screen().clear();
  ChoiceDialog d;
  d.title = kBudgetTitle;
  d.hint = kBudgetHint;
  // One group of three buttons, so the answer is read from element 0. The first two buttons stand
  // in the same order as the bar's `runs`.
  d.groups = {{{"JUDETE", "MINISTERE", "IESIRE"}}};
  // "IESIRE" is button 2, while `runs` holds only indexes 0 and 1. The lookup below therefore
  // depends on this button coming back as no choice.
  d.exitButton = 2;
  const auto chosen = choose(run, d);
  run.terminal->screen().clear();
  // For bar E, 0 ("JUDETE") starts crea_lot_lunarbiljud and 1 ("MINISTERE") starts
  // crea_lot_lunarbil.
  if (chosen) startModule(run, b.runs[static_cast<size_t>((*chosen)[0])]);
}

}  // namespace

// Built on the first call and kept until the program ends, so references to its bars stay valid
// while a module runs.
const std::vector<ProcBar>& kemipBars() {
  static const std::vector<ProcBar> all = make();
  return all;
}

// The result tells proced() whether to show the menu again, not whether the work succeeded.
bool kemexc(Run& run, int index) {
  if (index < 0 || index >= static_cast<int>(kemipBars().size())) return true;  // nothing chosen
  const ProcBar& b = kemipBars()[static_cast<size_t>(index)];
  switch (b.kind) {
    case K::exit: return false;
    case K::budgetType: budgetType(run, b); break;
    // The chain receives only `run`; the names in `b.runs` are not passed to it.
    case K::bucharest: bucharestChain(run); break;
    case K::modules:
      // No outcome is checked between names: a second one would start as soon as the first
      // returned.
      for (const std::string& m : b.runs) startModule(run, m);
      break;
    case K::heading:
    case K::separator: break;
  }
  return true;
}

void proced(Run& run) {
  sc::Terminal& term = *run.terminal;
  term.screen().clear();
  output::Visit::recover(run);  // a bar H killed before it put the base back
  sc::PopupMenu kemip(term, kMenuTop, kMenuLeft, kProcedTitle);
  for (const ProcBar& b : kemipBars()) {
    switch (b.kind) {
      case K::heading: kemip.add(sc::Bar::heading(b.prompt)); break;
      case K::separator: kemip.add(sc::Bar::separator(b.prompt)); break;
      // Takes in the exit bar too, which has to be selectable because choosing it is what ends the
      // loop below.
      default: kemip.add(sc::Bar::choice(b.prompt, b.hot)); break;
    }
  }
  kemip.onEsc(sc::OnEsc::ShowAgain);
  // The body is empty because the condition does the work: it waits for a choice, runs it and
  // stops on false.
  while (kemexc(run, kemip.choose())) {
  }
  term.screen().clear();
}

// These strings are what the bars' `runs` are looked up by, so renaming a module means changing
// both; the compiler does not notice a mismatch.
void registerTransfers(Registry& r) {
  r.add("proced", proced);
  r.add("selbilan", selbilan);
  r.add("selbiltrim", selbiltrim);
  r.add("crea_lot_lunar", crea_lot_lunar);
  r.add("crea_lot_lunar56", crea_lot_lunar56);
  r.add("crea_lot_lunarbiljud", crea_lot_lunarbiljud);
  r.add("crea_lot_lunarbil", crea_lot_lunarbil);
  // The list type is spelled out because nested braces give the loop nothing to deduce it from.
  // Each function here must have the plain `void(Run&)` signature.
  for (const auto& [name, m] : std::initializer_list<std::pair<const char*, void (*)(Run&)>>{
           {"atastrez", atastrez}, {"atas_ven", atas_ven}, {"trsbil_trim", trsbil_trim},
           {"trsbil_tr1", trsbil_tr1}, {"ataslunar_a", ataslunar_a}, {"ataslunar", ataslunar},
           {"atastrez56", atastrez56}, {"trsbil_luna", trsbil_luna}, {"trsbil_trprec", trsbil_trprec},
           {"trsbil_anprec", trsbil_anprec}, {"atastranven", atastranven}, {"atasare_trim", atasare_trim},
           {"atasare_luna", atasare_luna}, {"unire_trez_stat", unire_trez_stat},
           {"unire_trez_local", unire_trez_local}, {"importrez", importrez},
           {"transf_bl2", transf_bl2}, {"bucur", bucur}})
    r.add(name, m);
  for (const auto& [name, m] : std::initializer_list<std::pair<const char*, void (*)(Run&)>>{
           {"infpln_m", infpln_m}, {"infpl20n", infpl20n}, {"infpln1_m", infpln1_m}, {"infpln2_m", infpln2_m},
           {"infpln20", infpln20}, {"infpln21", infpln21}, {"infpln56", infpln56}, {"infpln56_i", infpln56_i},
           {"infpln56_d", infpln56_d}, {"selbilantot", selbilantot}, {"selbilantot_l", selbilantot_l},
           {"selbilantot_s", selbilantot_s}, {"atasbil2009_tot", atasbil2009_tot},
           {"atasbiltot_s_l", atasbiltot_s_l}, {"bilant_extragere", bilant_extragere},
           {"bilant_atasare", bilant_atasare}, {"rd0_lit", rd0_lit}})
    r.add(name, m);
  // Wrapped explicitly so that it is registered as a module with arguments, unlike the plain
  // functions above.
  r.add("formlots", Registry::ModuleWithArgs(formlotsModule));
  registerSpecialChecks(r);
}

}  // namespace kempa::transfers
