// Re-queuing a batch for the take-over: one confirmed batch, opened for this workstation alone,
// gets `octv` 1 on every row, so that the next central update carries all of it again.
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/batch_repair.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "maintenance/opens.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;

constexpr const char* kModule = "intoct";

CodeDialog dialog() {
  CodeDialog d;
  d.heading = "Punere pe 1 a OCTV aferent LOTxxLL ";
  d.prompts = {"COD LOT        :"};
  d.confirm = "CORECT?(d/n)";
  d.missingWait = "    Tastati ENTER ";
  d.afterMissing = AfterMissing::end;
  d.once = true;
  return d;
}

}  // namespace

void intoct(Run& run) {
  HandlerScope scope(run, erori, kModule);
  eachBatch(run, dialog(), [&](const std::vector<std::string>& codes) {
    run.varer = 0;
    Step step(run);
    tb::Table batch;
    if (!openBatch(run, step, codes[0], batch, "titind")) return false;
    if (!step.run(batch.name(), "replace all octv with 1", [&] { markForTakeOver(batch); })) return false;
    return closeAll(step, {&batch});
  });
  run.terminal->screen().clear();
}

}  // namespace kempa::maintenance
