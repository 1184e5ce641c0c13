#include "shell/modules.h"

#include "batches/batches.h"
#include "reference/actindds.h"
#include "reference/reference.h"

namespace kempa::shell {

void registerModules(Registry& r) {
  reference::registerReference(r);
  reference::registerIndicators(r);
  batches::registerBatches(r);
}

}  // namespace kempa::shell
