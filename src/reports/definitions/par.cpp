// The edit-preparation menu: the situations, the works, the bulk maintenance and the holder
// groups, each started by name through the registry.
#include "common/registry.h"
#include "common/run.h"
#include "platform/screen/menu.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "reports/definitions/definitions.h"

namespace kempa::definitions {

namespace {

constexpr const char* kScreenTitle = "Pregatire editare";
constexpr const char* kNotYetBefore = "Modulul '";
constexpr const char* kNotYetAfter = "' nu este inca disponibil";

// `hot` and `starts` together decide the kind of bar: without a hot key it cannot be chosen, with
// both it starts a module, and with a hot key alone it leaves the menu.
struct ParBar {
  std::string prompt;
  char hot;
  std::string starts;  // empty: heading, separator, empty line or exit
};

// Bars 1 to 12 of `pasd`; the numbers the menu skips are empty lines.
const std::vector<ParBar>& pasdBars() {
  static const std::vector<ParBar> bars = {
      {"       Pregatire editare  ", 0, {}},
      {" ==============================", 0, {}},
      {"-A.parametri de selectare", 'A', "pas"},
      {"", 0, {}},
      {"-B.lucrari de editat", 'B', "luc"},
      {"", 0, {}},
      {"-C.intretinere parametri de selectare", 'C', "pasgen"},
      {"", 0, {}},
      {"-D.filtru titulari ", 'D', "gru"},
      {"", 0, {}},
      {"", 0, {}},
      {"             Iesire", 'I', {}},
  };
  return bars;
}

// A missing registry and a name the registry cannot start end the same way, with the message, and
// the menu goes on.
void start(Run& run, const std::string& name) {
  if (run.modules && run.modules->start(name, run)) return;
  screen::tell(*run.terminal, {kNotYetBefore + name + kNotYetAfter}, false);
}

}  // namespace

void par(Run& run) {
  screen::Terminal& t = *run.terminal;
  screen::PopupMenu menu(t, 4, 30);
  const auto& bars = pasdBars();
  // Adds one bar per entry, empty lines included, because the number that choose returns is used
  // as an index into `bars`.
  for (size_t i = 0; i < bars.size(); ++i) {
    const ParBar& b = bars[i];
    if (i == 0) menu.add(screen::Bar::heading(b.prompt));
    else if (b.hot == 0) menu.add(screen::Bar::separator(b.prompt));
    else menu.add(screen::Bar::choice(b.prompt, b.hot));
  }
  menu.onEsc(screen::OnEsc::ShowAgain);
  for (;;) {
    t.screen().clear();
    // 17 is the length of the title; on 80 columns it starts at (80 - 17) / 2 = 31.
    t.screen().put(1, (t.cols() - 17) / 2, kScreenTitle);
    int chosen = menu.choose();
    // A negative choice only draws the menu again, so the exit bar is the way out.
    if (chosen < 0) continue;
    const ParBar& b = bars[static_cast<size_t>(chosen)];
    if (b.starts.empty()) break;
    t.screen().clear();
    start(run, b.starts);
  }
  t.screen().clear();
}

// The names started from pasdBars must be spelled as they are here; one that is not registered
// only brings up the message.
void registerDefinitions(Registry& r) {
  r.add("par", par);
  r.add("pas", pas);
  r.add("luc", luc);
  r.add("pasgen", pasgen);
  r.add("sel", sel);
  r.add("sel_bnr", sel_bnr);
  r.add("gru", gru);
}

}  // namespace kempa::definitions
