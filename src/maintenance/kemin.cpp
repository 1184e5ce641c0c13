// The maintenance menu `kemin` and its selection handler `kemexc`: 44 bars as one table, shown
// again and again until "Iesire". Each operation bar starts its module by name, so a bar whose
// module is not built yet gives the registry's notice and the menu comes back.
#include <algorithm>

#include "common/registry.h"
#include "maintenance/archive.h"
#include "maintenance/extraction.h"
#include "maintenance/maintenance.h"
#include "platform/screen/menu.h"
#include "platform/screen/terminal.h"

namespace kempa::maintenance {

namespace {

namespace sc = kempa::screen;
using Kind = KemBar::Kind;

// `starts` is the name handed to `startModule`. The final `false` is `dialog`, so `kemexc` does
// not clear the screen before the start.
KemBar op(std::string label, std::string text, std::string starts) {
  return {Kind::operation, std::move(label), std::move(text), std::move(starts), false};
}
// A bar that shows its choice dialog on the cleared screen before its chain.
KemBar choice(std::string label, std::string text, std::string starts) {
  return {Kind::operation, std::move(label), std::move(text), std::move(starts), true};
}
// Headings and separators leave `label` and `starts` empty; `kemexc` returns before it would use
// them.
KemBar heading(std::string text) { return {Kind::heading, {}, std::move(text), {}, false}; }
KemBar separator(std::string text) { return {Kind::separator, {}, std::move(text), {}, false}; }

}  // namespace

// The text of the bar as shown, also used by `kemin` to measure the menu. Label "A." with text
// "-anulare sume dintr-un lot " gives two spaces, "A.", a space and the text. The exit bar has no
// text in the table; its 28 characters are made here, 11 spaces on each side of "Iesire".
std::string KemBar::prompt() const {
  switch (kind) {
    case Kind::heading:
    case Kind::separator: return text;
    case Kind::exit: return std::string(11, ' ') + "Iesire" + std::string(11, ' ');
    case Kind::operation: break;
  }
  return "  " + label + " " + text;
}

// The first character of the label, or '\0' for a bar that cannot be chosen. Values are not
// unique: "II." gives 'I' like the exit bar, and "W." and "WA." both give 'W'. Nothing here may
// therefore use the character to identify a bar.
char KemBar::hot() const {
  if (kind == Kind::exit) return 'I';
  return kind == Kind::operation && !label.empty() ? label[0] : '\0';
}

const std::vector<KemBar>& kemipBars() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. Position is what identifies a bar: `kemin` uses the chosen number as an index into this
  // vector. Labels cannot serve for that, as "WZ." stands on two bars with different modules.
  static const std::vector<KemBar> bars = {
      heading(" "),
      op("A.", "-anulare sume dintr-un lot ", "intslo"),
      op("B.", "-blocare/deblocare inregistrari din lot", "lotbl"),
      op("C.", "-stergerea inregistrarilor nule dintr-un lot sau a unui titular", "intsva"),
      separator("======================================================"),
      op("D.", "-atasarea unui lot sursa la un lot destinatie si activare validare", "intlva"),
      op("E.", "-reintroducerea unui lot sau a unui titular specificat,in validare", "intunt"),
      op("F.", "-arhivare sume in baza centrala", "intava"),
      op("G.", "-schimbare secventa corelatii", "intcos"),
      op("H.", "-stergere varianta  corelatii", "intcov"),
      op("II.", "-control corelatii - DFI", "intdfi"),
      op("J.", "-blocare corelatii ", "corbl"),
      op("K.", "-activare octet validare lot", "intoct"),
      op("L.", "-construire lot cu mai multi titulari, din lot standard", "intgli"),
      op("M.", "-redenumire lot si introducere in validare", "intren"),
      op("N.", "-actualizare continut coloane in lot", "intcol"),
      op("O.", "-extragere indicatori,titulari din baza centrala in lot", "ext"),
      op("P.", "-indexare lot   ", "indexlot"),
      op("R.", "-Verificare sume pe orizontala (an= suma trimestre) ", "verifloc"),
      op("S.", "-SALVARE BAZE LOCALE ", "salvlot"),
      op("T.", "-Extragerea unui titular din lot cu mai multi titulari ", "copiere1"),
      choice("U.", "-atasare plan,venituri-ch trezorerii,solduri prec. TRIMESTRU. ", "atasare_trim"),
      choice("V.", "-atasare plan,venituri-ch trezorerii,solduri prec. LUNA ", "atasare_luna"),
      op("X.", "-Refacere structura lot", "refstru"),
      op("Y.", "-Modifica numarul de valori din lot", "lotnrvds"),
      op("Z.", "-Schimbare cod ordonator", "schcodord"),
      op("W.", "-Atasare tranven din trezorerii in Lot8902.", "atastranven"),
      op("WZ.", "-Arhivare/Dezarhivare", "intarhdds"),
      heading(" PREGATIRE LOTXX02 PENTRU LUCRARE LUNARA  ===JUDETE==="),
      op("WA.", "-Sursele 06,07,11,10,15-det. nivel articol", "lunar_ve"),
      op("WB.", "-Titlul 56", "lunar_no1"),
      heading("         ===MINISTERE==="),
      op("WC.", "-Sursele 20-det. nivel articol", "lunar_min_ve"),
      op("WD.", "-Titlul 56", "lunar_no1"),
      heading("         ===EXTRAGERI/ATASARI/VERIFICARI DIN UNTFORIN (pt.DDS)==="),
      choice("WE.", "-Extragere(form. 01,17,18,19,40...50) din an precedent", "bilant_extragere"),
      choice("WF.", "-Atasare (form. 01,17,18,19,40...50)", "bilant_atasare"),
      op("WG.", "-Verificare pe total sectoare(form. 01,17,18,19,40...50)", "veribil_tr1sin"),
      op("WH.", "-Randuri literale in UNTFORIN", "rd0_lit"),
      op("WW.", "-Blocare corelatii(ff:81,82,83,85) pentru MINISTERE/PLIXA/ACT.PROP.", "corbl_actpr"),
      op("WX.", "-Import fisiere tip .txt de la trezorerii", "importrez"),
      op("WY.", "-Creare lot8811 pentru verificare DDS cu trezorerii", "transf_bl2"),
      op("WZ.", "-Atasare lot8811- in lotXX02 pentru verificare DDS cu trezorerii", "atastrez"),
      {Kind::exit, {}, {}, {}, false},
  };
  return bars;
}

// False only for the exit bar, which ends the loop in `kemin`. A heading or separator returns true
// without starting anything, so the menu is simply shown again.
bool kemexc(Run& run, const KemBar& bar) {
  if (bar.kind == Kind::exit) return false;
  if (bar.kind != Kind::operation) return true;
  sc::Surface& s = run.terminal->screen();
  if (bar.dialog) s.clear();
  startModule(run, bar.starts);
  // Removes what the module left on the screen before the menu is drawn again.
  s.clear();
  return true;
}

void kemin(Run& run) {
  sc::Terminal& term = *run.terminal;
  term.screen().clear();
  const std::vector<KemBar>& bars = kemipBars();
  // Starts from the title, so the menu is measured by the longer of the title and the widest bar.
  size_t width = std::string(kMenuTitle).size();
  for (const KemBar& b : bars) width = std::max(width, b.prompt().size());
  // Centres the menu. With 80 columns and a width of 60 it starts at column (80 - 60 - 2) / 2 = 9;
  // with a width of 90 the result is -6 and `max` makes it 0. The cast to `int` is needed, since
  // an unsigned subtraction would wrap to a huge number instead of going below zero.
  sc::PopupMenu kemip(term, 0, std::max(0, (term.cols() - static_cast<int>(width) - 2) / 2), kMenuTitle);
  // Adds exactly one menu bar per entry, headings and separators included, and in the same order.
  // Skipping one would shift the numbers and start the wrong module.
  for (const KemBar& b : bars) {
    switch (b.kind) {
      case Kind::heading: kemip.add(sc::Bar::heading(b.prompt())); break;
      case Kind::separator: kemip.add(sc::Bar::separator(b.prompt())); break;
      case Kind::operation:
      case Kind::exit: kemip.add(sc::Bar::choice(b.prompt(), b.hot())); break;
    }
  }
  kemip.onEsc(sc::OnEsc::ShowAgain);
  for (;;) {
    const int i = kemip.choose();
    // A negative number is no choice. It must be caught before the cast below, which would turn -1
    // into an enormous index.
    if (i < 0) continue;
    if (!kemexc(run, bars[static_cast<size_t>(i)])) break;
  }
  term.screen().clear();
}

// The names are the strings the bars carry in `starts`, so a name changed here must be changed in
// `kemipBars` too. `extindt1` and `extinds` are registered although no bar of this menu starts
// them.
void registerMaintenance(Registry& r) {
  r.add("kemin", kemin);
  r.add("intslo", intslo);
  r.add("intsva", intsva);
  r.add("intoct", intoct);
  r.add("intlva", intlva);
  r.add("intren", intren);
  r.add("intgli", intgli);
  r.add("copiere1", copiere1);
  r.add("schcodord", schcodord);
  r.add("intava", intava);
  r.add("intarhdds", intarhdds);
  r.add("intcos", intcos);
  r.add("intcov", intcov);
  r.add("intdfi", intdfi);
  r.add("corbl", corbl);
  r.add("corbl_actpr", corbl_actpr);
  r.add("lotbl", lotbl);
  r.add("intcol", intcol);
  r.add("indexlot", indexlot);
  r.add("verifloc", verifloc);
  // The lambda registers a callable that takes just the run and returns nothing, whatever the full
  // signature of `salvlot`.
  r.add("salvlot", [](Run& run) { salvlot(run); });
  r.add("refstru", refstru);
  r.add("lotnrvds", lotnrvds);
  r.add("ext", ext);
  r.add("extindt1", extindt1);
  r.add("extinds", extinds);
  r.add("lunar_ve", lunar_ve);
  r.add("lunar_min_ve", lunar_min_ve);
  r.add("lunar_no1", lunar_no1);
}

}  // namespace kempa::maintenance
