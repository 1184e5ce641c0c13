#include "shell/menus.h"

namespace kempa::shell {

namespace {

using Rule = std::function<bool(const Run&)>;

bool is(const Run& r, Role role) { return r.parol && *r.parol == role; }

const Rule everyRole = [](const Run&) { return true; };
const Rule nobody = [](const Run&) { return false; };
const Rule adminOnly = [](const Run& r) { return is(r, Role::administrator); };
const Rule notRestricted = [](const Run& r) { return r.parol && !is(r, Role::restricted_operator); };
const Rule barP = [](const Run& r) { return is(r, Role::administrator) || r.bifa == 1; };
const Rule networkOnly = [](const Run& r) { return r.network(); };

Bar choice(char hot, std::string prompt, Rule rule, std::string starts) {
  return Bar{Bar::Kind::choice, hot, std::move(prompt), std::move(rule), std::move(starts)};
}
Bar separator() { return Bar{Bar::Kind::separator, 0, std::string(56, '='), nobody, {}}; }
Bar exitBar(char hot) { return Bar{Bar::Kind::exit, hot, "Iesire", everyRole, {}}; }

}  // namespace

std::vector<Bar> kempBars() {
  return {
      choice('A', "A. nomenclatoare", everyRole, kPopnom),
      choice('B', "B. corelatii intre indicatori", everyRole, "corel"),
      choice('C', "C. generare", adminOnly, "genlot1"),
      separator(),
      choice('E', "E. preluare,actualizare indicatori", notRestricted, "act_sortds"),
      choice('F', "F. verificare indicatori", notRestricted, "fords"),
      choice('G', "G. control general si centralizare indicatori", everyRole, "centrds"),
      separator(),
      choice('H', "H. calcule", adminOnly, kPopcul),
      separator(),
      choice('J', "J. pregatire editare", adminOnly, "par"),
      choice('K', "K. antete,capete pentru situatii de iesire", everyRole, "anc"),
      separator(),
      choice('P', "P. afisare indicatori,titulari", barP, "ecr"),
      choice('M', "M. editare situatii de iesire", everyRole, "edt"),
      choice('O', "O. Editari BUGETE PE SECTIUNI", everyRole, kPeriodChoice),
      choice('O', "O. Editari FORMULARE 01,02,25 CONSOLIDATE(excedent/deficit)", everyRole, "creuficons"),
      choice('N', "N. reintroducerea unui lot in validare", everyRole, "intunt"),
      choice('T', "T. utilitare de intretinere sistem", adminOnly, "kemin"),
      choice('U', "U. proceduri speciale", adminOnly, "proced"),
      choice('V', "V. CALCUL TOTAL FORM.40,73(Bugete Locale-Pl.rest.ParteaI,II)", adminOnly, "cul_lot"),
      choice('W', "W. Editare formulare din Lotxxxx", adminOnly, "ulvo"),
      exitBar('s'),
  };
}

std::vector<Bar> popnomBars() {
  return {
      choice('A', "A. nomenclator INDICATORI", everyRole, "actindds"),
      choice('B', "B. nomenclator ORDONATORI", everyRole, "actopc"),
      choice('C', "C. nomenclator SURSE FINANTARE", everyRole, "actsursa"),
      choice('D', "D. nomenclator FORMULARE", everyRole, "actfrm"),
      choice('E', "E. nomenclator COLOANE", everyRole, "actcolds"),
      choice('F', "F. nomenclator VARIANTE", everyRole, "actvar"),
      choice('G', "G. nomenclator TIPURI INDICATORI", everyRole, "acttipi"),
      choice('H', "H. nomenclator MOD DETALIERE", everyRole, "actdet"),
      exitBar('I'),
  };
}

std::vector<Bar> popculBars() {
  return {
      choice('A', "A. Calcul indicatori derivati", everyRole, "cul"),
      choice('B', "B. Calcul detaliere subv+transf+alte...", everyRole, "calcdetj"),
      choice('C', "C. Calcul CAPITOL consolidat toate sursele", networkOnly, "cencap"),
      choice('C', "C1.Calcul CAPITOL consolidat sector 4(cont 2011)", networkOnly, "cencap_s4"),
      choice('D', "D. Calcul Total Institutii Publice(sf.an Autofin)", networkOnly, "ceninst"),
      choice('E', "E. Calcul detaliere consolid ven,ch", nobody, {}),
      exitBar('I'),
  };
}

std::string kempTitle(const Run& run) { return run.network() ? kTitleNetwork : kTitleMono; }

std::string barText(const Bar& bar) {
  switch (bar.kind) {
    case Bar::Kind::separator: return bar.prompt;
    case Bar::Kind::exit: return "  " + bar.prompt;
    case Bar::Kind::choice: break;
  }
  return "-" + bar.prompt;
}

}  // namespace kempa::shell
