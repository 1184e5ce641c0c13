// Blocking and unblocking correlations by fixed options: in one double frame the blocking menu,
// then below it the unblocking menu, each asked until 15 (or Esc on 0 or 15). Each option is
// one marking pass over the shared `corel`, the whole table locked for it.
#include <string>

#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/corbl_rules.h"
#include "maintenance/corel_access.h"
#include "maintenance/maintenance.h"
#include "platform/base/text.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace sc = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kModule = "corbl";
constexpr const char* kBlockHeading = "<<<BLOCAREA CORELATIILOR:>>>";
constexpr const char* kUnblockHeading = "<<<DEBLOCAREA CORELATIILOR:>>>";
constexpr const char* kAsk = "TASTATI  cifra optiunii dorite:";
constexpr const char* kOnlyShown = "TASTATI DOAR CIFRELE INDICATE!!!";
constexpr const char* kForm = "formularul:";
constexpr const char* kVariant = "varianta:";
constexpr int kEnd = 15;

// The section headings and the option they stand over.
struct Section {
  int before;
  const char* text;
};
constexpr Section kSections[] = {{8, "<<<LUCRARE LUNARA BUGET LOCAL:>>>"},
                                 {10, "<<<LUCRARE LUNARA MINISTERE:>>>"},
                                 {12, "<<<LUCRARE LUNARA BILANT(Local,Ministere):>>>"},
                                 {13, "<<<LUCRARE LUNARA TERITORIU:>>>"}};
constexpr int kMenuRows = 1 + kOptions + 4 + 1;  // heading, options, sections, prompt

// One menu of the frame: where it is drawn, its options and the code it writes.
struct Menu {
  const char* heading;
  const std::vector<MenuOption>* options;
  const char* code;
  int top;
};

// Draws `m` from its top row; returns the row of its prompt.
int draw(sc::Surface& w, const Menu& m) {
  w.fill(m.top, 0, kMenuRows, w.cols());
  int r = m.top;
  w.put(r++, 2, m.heading);
  for (int n = 1; n <= kOptions; ++n) {
    for (const Section& s : kSections)
      if (s.before == n) w.put(r++, 2, s.text);
    w.put(r++, 4, (*m.options)[static_cast<size_t>(n - 1)].label);
  }
  return r;
}

// The typed option; 0 for anything but a number of at most two digits.
int number(const std::string& text) {
  const std::string s = trim(text);
  if (s.empty() || s.size() > 2 || s.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(s);
}

std::string shown(int n) { return padTo(std::string(n < 10 ? " " : "") + std::to_string(n), 2); }

// Option 7's form and variant, typed under the prompt; nothing after Esc.
Option typedForm(sc::Surface& w, int row) {
  sc::FieldResult f = sc::Field(w, row, 40, kForm, 2).picture(sc::Picture::digits()).read();
  if (f.how == sc::Exit::Esc) return {};
  sc::FieldResult v = sc::Field(w, row, 56, kVariant, 2).picture(sc::Picture::digits()).read();
  w.fill(row, 40, 1, w.cols() - 40);
  if (v.how == sc::Exit::Esc) return {};
  return formOfVariant(f.text, v.text);
}

// Asks `m`'s options until it ends; `last` is the number shown, and the one that ended it.
// False when a pass failed (reported).
bool runMenu(Run& run, sc::Surface& w, tb::Table& corel, const Menu& m, int& last) {
  const int row = draw(w, m);
  for (;;) {
    sc::Field f(w, row, 2, kAsk, 2);
    f.picture(sc::Picture::number(0)).value(shown(last)).validate([](const std::string& t) {
      const int n = number(t);
      return n >= 1 && n <= kEnd ? sc::Verdict::ok() : sc::Verdict::refuse({kOnlyShown});
    });
    const sc::FieldResult r = f.read();
    // Esc keeps the shown number: it ends the menu at 0 or 15 and runs that option again else.
    if (r.how != sc::Exit::Esc) last = number(r.text);
    if (last == 0 || last == kEnd) return true;
    const MenuOption& o = (*m.options)[static_cast<size_t>(last - 1)];
    const Option rule = last == 7 ? typedForm(w, row) : o.rule;
    if (rule.empty()) continue;
    Step step(run);
    if (!step.run(corel.name(), std::string("replace tipbl with '") + m.code + "' for option " + std::to_string(last),
                  [&] { mark(corel, rule, m.code); }))
      return false;
  }
}

}  // namespace

void corbl(Run& run) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step step(run);
  tb::Table corel;
  if (!openCorel(run, step, corel, tb::Access::Shared)) return;
  sc::Terminal& term = *run.terminal;
  term.screen().clear();
  {
    sc::Window frame(term, {0, 0, term.rows(), term.cols()}, {}, sc::Window::Frame::Double);
    // The unblocking menu stands below the blocking one where the screen is tall enough, and in
    // its place otherwise.
    const int below = frame.rows() >= 2 * kMenuRows ? kMenuRows : 0;
    int last = 0;
    if (runMenu(run, frame, corel, {kBlockHeading, &blockingOptions(), "b", 0}, last))
      runMenu(run, frame, corel, {kUnblockHeading, &unblockingOptions(), "n", below}, last);
  }
  term.screen().clear();
  step.run(corel.name(), "use", [&] { corel.close(); });
}

}  // namespace kempa::maintenance
