// The centralisation menu and its reduced copy: shown again and again until "Iesire"; the
// dispatcher `cenexc` hides the pop-up, runs the chosen bar's module and shows it again.
#include "centralisation/centralisation.h"
#include "centralisation/consolidation.h"
#include "centralisation/menu.h"
#include "centralisation/rebuild.h"
#include "common/registry.h"
#include "platform/screen/menu.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"

namespace kempa::centralisation {

namespace {

namespace sc = kempa::screen;

using Rule = std::function<bool(const Run&)>;

// Turns a list of bars into a running menu: each bar carries a prompt, a hot key, a rule and the
// name of a module, and choosing it starts that module through the registry. The rules read the
// role and the network state from `run`, together with `rascen`, which `enterMenu` sets before the
// bars are built. The rebuild modules share one routine and differ in the configuration looked up
// by name.
constexpr const char* kExit = "Iesire";
constexpr const char* kNotYetBefore = "Modulul '";
constexpr const char* kNotYetAfter = "' nu este inca disponibil";

// With no role set this is false for every role, so rules built on its negation must test
// `run.parol` themselves.
bool is(const Run& r, Role role) { return r.parol && *r.parol == role; }

const Rule notRestricted = [](const Run& r) { return r.parol && !is(r, Role::restricted_operator); };
const Rule networkBar = [](const Run& r) { return notRestricted(r) && r.network(); };
// `enterMenu` leaves `rascen` at "NU" for all but three roles, so inside these menus the bar opens
// for those three only.
const Rule ordinary = [](const Run& r) {
  return r.parol && r.rascen != "NU" && !is(r, Role::operator_1) && !is(r, Role::operator_2);
};
const Rule never = [](const Run&) { return false; };
const Rule always = [](const Run&) { return true; };

// The lookup is dereferenced unchecked, so `module` must be a name that `rebuildConfig` knows.
std::string prompt(const char* module) { return rebuildConfig(module)->prompt; }

// Starts a module by name; one not built yet says so.
void start(Run& run, const std::string& name) {
  // A missing registry and a refused start both lead to the message below.
  if (run.modules && run.modules->start(name, run)) return;
  sc::tell(*run.terminal, {kNotYetBefore + name + kNotYetAfter}, false);
}

void cenexc(Run& run, const std::vector<CenBar>& bars) {
  enterMenu(run);
  sc::PopupMenu m(*run.terminal, 4, 30, kMenuTitle);
  for (const CenBar& b : bars) {
    Rule rule = b.open;
    // The menu asks when a bar is closed, hence the negation. The rule is copied into the bar,
    // while `run` is held by reference and must outlive the menu.
    m.add(sc::Bar::choice(b.prompt, b.hot, [&run, rule] { return !rule(run); }));
  }
  m.onEsc(sc::OnEsc::ShowAgain);
  for (;;) {
    int i = m.choose();
    // Esc yields no bar and does not leave the menu.
    if (i < 0) continue;
    const CenBar& b = bars[static_cast<size_t>(i)];
    // An empty `starts` is the only way out of the loop, so every list of bars needs one such
    // entry.
    if (b.starts.empty()) break;
    start(run, b.starts);
  }
  run.terminal->screen().clear();
}

}  // namespace

// Access is worked out afresh at each entry, overwriting the old `rascen`. `bifa` is 1 only if
// both flags are 1; 1 and 0 give 0.
void enterMenu(Run& run) {
  bool allowed = is(run, Role::administrator) || is(run, Role::statements_office) ||
                 is(run, Role::financial_execution_office);
  run.rascen = allowed ? "DA" : "NU";
  run.bifa = (run.bifa1 == 1 && run.bifa2 == 1) ? 1 : 0;
}

// The position in this list is the index that `cenexc` gets back from the menu, and each name must
// match one in the registry to start.
std::vector<CenBar> centrdsBars() {
  return {
      {"A.Pregatire centralizare ", 'A', notRestricted, "precends"},
      {"B.Fuziune ", 'B', networkBar, "fuziune"},
      {"C.Control general ", 'C', networkBar, "congen"},
      {prompt("cends"), 'D', ordinary, "cends"},
      {prompt("cends_bnr"), 'D', networkBar, "cends_bnr"},
      {prompt("cends_bnr_3tit"), 'D', networkBar, "cends_bnr_3tit"},
      {prompt("cends_tit_pensii"), 'D', networkBar, "cends_tit_pensii"},
      {"E.Centralizare Raportari operative", 'E', never, "centrz"},
      {"F.Centralizare Raportari operative cu Detaliere", 'F', never, "cendet"},
      {"G.Reindexare l4 pe server ", 'G', never, "indexl4"},
      {kExit, 'I', always, {}},
  };
}

// Bar A has the same prompt as in the full menu but starts `precen_s`.
std::vector<CenBar> centrSBars() {
  return {
      {"A.Pregatire centralizare ", 'A', notRestricted, "precen_s"},
      {"B.Fuziune ", 'B', networkBar, "fuziune"},
      {prompt("cends"), 'D', ordinary, "cends"},
      {kExit, 'I', always, {}},
  };
}

void centrds(Run& run) { cenexc(run, centrdsBars()); }
void centr_s(Run& run) { cenexc(run, centrSBars()); }

void cends(Run& run) { rebuild(run, *rebuildConfig("cends")); }
void cends_bnr(Run& run) { rebuild(run, *rebuildConfig("cends_bnr")); }
void cends_bnr_3tit(Run& run) { rebuild(run, *rebuildConfig("cends_bnr_3tit")); }
void cends_tit_pensii(Run& run) { rebuild(run, *rebuildConfig("cends_tit_pensii")); }

// `precends` and `fuziune` also have overloads that take a probe, so a lambda picks the plain one;
// the other names can be passed directly.
void registerCentralisation(Registry& r) {
  r.add("centrds", centrds);
  r.add("centr_s", centr_s);
  r.add("precends", [](Run& run) { precends(run); });
  r.add("precen_s", precen_s);
  r.add("fuziune", [](Run& run) { fuziune(run); });
  r.add("indexl4", indexl4);
  r.add("cends", cends);
  r.add("cends_bnr", cends_bnr);
  r.add("cends_bnr_3tit", cends_bnr_3tit);
  r.add("cends_tit_pensii", cends_tit_pensii);
  registerConsolidations(r);
}

}  // namespace kempa::centralisation
