// The pending-correlation tables: their layouts (the usual "VAR" + batch code, the one table
// `var0145` of variant 45 and the tables of variant 46), the list of them that a save of a
// correlation marks, and the setting of one mark in a unit's row.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run.h"
#include "correlations/blocks.h"
#include "platform/table/table.h"

namespace kempa::correlations {

// How a layout names a unit: the fields of its key before `fd` and the block, and the fields
// an appended row copies from the row in hand.
struct PendingLayout {
  std::string tag;                      // "unitfz", "adractz", "doctitz"
  std::vector<std::string> unitFields;  // the unit's part of the key, in key order
  std::vector<std::string> copied;      // carried from the row in hand into an appended row
};

// The layout of the pending tables of `variant`.
const PendingLayout& pendingLayout(std::string_view variant);

// The tables of the data path named "VAR" + four digits (".dbf"), lower-cased, in the order of
// their names.
std::vector<std::string> pendingTableNames(const Run& run);

// The editor's list: empties `vard` (the working table, open by this workstation alone) and
// writes one row per pending table (`nume`, `ext` "dbf"); returns how many.
int listPendingTables(const Run& run, table::Table& vard);

// The tables of `list` that a save of a correlation of `variant` marks: those whose last two
// digits are the variant; for variant "45" the one table `var0145` (when listed).
std::vector<std::string> pendingTablesOf(const std::vector<std::string>& list, std::string_view variant);

// Sets position `b.position` of the unit's row of form `fd` and block `b.number` to `mark`
// ('1' or blank) in `t`, ordered by its layout's tag. The unit is `unit` (the values of the
// layout's unit fields, each at its width, joined), the row read again under its lock. A missing row is appended when `mark` is
// '1', with `fill` setting the unit's fields; nothing is appended for a blank. With `rowLocks`
// each row written is locked first, waiting without limit. Returns whether a row was written.
bool setMark(table::Table& t, const std::string& unit, std::string_view fd,
             Block b, char mark, bool rowLocks, const std::function<void(table::Table&)>& fill);

}  // namespace kempa::correlations
