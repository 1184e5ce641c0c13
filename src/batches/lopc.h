// The holder list `lopc` of a batch: the batch's units that the register `nomopc` knows, for
// the pick lists of re-queuing and of the verification.
#pragma once

#include "common/run.h"
#include "platform/table/table.h"

namespace kempa::batches {

// Creates the working table `lopc` (codsect C1, codclas C4, codord C10, texts C30) with one
// row for each unit of `batch` (read in its current order, each unit once) whose `nomopc` row
// of `nrrd` "1" exists, and returns it open. `nomopc` is left in `cheie1`. Throws the engine's
// errors.
table::Table buildLopc(Run& run, table::Table& batch, table::Table& nomopc);

}  // namespace kempa::batches
