// Zeroing a batch: for each confirmed code the batch's pending rows and the batch are opened for
// this workstation alone before anything is written, the pending rows of the batch's own units
// go, and every amount and take-over mark becomes 0. The rows stay, to be captured again.
#include "batches/batch.h"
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

constexpr const char* kModule = "intslo";
constexpr const char* kDone = "Anulare terminata";

CodeDialog dialog() {
  CodeDialog d;
  d.heading = "Anulare sume in LOTxxLL ";
  d.prompts = {"COD LOT "};
  d.confirm = "CORECT?(d,n) ";
  d.missingWait = "   Tastati ENTER ";
  return d;
}

// One confirmed batch; false when an open or a write failed (reported) and the run ends.
bool zeroOne(Run& run, const std::string& code) {
  run.varer = 0;
  Step step(run);
  tb::Table pending, batch;
  // A batch generated or extracted and never captured has no pending table: nothing to empty.
  if (!openPending(run, step, code, pending) || !openBatch(run, step, code, batch, "")) return false;
  // Only this batch's units: another workstation's batch of the same code keeps its marks.
  if (pending.isOpen() &&
      !step.run(pending.name(), "delete for codunit of " + batchName(code) + " and pack",
                [&] { dropBatchUnits(pending, batch); }))
    return false;
  if (!step.run(batch.name(), "replace all val01..val15, octv with 0", [&] { zeroBatch(batch); })) return false;
  return closeAll(step, {&pending, &batch});
}

}  // namespace

void intslo(Run& run) {
  HandlerScope scope(run, erori, kModule);
  screen::Surface& s = run.terminal->screen();
  if (eachBatch(run, dialog(), [&](const std::vector<std::string>& codes) { return zeroOne(run, codes[0]); }))
    s.put(s.rows() - 1, 0, kDone);
  s.clear();
}

}  // namespace kempa::maintenance
