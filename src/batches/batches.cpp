/*
 * Binds the batch modules to the names that start them.
 */
#include "batches/batches.h"

#include "common/registry.h"

namespace kempa::batches {

void registerBatches(Registry& r) {
  r.add("genlot1", genlot1);
  r.add("ulvo", ulvo);
}

}  // namespace kempa::batches
