// Restoring a month: the archive held by this workstation alone, the month written into column
// 1 of batch after batch until Esc. Only units a batch already holds receive rows; the take-over
// marks stay as they are.
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/archive.h"
#include "maintenance/dialogs.h"
#include "maintenance/opens.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;

constexpr const char* kModule = "desarh";
constexpr const char* kHeading = "Dezarhiveaza in LOTxxxx luna precedenta (col.01)";
constexpr const char* kDone = "S-a dezarhivat luna precedenta";
constexpr const char* kForMonth = "(pentru luna de raportare) ";

CodeDialog dialog() {
  CodeDialog d;
  d.heading = kHeading;
  d.prompts = {"COD LOT DESTINATIE:"};
  d.confirm = "CORECT?(d/n)";
  d.missingWait = "    Tastati ENTER ";
  d.afterMissing = AfterMissing::end;
  return d;
}

}  // namespace

void desarh(Run& run) {
  HandlerScope scope(run, erori, kModule);
  const std::optional<std::string> month = pathMonth(run, kHeading);
  if (!month) return;
  Step step(run);
  tb::Table archive;
  if (!openArchive(run, step, archive, "dataz")) return;
  if (!archived(archive, *month)) {
    closeAll(step, {&archive});
    notArchived(run, *month);
    return;
  }
  archive.setOrder("titind");
  const bool ended = eachBatch(run, dialog(), [&](const std::vector<std::string>& codes) {
    Step one(run);
    tb::Table batch;
    if (!openBatch(run, one, codes[0], batch, "titind")) return false;
    if (!one.run(batch.name(), "replace val01 with arhivadds.val01", [&] { restoreMonth(archive, batch, *month); }))
      return false;
    return closeAll(one, {&batch});
  });
  closeAll(step, {&archive});
  pathHeading(run, kHeading);
  if (ended) pathNotice(run, {kDone, kForMonth + *month});
}

}  // namespace kempa::maintenance
