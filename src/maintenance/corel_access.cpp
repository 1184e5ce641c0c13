/*
 * Opens `corel` in the order `cor` through the caller's Step, and runs the window that collects
 * two-digit texts. The window goes round until its texts are confirmed or the user leaves with
 * Esc.
 */
#include "maintenance/corel_access.h"

#include <algorithm>

#include "maintenance/dialogs.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace sc = kempa::screen;
namespace tb = kempa::table;

bool openCorel(Run& run, Step& step, tb::Table& corel, tb::Access access, bool reading) {
  const bool alone = access == tb::Access::Exclusive;
  // The table goes into the caller's `corel`, which has to outlive the step and be closed by the
  // caller.
  return step.open("corel", "use " + run.cale + "corel " + (alone ? "exclusive" : "shared") + " order cor", [&] {
    corel = tb::Table::open(run.shared("corel.dbf"), {access, reading});
    corel.setOrder("cor");
  });
}

bool openCorelHeaded(Run& run, Step& step, tb::Table& corel, tb::Access access, const std::string& heading,
               bool reading) {
  // The open comes first, so a failure returns before this function clears the screen.
  if (!openCorel(run, step, corel, access, reading)) return false;
  sc::Surface& s = run.terminal->screen();
  s.clear();
  s.put(2, 5, heading);
  return true;
}

std::optional<std::vector<std::string>> askDigits(Run& run, const std::vector<DigitsField>& fields,
                                                  const std::string& confirm) {
  sc::Terminal& term = *run.terminal;
  size_t width = confirm.size() + 4;
  for (const DigitsField& f : fields) width = std::max(width, f.prompt.size() + 8);
  const int rows = static_cast<int>(fields.size()) + 5;
  for (;;) {
    // Window and texts belong to one round, so "n" drops both and the next round starts blank.
    sc::Window w(term, sc::centered(term, rows, static_cast<int>(width)), kLeaveEsc);
    std::vector<std::string> texts;
    // All prompts are drawn before the first read, so the whole form is visible from the start.
    for (size_t i = 0; i < fields.size(); ++i) sc::Field(w, 1 + static_cast<int>(i), 2, fields[i].prompt, 2).draw();
    for (size_t i = 0; i < fields.size(); ++i) {
      sc::Field f(w, 1 + static_cast<int>(i), 2, fields[i].prompt, 2);
      f.picture(sc::Picture::digits());
      // A field may come without a refusal; calling an empty std::function would throw.
      if (fields[i].refusal)
        f.validate([&r = fields[i].refusal](const std::string& t) {
          std::vector<std::string> why = r(t);
          return why.empty() ? sc::Verdict::ok() : sc::Verdict::refuse(why);
        });
      for (;;) {
        const sc::FieldResult r = f.read();
        if (r.how == sc::Exit::Esc) return std::nullopt;
        // Esc after a refusal gives the offered text back unchecked: it is tested again here.
        if (fields[i].refusal && !fields[i].refusal(r.text).empty()) {
          f.reentered();
          continue;
        }
        texts.push_back(r.text);
        break;
      }
    }
    // With two fields on rows 1 and 2 the question stands on row 4, in a window of 7 rows.
    const int at = 2 + static_cast<int>(fields.size());
    for (;;) {
      const sc::Answer a = sc::Confirm(w, at, 2, confirm, "dn").ask();
      if (a.is('d')) return texts;
      if (a.is('n')) break;
      if (a.how == sc::Exit::Esc) return std::nullopt;
    }
  }
}

}  // namespace kempa::maintenance
