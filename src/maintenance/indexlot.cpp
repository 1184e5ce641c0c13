// Re-indexing batches typed one after another: each opened for this workstation alone and its
// four tags built anew from their keys. A batch without `codsort` keeps the three tags that
// need no sort key rebuilt, and its `k2` failure ends the module through the error handler.
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "maintenance/opens.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;

constexpr const char* kModule = "indexlot";

CodeDialog dialog() {
  CodeDialog d;
  d.heading = "Indexare LOTxxLL ";
  d.prompts = {"Cod Lot "};
  d.confirm = "CORECT d,n ";
  d.letters = "dn";
  return d;
}

}  // namespace

void indexlot(Run& run) {
  HandlerScope scope(run, erori, kModule);
  const CodeDialog d = dialog();
  for (;;) {
    screen::Surface& s = run.terminal->screen();
    s.clear();
    s.put(2, 5, d.heading);
    std::optional<std::vector<std::string>> codes = askCodes(run, d);
    if (!codes) break;
    run.varer = 0;
    Step step(run);
    tb::Table batch;
    // A code without a batch fails at the open, through the handler.
    if (!openBatch(run, step, codes->front(), batch, "")) break;
    const bool ok = step.run(batch.name(), "index on", [&] { rebuildBatchTags(batch); });
    if (!closeAll(step, {&batch}) || !ok) break;
  }
  run.terminal->screen().clear();
}

}  // namespace kempa::maintenance
