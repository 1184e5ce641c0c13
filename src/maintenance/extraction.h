// The extraction from the central base into a batch (maintenance bar "O."): the choice `ext`,
// then every row of the marked holders (`extindt1`), or the marked chapters and types of one
// holder (`extinds`), copied into a batch "LOT" + nn + vv, which
// is defined as the generation defines its batch.
#pragma once

#include "common/run.h"

namespace kempa::maintenance {

// The choice "t" / "s", shown again after each path until Esc.
void ext(Run& run);
// Every central-base row of each marked holder into the batch, holder by holder.
void extindt1(Run& run);
// The marked chapters and types of one holder, variant and form into the batch.
void extinds(Run& run);

}  // namespace kempa::maintenance
