// The consolidated-forms driver: the central base visited for the whole driver, each run of bar A
// consolidating the base of the start, printing the accepted forms and copying that base back.
#include "common/registry.h"
#include "platform/screen/confirm.h"
#include "platform/screen/menu.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "reports/output/consolidated.h"

namespace kempa::output {

namespace sc = kempa::screen;

namespace {

constexpr const char* kModule = "creuficons";
constexpr const char* kTitle = "Pregatire prelucrari pentru CONSOLIDARE formulare 01,02,25 ";
constexpr const char* kHeading = " Pregatire untforin  ";
constexpr const char* kSeparator = "===================================";
constexpr const char* kBarA = "-A.CONSOLIDARE formulare 01,02,25";
constexpr const char* kExit = "             Iesire";
constexpr const char* kCreated = "S-a creat untforin pt.formulare CONSOLIDATE";
constexpr const char* kEditing = "EDITARE pentru formularele 01,02,25 CONSOLIDATE";
constexpr const char* kOffer = "Doriti editarea ? (d,n) ";
constexpr const char* kCopy = "ufiINITIAL";
constexpr const char* kOffers[] = {
    "LUCRAREA - (BILANT)",
    "LUCRAREA - Titular/indicator FISA (CONT DE REZULTAT PATRIMONIAL)",
    "LUCRAREA - Titular/indicator FISA(ANEXA 34)",
};
constexpr const char* kChain[] = {"sel", "vecobt25", "edtsit"};

constexpr int kTitleRow = 1, kEditRow = 3, kWorkTop = 5, kLabelRow = 10, kCol = 10;

void clearWork(sc::Terminal& t) { t.screen().fill(kWorkTop, 0, t.screen().rows() - kWorkTop, t.screen().cols()); }

// A consolidation run: the base of the start consolidated, the offers, the base copied back.
void consolidationRun(Run& run, Visit& visit) {
  sc::Terminal& t = *run.terminal;
  if (!visit.change(kCopy)) return;
  // A consolidation that failed prints nothing: its figures would pass for consolidated ones.
  if (uficalc_ff01_02(run)) {
    sc::MessageBox(t, {kCreated}).waitKey();
    t.screen().put(kEditRow, kCol, kEditing);
    clearWork(t);
    for (const char* label : kOffers) {
      t.screen().put(kLabelRow, kCol, label);
      const sc::Answer a = sc::Confirm(t.screen(), kLabelRow + 2, kCol, kOffer, "dDnN ", ' ').ask();
      clearWork(t);
      if (a.how == sc::Exit::Esc || !a.yes()) continue;
      for (const char* m : kChain) startModule(run, m);
      clearWork(t);
    }
  }
  visit.restore(kCopy);
}

}  // namespace

void creuficons(Run& run, const VisitProbe& probe) {
  sc::Terminal& t = *run.terminal;
  t.screen().clear();
  t.screen().put(kTitleRow, kCol, kTitle);
  Visit visit(run, kModule, probe);
  if (!visit.begin({kCopy})) {
    t.screen().clear();
    return;
  }
  sc::PopupMenu pasd(t, kEditRow + 2, kCol + 20);
  pasd.add(sc::Bar::heading(kHeading));
  pasd.add(sc::Bar::separator(kSeparator));
  const int barA = pasd.add(sc::Bar::choice(kBarA, 'A'));
  pasd.add(sc::Bar::choice(kExit, 'I'));
  pasd.onEsc(sc::OnEsc::ShowAgain);
  for (;;) {
    const int i = pasd.choose();
    if (i < 0) continue;
    if (i != barA) break;
    consolidationRun(run, visit);
    t.screen().clear();
    t.screen().put(kTitleRow, kCol, kTitle);
  }
  visit.end();
  t.screen().clear();
}

void registerConsolidated(Registry& r) {
  r.add("uficalc_ff01_02", [](Run& run) { uficalc_ff01_02(run); });
  r.add("creuficons", [](Run& run) { creuficons(run); });
  registerVisit(r);
}

}  // namespace kempa::output
