#include "shell/modules.h"

#include "batches/act_sortds.h"
#include "batches/batches.h"
#include "batches/central_update.h"
#include "batches/intunt.h"
#include "centralisation/calculations.h"
#include "centralisation/centralisation.h"
#include "correlations/corel.h"
#include "maintenance/maintenance.h"
#include "common/registry.h"
#include "reference/actindds.h"
#include "reference/reference.h"
#include "reports/definitions/checklists.h"
#include "reports/definitions/definitions.h"
#include "reports/output/consolidated.h"
#include "reports/output/output.h"
#include "reports/output/sections.h"
#include "transfers/transfers.h"
#include "verification/verification.h"

namespace kempa::shell {

void registerModules(Registry& r) {
  reference::registerReference(r);
  reference::registerIndicators(r);
  batches::registerBatches(r);
  centralisation::registerCentralisation(r);
  centralisation::registerCalculations(r);
  definitions::registerDefinitions(r);
  output::registerOutput(r);
  output::registerConsolidated(r);
  output::registerSections(r);
  correlations::registerCorrelations(r);
  r.add("intunt", batches::intunt);
  r.add("act_sortds", [](Run& run) { batches::act_sortds(run); });
  // The two steps of the central update, as the capture starts them: the variant and the batch
  // number, then no argument.
  r.add("actdat", Registry::ModuleWithArgs([](Run& run, const Registry::Args& a) {
          batches::actdat(run, a.size() > 0 ? a[0] : "", a.size() > 1 ? a[1] : "");
        }));
  r.add("actcen", [](Run& run) { batches::actcen(run); });
  definitions::registerChecklists(r);
  verification::registerVerification(r);
  maintenance::registerMaintenance(r);
  transfers::registerTransfers(r);
}

}  // namespace kempa::shell
