// Appends between two tables of one row layout, the rows' bytes copied as they lie: the source's
// rows are read in blocks straight into the destination's append buffer and each is tested where
// it lies, so that a row costs neither a move, a blank row nor a field copy.
#pragma once

#include <functional>

#include "platform/table/table.h"

namespace kempa::table {

// Whether appendFrom of every field of `dst` can copy the rows of `src` as they lie: each field
// of `dst` is the field of its name in `src`, of one definition at the same place, filling the
// row; neither open is shared; `dst` is exclusive and writable with no keys to insert row by row
// (no tags, or tags built by sort at the end); `src` is another file walked in record order
// without a filter.
bool rowsCopyAsTheyLie(Table& dst, Table& src);

// Appends to `dst` the visible rows of `src` up to record `last` that pass `test` (every one
// when empty), in record order, their deletion marks carried; leaves `src` at its end and `dst`
// on the last row appended, as a walk appending row by row does. Asks rowsCopyAsTheyLie.
// Returns the rows appended.
long appendRowsAsTheyLie(Table& dst, Table& src, const std::function<bool(const Table&)>& test, long last);

}  // namespace kempa::table
