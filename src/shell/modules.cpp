#include "shell/modules.h"

#include "batches/batches.h"
#include "batches/intunt.h"
#include "centralisation/centralisation.h"
#include "correlations/corel.h"
#include "common/registry.h"
#include "reference/actindds.h"
#include "reference/reference.h"
#include "reports/definitions/definitions.h"

namespace kempa::shell {

void registerModules(Registry& r) {
  reference::registerReference(r);
  reference::registerIndicators(r);
  batches::registerBatches(r);
  centralisation::registerCentralisation(r);
  definitions::registerDefinitions(r);
  correlations::registerCorrelations(r);
  r.add("intunt", batches::intunt);
}

}  // namespace kempa::shell
