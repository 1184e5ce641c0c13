// The capture's queue of changed indicators and its journal `actq`: how a queue is marked and
// how the next opening of a batch (the capture's, or the verification's) completes what a
// killed capture left.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batches/act_sortds.h"
#include "batches/batch.h"
#include "platform/table/table.h"

namespace kempa::batches {

// One queued indicator: the unit whose row was opened, and the row's form, type and code.
struct QueueEntry {
  std::string codunit, codform, tipind, codind;  // 12, 2, 2, 14 characters
};

// Marks the correlations of every entry by the marking rule, all under one lock of the whole
// term index `dfi` (waited for without limit, released after); `probe` is told once the lock is
// held and after each entry. `corel` and `pending` are the correlations and the batch's pending
// table; each table is given back in the order it had. Throws the engine's errors; a failure
// leaves every mark written so far.
void markQueue(const std::vector<QueueEntry>& entries, const std::string& variant, table::Table& dfi,
               table::Table& corel, table::Table& pending, const CaptureProbe& probe = {});

// Removes the entries of batch `lot` ("lot0102") from the open journal; another batch's stay.
void dropQueued(table::Table& actq, const std::string& lot);

// What a killed capture left in the open journal `actq` for batch `code`: the batch rows of
// its entries get `octv` 1, their correlations are marked (markQueue), and only then are the
// batch's entries removed. `batch` is given back in the order it had. Returns the entries found.
size_t markLeftQueue(table::Table& actq, const BatchCode& code, table::Table& batch, table::Table& dfi,
                     table::Table& corel, table::Table& pending, const CaptureProbe& probe = {});

}  // namespace kempa::batches
