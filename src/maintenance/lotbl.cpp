// Detail-level blocking of a batch: every row's `octbl` recomputed from `nomdet` by the
// capture's rules, except that no total row is opened and the sort keys stay as they are.
#include "batches/blocaj.h"
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "maintenance/opens.h"
#include "platform/table/table.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;

constexpr const char* kModule = "lotbl";

}  // namespace

void lotbl(Run& run) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step step(run);
  tb::Table nomdet, batch;
  step.open("nomdet", "use " + run.cale + "nomdet shared order varfor", [&] {
    nomdet = tb::Table::open(run.shared("nomdet.dbf"));
    nomdet.setOrder("varfor");
  });
  if (run.varer) return void(closeAll(step, {&nomdet}));
  std::optional<std::string> code = pickBatchUntilChosen(run);
  if (!code) return void(closeAll(step, {&nomdet}));
  const std::string name = batchName(*code);
  step.open(name, "use " + name + " shared order titind", [&] {
    batch = tb::Table::open(run.local(name + ".dbf"));
    batch.setOrder("titind");
  });
  if (!run.varer)
    step.run(name, "replace all octbl", [&] {
      batches::blocaj(batch, nomdet, tb::Retry::forever(), {.totals = false, .sortKeys = false});
    });
  closeAll(step, {&batch, &nomdet});
}

}  // namespace kempa::maintenance
