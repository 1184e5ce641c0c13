#include "shell/modules.h"

#include "batches/act_sortds.h"
#include "batches/batches.h"
#include "batches/intunt.h"
#include "correlations/corel.h"
#include "common/registry.h"
#include "reference/actindds.h"
#include "reference/reference.h"
#include "reports/definitions/definitions.h"
#include "verification/verification.h"

namespace kempa::shell {

void registerModules(Registry& r) {
  reference::registerReference(r);
  reference::registerIndicators(r);
  batches::registerBatches(r);
  definitions::registerDefinitions(r);
  correlations::registerCorrelations(r);
  r.add("intunt", batches::intunt);
  r.add("act_sortds", [](Run& run) { batches::act_sortds(run); });
  verification::registerVerification(r);
}

}  // namespace kempa::shell
