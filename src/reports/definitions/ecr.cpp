// The choice screen of the check lists: the local base (a batch, `listl`) or the central base
// (`liste`), shown again each time a check list returns, until Esc.
#include "common/registry.h"
#include "common/run.h"
#include "platform/screen/screen.h"
#include "reports/definitions/checklists.h"

namespace kempa::definitions {

namespace {

namespace sc = kempa::screen;

constexpr const char* kTop = "===== Afisare situatii selective ======";
constexpr const char* kBottom = "Iesire ESC";
constexpr const char* kLocal = "Afisare informatii din baza locala   : ";
constexpr const char* kCentral = "Afisare informatii din baza centrala   : ";
constexpr int kLocalRow = 10, kCol = 20;

int centre(const sc::Surface& s, const char* text) {
  return (s.cols() - static_cast<int>(std::string(text).size())) / 2;
}

}  // namespace

void ecr(Run& run) {
  sc::Terminal& t = *run.terminal;
  for (;;) {
    int chosen = 0;
    {
      sc::Window w(t, {0, 0, t.rows(), t.cols()}, {}, sc::Window::Frame::Double);
      w.put(0, centre(w, kTop), kTop);
      w.put(w.rows() - 1, centre(w, kBottom), kBottom);
      w.put(kLocalRow, kCol, kLocal);
      w.put(kLocalRow + 1, kCol, kCentral);
      int col = kCol + static_cast<int>(std::string(kCentral).size()) + 1;
      // One button beside each line: the first chosen each time; a choice ends the input.
      sc::RadioGroup radio(w, kLocalRow, col, {"l", "c"});
      radio.select(0).endOnSelect(true);
      sc::RadioResult r = radio.run();
      if (r.how == sc::Exit::Esc) break;
      if (r.how != sc::Exit::Enter) continue;
      chosen = r.selected;
    }
    t.screen().clear();
    if (chosen == 0) listl(run);
    else liste(run);
    t.screen().clear();
  }
  t.screen().clear();
}

}  // namespace kempa::definitions
