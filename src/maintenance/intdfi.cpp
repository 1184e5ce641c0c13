// The term-index control: every correlation, variant by variant, is sought by its form and
// number in the variant's term index; those missing are shown one by one and counted for the
// whole run. It only reads; a term index that cannot be opened ends the control.
#include "common/erori.h"
#include "maintenance/corel_access.h"
#include "maintenance/maintenance.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace sc = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kModule = "intdfi";
constexpr const char* kHeading = "Verificare concordanta fisierele COREL si DFIxx";
constexpr const char* kRight = "Corect!!";
constexpr const char* kWrong = "Atentie!!";
constexpr const char* kNotIn = "nu este in DFI";
constexpr const char* kMend = "Intrati pe modificare si asigurati corectarea!";
constexpr const char* kNone = "Nu sunt neconcordante!";
constexpr const char* kDone = "Verificare terminata!";
constexpr const char* kWait = "Tastati ENTER";
constexpr const char* kLastWait = "   Tastati ENTER!";
constexpr int kTop = 5, kLeft = 10, kRows = 6, kCols = 60;  // the messages' place below the heading

std::string countText(long n) {
  std::string c = std::to_string(n);
  return "Sunt " + std::string(c.size() < 4 ? 4 - c.size() : 0, ' ') + c + " corelatii care nu concorda!";
}

}  // namespace

void intdfi(Run& run) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step step(run);
  tb::Table corel;
  if (!openCorelHeaded(run, step, corel, tb::Access::Shared, kHeading, true)) return;
  sc::Terminal& term = *run.terminal;
  sc::Surface& s = term.screen();
  const int fv = corel.field("codvar"), ff = corel.field("codform"), fl = corel.field("log");
  long wrong = 0;
  bool ended = false;
  tb::Table dfi;
  std::string open;  // the variant whose index is open
  for (corel.goTop(); !corel.eof() && !ended; corel.skip()) {
    const std::string v = corel.str(fv), f = corel.str(ff), l = corel.str(fl);
    if (v != open) {
      if (dfi.isOpen()) dfi.close();
      const std::string name = "dfi" + v;
      ended = !step.open(name, "use " + run.cale + name + " shared order flog", [&] {
        dfi = tb::Table::open(run.shared(name + ".dbf"), {tb::Access::Shared, true});
        dfi.setOrder("flog");
      });
      if (ended) break;
      open = v;
    }
    const std::string which = "Corelatia Var:" + v + " Form:" + f + " Cor:" + l;
    bool found = false;
    if (!step.run(dfi.name(), "seek '" + f + l + "'", [&] { found = dfi.seek(f + l); })) {
      ended = true;
      break;
    }
    if (found) {
      s.fill(kTop, kLeft, kRows, kCols);
      s.put(kTop + 1, kLeft, kRight);
      s.put(kTop + 2, kLeft, which);
      continue;
    }
    ++wrong;
    sc::MessageBox(term, {kWrong, which, kNotIn + v, kMend}).prompt(kWait).at(kTop, kLeft).waitEnter();
  }
  if (!ended) {
    s.fill(kTop, kLeft, kRows, kCols);
    sc::MessageBox(term, {wrong == 0 ? kNone : countText(wrong), kDone}).prompt(kLastWait).at(kTop, kLeft).waitEnter();
  }
  if (dfi.isOpen()) step.run(dfi.name(), "use", [&] { dfi.close(); });
  step.run(corel.name(), "use", [&] { corel.close(); });
  s.clear();
}

}  // namespace kempa::maintenance
