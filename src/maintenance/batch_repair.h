// The writes of zeroing, pruning and re-queuing a batch, apart from their dialogs: each works on
// tables its caller opened exclusively, writes through the engine's bulk operations, and leaves
// a table that opens whole however it is stopped.
#pragma once

#include <string>

#include "platform/table/table.h"

namespace kempa::maintenance {

// Every amount `val01`..`val15` and `octv` of every row of `batch` become 0; the other fields
// stay. Returns the rows changed.
long zeroBatch(table::Table& batch);
// Deletes from the pending table `pending` the rows of the units `batch` holds, and purges it;
// the rows of other units (another workstation's batch of the same code) stay. Returns the
// rows deleted.
long dropBatchUnits(table::Table& pending, table::Table& batch);

// Deletes every row of `batch` whose first `nrval` amounts are all 0 (a row of `nrval` 0 too;
// amounts beyond `nrval` are not looked at) and purges it. Returns the rows deleted.
long pruneZeroRows(table::Table& batch);
// Deletes every row of the 12-character `unit` (exactly) from `batch` and purges it when there
// was one. Returns the rows deleted.
long pruneUnit(table::Table& batch, const std::string& unit);
// Deletes the pending rows whose `codunit` is `unit` (exactly) and purges the table.
long prunePendingUnit(table::Table& pending, const std::string& unit);

// Every row of `batch` gets the take-over mark `octv` 1. Returns the rows changed.
long markForTakeOver(table::Table& batch);

}  // namespace kempa::maintenance
