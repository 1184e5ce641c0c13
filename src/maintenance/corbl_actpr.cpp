// Blocking the correlations of one category of holders and one period: the choice dialog, then
// one locked pass over the shared `corel` that writes "b" on what the category's tables take
// and "n" on every other correlation. The reset runs only after the confirmation, in the same
// pass: "IESIRE" leaves every code as it was.
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/corbl_rules.h"
#include "maintenance/corel_access.h"
#include "maintenance/maintenance.h"
#include "platform/screen/screen.h"
#include "transfers/choice.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;

constexpr const char* kModule = "corbl_actpr";

transfers::ChoiceDialog dialog() {
  transfers::ChoiceDialog d;
  d.title = "ALEGERE TIP BUGET SI PERIOADA-LUCRARE TRIMIESTRIALA";
  d.hint = "Dupa alege tastati ESC";
  d.groups = {{{"MINISTERE", "PLIXA", "ACT.PROPRIE", "JUDETE", "IESIRE"}, 10}, {{"TRIM", "AN"}, 30}};
  d.exitGroup = 0;
  d.exitButton = 4;
  d.letters = "dDnN";
  d.top = 2;
  return d;
}

constexpr Category kCategories[] = {Category::ministere, Category::plixa, Category::actProprie, Category::judete};

}  // namespace

void corbl_actpr(Run& run) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step step(run);
  tb::Table corel;
  if (!openCorel(run, step, corel, tb::Access::Shared)) return;
  run.terminal->screen().clear();
  if (std::optional<std::vector<int>> chosen = transfers::choose(run, dialog())) {
    const Category c = kCategories[(*chosen)[0]];
    const Period p = (*chosen)[1] == 0 ? Period::trim : Period::an;
    step.run(corel.name(), "replace all tipbl with 'n', then 'b' for the category's tables",
             [&] { mark(corel, categoryBlocks(c, p), "b", "n"); });
  }
  run.terminal->screen().clear();
  step.run(corel.name(), "use", [&] { corel.close(); });
}

}  // namespace kempa::maintenance
