// Reading and writing the indicators of `nomind` on an open table: one indicator is the run of
// rows of one type and code, one row per long-text line, each repeating the key and the short
// fields.
#pragma once

#include <vector>

#include "platform/table/table.h"
#include "reference/actindds_rules.h"

namespace kempa::reference {

// Reads the indicator of the current row and of the rows that follow it with the same type and
// code (the table must be ordered by `cheie1`); its lines are taken by their number, up to the
// first missing one. Leaves the pointer after its last row. `recnos`, when given, receives the
// record numbers of its rows.
Indicator readIndicator(table::Table& t, std::vector<long>* recnos = nullptr);

// Every indicator of the table, whatever its order (rows marked deleted left out).
Nomenclator loadNomenclator(table::Table& t);

// Appends one row per line of `ind` with its key, short fields and sort key (nothing when it
// has no line). The table must be open for writing; the caller holds whatever lock is needed.
void appendIndicator(table::Table& t, const Indicator& ind);

// The long-text edit in one step: the rows of `ind` are appended and written first, then the
// rows `old` are marked deleted. A failure before the end leaves the old rows whole; the caller
// purges the table afterwards.
void replaceIndicator(table::Table& t, const std::vector<long>& old, const Indicator& ind);

}  // namespace kempa::reference
