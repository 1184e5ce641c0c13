#include "shell/modules.h"

#include "batches/batches.h"
#include "reference/actindds.h"
#include "reference/reference.h"
#include "reports/definitions/checklists.h"
#include "reports/definitions/definitions.h"

namespace kempa::shell {

void registerModules(Registry& r) {
  reference::registerReference(r);
  reference::registerIndicators(r);
  batches::registerBatches(r);
  definitions::registerDefinitions(r);
  definitions::registerChecklists(r);
}

}  // namespace kempa::shell
