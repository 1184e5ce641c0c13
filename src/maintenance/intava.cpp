// The column move: two column codes typed and confirmed, then the central base, held by this
// workstation alone, is rewritten whole with the destination taking the source's amounts and
// the source 0.00. The new base is built beside the old one and takes its place in one step, so
// a move stopped anywhere leaves every row unmoved or every row moved.
#include "batches/central_update.h"
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/archive.h"
#include "maintenance/maintenance.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace sc = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kModule = "intava";
constexpr const char* kHeading = "Arhivare coloane de sume in Baza centrala UNTFORIN ";
constexpr const char* kLeave = "Iesire ESC";
constexpr const char* kSource = "Cod coloana sursa      :";
constexpr const char* kDestination = "Cod coloana destinatie :";
constexpr const char* kConfirm = "CORECT d,n ";
constexpr const char* kEqual = "Interzis, coloane egale!";
constexpr const char* kDone = "Arhivare terminata, Tastati ENTER";
constexpr int kHeadingRow = 2, kHeadingCol = 5;

// The two codes confirmed; nothing after Esc at a code. "n", and Esc at the confirmation, ask
// them again showing what was typed.
std::optional<std::pair<int, int>> askColumns(Run& run) {
  sc::Terminal& term = *run.terminal;
  std::string codes[2];
  const char* prompts[2] = {kSource, kDestination};
  for (;;) {
    sc::Window w(term, sc::centered(term, 6, 34), kLeave);
    for (int i = 0; i < 2; ++i) sc::Field(w, 1 + i, 2, prompts[i], 2).value(codes[i]).draw();
    for (int i = 0; i < 2; ++i) {
      sc::Field f(w, 1 + i, 2, prompts[i], 2);
      f.picture(sc::Picture::digits()).value(codes[i]).validate([](const std::string& t) {
        const std::string why = columnRefusal(t);
        return why.empty() ? sc::Verdict::ok() : sc::Verdict::refuse({why});
      });
      sc::FieldResult r = f.read();
      // Esc leaves unchecked: a code refused before is never taken.
      if (r.how == sc::Exit::Esc || r.how == sc::Exit::EscChanged) return std::nullopt;
      codes[i] = r.text;
    }
    const sc::Answer a = sc::Confirm(w, 3, 2, kConfirm, "dn").ask();
    if (a.is('n') || a.how != sc::Exit::Enter) continue;
    const int from = std::stoi(codes[0]), to = std::stoi(codes[1]);
    if (from == to) {
      sc::MessageBox(term, {kEqual}).prompt("").waitKey();
      continue;
    }
    return std::pair{from, to};
  }
}

}  // namespace

void intava(Run& run) {
  HandlerScope scope(run, erori, kModule);
  sc::Surface& s = run.terminal->screen();
  s.clear();
  s.put(kHeadingRow, kHeadingCol, kHeading);
  const std::optional<std::pair<int, int>> cols = askColumns(run);
  if (!cols) return;
  run.varer = 0;
  Step step(run);
  tb::Replacement base;
  const std::string op = "replace all val" + std::to_string(cols->second) + " with val" + std::to_string(cols->first);
  if (!step.open("untforin", "use " + run.cale + "untforin exclusive",
                 [&] { base = beginRewrite(run.shared("untforin.dbf")); }))
    return;
  // A take-over stopped against the old base must not add its differences to the moved one.
  if (!step.run("untforin", op,
                [&] { moveColumn(base, cols->first, cols->second, {}, [&] { batches::raiseGeneration(run); }); }))
    return;
  sc::MessageBox(*run.terminal, {kDone}).prompt("").waitKey();
  s.clear();
}

}  // namespace kempa::maintenance
