// The marking rule: for the unit of one batch row, every correlation of the variant in which
// the row's indicator is a term is marked pending in the batch's pending-correlation table.
// Re-queuing, the capture, the general control and the batch utilities call it; none keeps a
// copy.
//
// A term row matches the batch row when its form and type equal the row's and the row's code
// begins with the term's code (the term as written, at most 12 characters): one exact seek of
// the tag `find` per code length. Correlations missing from `corel` and those with `tipbl` "d"
// are passed over, the walk going on; "n" and "b" are marked, each in its own form's row.
#pragma once

#include <string>
#include <string_view>

#include "common/run.h"
#include "platform/table/table.h"

namespace kempa::correlations {

// The key of a batch row: the unit (`tipunt` + `codsect` + `codord`) and the indicator.
struct BatchRow {
  std::string tipunt, codsect, codord;  // 1, 1, 10 characters
  std::string codform, tipind, codind;  // 2, 2, 14 characters
  std::string codunit() const;          // the 12-character unit key
  // The key fields of the current row of a batch table.
  static BatchRow of(const table::Table& batch);
};

// Marks the correlations of `row` under a lock of the whole term index that the caller holds
// (a table lock, or an exclusive open): the capture marks a whole queue under one lock. `dfi`
// is the variant's term index, `corel` the correlations, `pending` the batch's pending table
// (each open, any order: they are switched to `find`, `cor` and `unitfz`). Shared and not
// locked as a whole, `pending` has each row written under its row lock, waiting without limit.
// Returns the marks set. Throws the engine's errors; a failure leaves every mark written so far.
int intcorLocked(const BatchRow& row, std::string_view variant, table::Table& dfi, table::Table& corel,
                 table::Table& pending);

// `intcor`: the same, taking the lock of the whole term index first (waiting without limit,
// unless the caller already holds it) and releasing it after.
int intcor(const BatchRow& row, std::string_view variant, table::Table& dfi, table::Table& corel,
           table::Table& pending);

}  // namespace kempa::correlations
