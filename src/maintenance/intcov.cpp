// Deleting one variant's correlations: `corel` for this workstation alone, the code confirmed,
// the variant's rows deleted and purged at once. Its term index and pending tables stay.
#include "common/erori.h"
#include "maintenance/corel_access.h"
#include "maintenance/maintenance.h"
#include "platform/screen/screen.h"
#include "platform/table/bulk.h"

namespace kempa::maintenance {

namespace {

namespace sc = kempa::screen;
namespace tb = kempa::table;

// Asks for a variant code, looks it up in `corel` and, when it is there, removes its rows, telling
// the operator the outcome. The table is opened before the question and stays held while the
// operator types. Each database action is a step of the same Step, and after a successful open all
// ways through lead to the closing at the end.
constexpr const char* kModule = "intcov";
constexpr const char* kHeading = "Stergere varianta corelatii";
constexpr const char* kVariant = "Cod varianta corelatii:";
constexpr const char* kConfirm = "CORECT?(d/n):";
constexpr const char* kMissing = " Varianta lipsa in corelatii: ";
constexpr const char* kDeleted = "S-a sters varianta: ";
constexpr const char* kWait = "    Tastati ENTER";

}  // namespace

void intcov(Run& run) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step step(run);
  tb::Table corel;
  if (!openCorelHeaded(run, step, corel, tb::Access::Exclusive, kHeading)) return;
  sc::Surface& s = run.terminal->screen();
  // Without a confirmed code the whole block is skipped and no row is touched.
  if (std::optional<std::vector<std::string>> t = askDigits(run, {{kVariant, {}}}, kConfirm)) {
    const std::string variant = (*t)[0];
    const int fv = corel.field("codvar");
    bool found = false;
    // A hit alone is not enough: the row reached must carry exactly this code in `codvar`.
    step.run(corel.name(), "seek '" + variant + "'", [&] { found = corel.seek(variant) && corel.str(fv) == variant; });
    if (!found) {
      sc::MessageBox(*run.terminal, {kMissing + variant}).waitEnter();
    } else if (step.run(corel.name(), "delete for codvar='" + variant + "' and pack", [&] {
                 // Rows are chosen by comparing `codvar`, not by the position the seek left, so
                 // all rows of the variant go.
                 tb::deleteAndPack(corel, [&](const tb::Table& r) { return r.str(fv) == variant; });
               })) {
      sc::MessageBox(*run.terminal, {kDeleted + variant}).prompt(kWait).waitEnter();
    }
  }
  s.clear();
  step.run(corel.name(), "use", [&] { corel.close(); });
}

}  // namespace kempa::maintenance
