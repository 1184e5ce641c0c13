// Relabelling a batch: every row gets the key of one chosen holder. A batch whose holders share an
// indicator is refused, since relabelled it would hold two rows of one key.
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/batch_moves.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "maintenance/opens.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kModule = "schcodord";
const HolderList kHolders{"", "ORDONATOR", "Selectie cu <ENTER>, deplasare cu <TAB>"};

CodeDialog dialog() {
  CodeDialog d;
  d.heading = "Copierea din LOTxxLL a unui titular tt ";
  d.prompts = {"Cod LOT sursa      xxLL "};
  d.confirm = "CORECT?(d/n)";
  d.missingWait = "    Tastati ENTER ";
  d.afterMissing = AfterMissing::end;
  return d;
}

// False when an open or a write failed (reported).
bool relabel(Run& run, const std::string& code) {
  run.varer = 0;
  Step step(run);
  tb::Table batch, nomopc;
  bool ok = openRegisterShared(run, step, nomopc) && openBatch(run, step, code, batch, "titind");
  std::vector<Holder> holders;
  ok = ok && step.run("nomopc", "select nrrd='1' order codclas", [&] { holders = registerHolders(nomopc); });
  sc::Terminal& term = *run.terminal;
  sc::Surface& s = term.screen();
  for (bool leave = !ok; !leave;) {
    std::optional<Holder> h = pickHolder(run, holders, kHolders);
    sc::ButtonRow buttons(s, s.rows() - 3, 20, {"SCHIMBARE COD ORDON.", "IESIRE"});
    buttons.draw();
    for (;;) {
      sc::ButtonResult b = buttons.run();
      if (b.how == sc::Exit::Enter && b.pushed == 0) {
        if (!h) continue;
        if (sharesIndicators(batch)) {
          sc::MessageBox(term, {kSharedIndicators}).waitEnter();
          continue;
        }
        if (!step.run(batch.name(), "replace all tipunt, codsect, codord", [&] { stampUnit(batch, h->unit, false); })) {
          ok = false;
          leave = true;
          break;
        }
        sc::MessageBox(term, {"SFARSIT PRELUCRARE ! TASTATI ENTER"}).prompt("").waitEnter();
        continue;
      }
      if (b.how == sc::Exit::Tab || b.how == sc::Exit::BackTab) break;
      leave = true;
      break;
    }
  }
  s.clear();
  return closeAll(step, {&batch, &nomopc}) && ok;
}

}  // namespace

void schcodord(Run& run) {
  HandlerScope scope(run, erori, kModule);
  eachBatch(run, dialog(), [&](const std::vector<std::string>& codes) { return relabel(run, codes[0]); });
  run.terminal->screen().clear();
}

}  // namespace kempa::maintenance
