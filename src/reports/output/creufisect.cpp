// The three twin section drivers as one driver over a table of their differences. Each visits the
// central base for the whole driver; a section marks it, builds the section base, recomputes and
// calculates it, prints the accepted works and copies the full base of the start back.
#include <vector>

#include "common/erori.h"
#include "common/guard.h"
#include "common/registry.h"
#include "platform/screen/confirm.h"
#include "platform/screen/menu.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "reports/output/sections.h"

namespace kempa::output {

namespace sc = kempa::screen;
namespace tb = kempa::table;

void registerSavers(Registry& r);

namespace {

constexpr const char* kBarA = "-A.Sectiunea de functionare";
constexpr const char* kBarB = "-B.Sectiunea de dezvoltare";
constexpr const char* kExit = "             Iesire";
constexpr const char* kCreated = "S-a creat untforin pt.sectiunea de ";
constexpr const char* kCalc = "SE EXECUTA CALCUL : COD VARIANTA ";
constexpr const char* kCalcUnits = " (TOTAL SI TITULARI)";
constexpr const char* kEditing = "EDITARE pentru sectiunea de ";
constexpr const char* kEnter = "Tastati ENTER";
constexpr const char* kTotal = "ufitotal";
// Run in this order for an accepted work: the selection fills `l11` before the preparation and the
// print, and the section's saver follows them.
constexpr const char* kChain[] = {"sel", "vecobtdsj", "edtcomds"};

struct Work {
  const char* code;
  const char* label;
};

// What `section` needs to treat both sections alike: `list` and `copy` go to `creufi`, `second` is
// calculated after variant "65", and `copy` is also what the base is restored from at the end.
struct Section {
  const char* name;    // FUNCTIONARE, DEZVOLTARE
  const char* list;    // the section list
  const char* copy;    // the source copy
  const char* second;  // the second calculation variant
  const char* kept;    // the kept section base; "" = none
  const char* saver;
  std::vector<Work> works;
};

// One driver's texts and its two sections, bar A running `a` and bar B running `b`.
struct Twin {
  const char* module;
  const char* title;
  const char* heading;
  const char* separator;
  Section a, b;
};

// Work codes belong to their twin: "14" is a work of FUNCTIONARE here but of DEZVOLTARE in
// `kCounties`, so a row cannot be moved between the tables unchanged.
const Twin kLocal = {
    "creufisect_local",
    "Pregatire prelucrari sectiunea functionare/dezvoltare-Trim QEN ",
    " Pregatire untforin     ",
    " ==================================",
    {"FUNCTIONARE", "nomindf", "ufifunct", "92", "functionare", "cre_l11f",
     {{"14", "LUCRAREA 14 - COMUNICARI (BUGET LOCAL 02 - VENITURI)"},
      {"15", "LUCRAREA 15 - COMUNICARI(BUGET LOCAL 02 - CHELTUIELI)"},
      {"16", "LUCRAREA 16 - COMUNICARI(VENITURI PROPRII 10 - VENITURI)"},
      {"17", "LUCRAREA 17 - COMUNICARI(VENITURI PROPRII 10 - CHELTUIELI)"},
      {"25", "LUCRAREA 25 - COMUNICARI(CREDITE INTERNE 07 - CHELTUIELI)"},
      {"27", "LUCRAREA 27 - COMUNICARI(CREDITE EXTERNE 06 - CHELTUIELI)"}}},
    {"DEZVOLTARE", "nomindd", "ufidezv", "93", "dezvoltare", "cre_l11d",
     {{"18", "LUCRAREA 18 - COMUNICARI(BUGET LOCAL 02 - VENITURI)"},
      {"19", "LUCRAREA 19 - COMUNICARI(BUGET LOCAL 02 - CHELTUIELI)"},
      {"20", "LUCRAREA 20 - COMUNICARI(VENITURI PROPRII 10 - VENITURI))"},
      {"21", "LUCRAREA 21 - COMUNICARI(VENITURI PROPRII 10 - CHELTUIELI)"},
      {"26", "LUCRAREA 26 - COMUNICARI(CREDITE INTERNE 07 - CHELTUIELI)"},
      {"28", "LUCRAREA 28 - COMUNICARI(CREDITE EXTERNE 06 - CHELTUIELI)"}}},
};

const Twin kCounties = {
    "creufisect",
    "Pregatire prelucrari sectiunea functionare/dezvoltare- Trim judete  ",
    " Pregatire untforin  ",
    "===================================",
    {"FUNCTIONARE", "nomindf", "ufifunct", "92", "functionare", "cre_l11f",
     {{"10", "LUCRAREA 10 - COMUNICARI (BUGET LOCAL 02 - VENITURI)"},
      {"11", "LUCRAREA 11 - COMUNICARI(BUGET LOCAL 02 - CHELTUIELI)"},
      {"12", "LUCRAREA 12 - COMUNICARI(VENITURI PROPRII 10 - VENITURI)"},
      {"13", "LUCRAREA 13 - COMUNICARI(VENITURI PROPRII 10 - CHELTUIELI)"},
      {"18", "LUCRAREA 18 - COMUNICARI(CREDITE INTERNE 07 - CHELTUIELI)"},
      {"50", "LUCRAREA 50 - COMUNICARI(CREDITE EXTERNE 06 - CHELTUIELI)"}}},
    {"DEZVOLTARE", "nomindd", "ufidezv", "93", "dezvoltare", "cre_l11d",
     {{"14", "LUCRAREA 14 - COMUNICARI(BUGET LOCAL 02 - VENITURI)"},
      {"15", "LUCRAREA 15 - COMUNICARI(BUGET LOCAL 02 - CHELTUIELI)"},
      {"16", "LUCRAREA 16 - COMUNICARI(VENITURI PROPRII 10 - VENITURI)"},
      {"17", "LUCRAREA 17 - COMUNICARI(VENITURI PROPRII 10 - CHELTUIELI)"},
      {"19", "LUCRAREA 19 - COMUNICARI(CREDITE INTERNE 07 - CHELTUIELI)"},
      {"51", "LUCRAREA 51 - COMUNICARI(CREDITE EXTERNE 06 - CHELTUIELI)"}}},
};

// Both sections calculate "70" after "65", and the empty `kept` makes `section` skip the copy of
// the section base.
const Twin kMonthly = {
    "creufisect_luna",
    "Pregatire prelucrari sectiunea functionare/dezvoltare- lunar ",
    "  Pregatire untforin   ",
    " ==================================",
    {"FUNCTIONARE", "nomindf", "ufifunct", "70", "", "cre_l13f",
     {{"32", "LUCRAREA 32 - COMUNICARI(VENITURI PROPRII 10 - VENITURI)"},
      {"33", "LUCRAREA 33 - COMUNICARI(VENITURI PROPRII 10 - CHELTUIELI)"},
      {"41", "LUCRAREA 41 - COMUNICARI(CREDITE INTERNE 07 - CHELTUIELI)"}}},
    {"DEZVOLTARE", "nomindd", "ufidezv", "70", "", "cre_l13d",
     {{"34", "LUCRAREA 34 - COMUNICARI(VENITURI PROPRII 10 - VENITURI))"},
      {"35", "LUCRAREA 35 - COMUNICARI(VENITURI PROPRII 10 - CHELTUIELI)"},
      {"42", "LUCRAREA 42 - COMUNICARI(CREDITE INTERNE 07 - CHELTUIELI)"}}},
};

constexpr int kTitleRow = 1, kTop = 4, kLabelRow = 10, kCol = 10;

void pause(sc::Terminal& t, const std::string& text) { sc::MessageBox(t, {text}).prompt(kEnter).waitKey(); }

// The works of a section: each offered, the accepted ones selected, prepared, printed and saved.
void works(Run& run, const Section& s) {
  sc::Terminal& t = *run.terminal;
  for (const Work& w : s.works) {
    t.screen().put(kLabelRow, kCol, w.label);
    const std::string question = std::string("Doriti lucrarea ") + w.code + " ? (d,n) ";
    const sc::Answer a = sc::Confirm(t.screen(), kLabelRow + 2, kCol, question, "dDnN ", ' ').ask();
    // Esc counts as a refusal whatever the answer field holds.
    const bool yes = a.how != sc::Exit::Esc && a.yes();
    // The wait stands before the test of the answer, so a refused work pauses too.
    pause(t, "");
    // Three rows from the label down cover the label and the question two rows below it, clearing
    // them for the next work or for the modules' own screens.
    t.screen().fill(kLabelRow, 0, 3, t.screen().cols());
    if (!yes) continue;
    for (const char* m : kChain) startModule(run, m);
    // The saver comes last and once per accepted work, before the next work's selection starts.
    startModule(run, s.saver);
  }
}

// One section; false when the driver must end (a row the build cannot classify).
bool section(Run& run, Visit& visit, const Section& s) {
  sc::Terminal& t = *run.terminal;
  // Without the change there is nothing to restore; true brings the operator back to the menu
  // instead of ending the driver.
  if (!visit.change(s.copy)) return true;
  const Build b = creufi(run, s.list, s.copy, visit.probe());
  // `creufi` classifies the source rows before it empties the base, so this result arrives with no
  // row replaced. The base is restored from `kTotal` here, not from the section's copy, and false
  // ends the menu loop.
  if (b == Build::unknownType) {
    visit.restore(kTotal);
    return false;
  }
  // A section base that could not be built, or recomputed, offers no work: it would print the
  // whole budget's aggregates as the section's.
  if (b == Build::done) {
    sc::MessageBox(t, {kCreated + std::string(s.name)}).waitKey();
    // When the recomputation fails, the calculations, the kept copy and the works are all skipped,
    // and control falls through to the restore below.
    if (restcalc(run, visit.probe())) {
      // `cul` runs twice, "65" first and then the section's own variant, for example "92" for
      // FUNCTIONARE of `kLocal`; the operator confirms before each run.
      for (const char* variant : {"65", s.second}) {
        t.screen().clear();
        pause(t, kCalc + std::string(variant) + kCalcUnits);
        startModule(run, "cul");
      }
      // The copy is taken after both calculations, so it holds their results, and before the works
      // are offered.
      if (*s.kept) {
        HandlerScope scope(run, erori, "creufisect");
        Step(run).run(s.kept, std::string("copy to ") + s.kept + " with cdx", [&] {
          // The exclusive table lives inside this step, so it is gone before `works` starts
          // modules that need the base.
          tb::Table base = tb::Table::open(run.shared("untforin.dbf"), {tb::Access::Exclusive});
          tb::CopySpec how;
          how.withTags = true;
          tb::copyTo(base, run.shared(std::string(s.kept) + ".dbf"), how);
        });
      }
      t.screen().clear();
      t.screen().put(kTop, kCol, kEditing + std::string(s.name));
      works(run, s);
    }
  }
  // Reached after a failed build or recomputation as well as after the works: once the change has
  // succeeded, each way out of the section passes a restore.
  visit.restore(s.copy);
  return true;
}

void sectionDriver(Run& run, const Twin& twin, const VisitProbe& probe) {
  sc::Terminal& t = *run.terminal;
  t.screen().clear();
  t.screen().put(kTitleRow, kCol, twin.title);
  Visit visit(run, twin.module, probe);
  // The copies of both sections and `kTotal` are named at the start, before it is known which bar
  // will be chosen. On false the driver leaves without showing the menu or calling `end`.
  if (!visit.begin({twin.a.copy, twin.b.copy, kTotal})) {
    t.screen().clear();
    return;
  }
  sc::PopupMenu pasd(t, kTop, kCol + 20);
  pasd.add(sc::Bar::heading(twin.heading));
  pasd.add(sc::Bar::separator(twin.separator));
  const int barA = pasd.add(sc::Bar::choice(kBarA, 'A'));
  const int barB = pasd.add(sc::Bar::choice(kBarB, 'B'));
  pasd.add(sc::Bar::choice(kExit, 'I'));
  pasd.onEsc(sc::OnEsc::ShowAgain);
  for (;;) {
    const int i = pasd.choose();
    // A negative index names no bar, so the menu is shown again; testing it first keeps it from
    // being taken for the exit bar below.
    if (i < 0) continue;
    if (i != barA && i != barB) break;
    // One visit serves any number of sections, in either order, since `section` puts the base back
    // before it returns from a completed change.
    const bool goOn = section(run, visit, i == barA ? twin.a : twin.b);
    t.screen().clear();
    // The title is drawn again only when the menu returns.
    if (!goOn) break;
    t.screen().put(kTitleRow, kCol, twin.title);
  }
  // Both the exit bar and a section that returned false leave the loop for this call, so a visit
  // that began is also ended.
  visit.end();
  t.screen().clear();
}

}  // namespace

// The three entries differ in their table alone; a change in `sectionDriver` or `section` reaches
// all of them.
void creufisect_local(Run& run, const VisitProbe& probe) { sectionDriver(run, kLocal, probe); }
void creufisect(Run& run, const VisitProbe& probe) { sectionDriver(run, kCounties, probe); }
void creufisect_luna(Run& run, const VisitProbe& probe) { sectionDriver(run, kMonthly, probe); }

void registerSections(Registry& r) {
  // Registered under its own name too, so the recomputation can be started apart from a section;
  // inside one, `section` calls it directly with the visit's probe.
  r.add("restcalc", [](Run& run) { restcalc(run); });
  r.add("creufisect_local", [](Run& run) { creufisect_local(run); });
  r.add("creufisect", [](Run& run) { creufisect(run); });
  r.add("creufisect_luna", [](Run& run) { creufisect_luna(run); });
  registerSavers(r);
}

}  // namespace kempa::output
