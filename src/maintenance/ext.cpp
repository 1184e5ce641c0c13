// The extraction from the central base into a batch: the choice between every row of marked
// holders (`extindt1`) and the marked chapters and types of one holder (`extinds`), shown again
// after each path until Esc.
#include "maintenance/extraction.h"

#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace sc = kempa::screen;

constexpr const char* kTitle = "=====Selectare indicatori din Baza Centrala in LOTxxxx ======";
constexpr const char* kLeave = "Iesire ESC";
constexpr const char* kAll = "Selectare toti indicatorii unui titular:";
constexpr const char* kSome = "Selectare indicatori specificati a unui titular  :";
constexpr int kTitleRow = 2, kLeaveRow = 4, kChoiceRow = 8, kCol = 10;

}  // namespace

void ext(Run& run) {
  sc::Surface& s = run.terminal->screen();
  for (;;) {
    s.clear();
    s.put(kTitleRow, (s.cols() - static_cast<int>(std::string(kTitle).size())) / 2, kTitle);
    s.put(kLeaveRow, kCol, kLeave);
    s.put(kChoiceRow, kCol, kAll);
    s.put(kChoiceRow + 1, kCol, kSome);
    sc::RadioGroup g(s, kChoiceRow, kCol + static_cast<int>(std::string(kSome).size()) + 1, {"t", "s"});
    const sc::RadioResult r = g.select(0).run();
    if (r.how == sc::Exit::Esc || r.how == sc::Exit::EscChanged) break;
    if (r.selected == 0)
      extindt1(run);
    else
      extinds(run);
  }
  s.clear();
}

}  // namespace kempa::maintenance
