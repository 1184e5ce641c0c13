// The row moves of attaching, renaming, copying and relabelling batches, apart from their
// dialogs: each works on tables its caller opened exclusively.
#pragma once

#include <filesystem>
#include <string>

#include "common/run.h"

#include "platform/table/table.h"

namespace kempa::maintenance {

// Our texts for the refusals every move shares.
inline constexpr const char* kSameCodes = "Lot sursa si destinatie identice";
inline constexpr const char* kSharedIndicators = "Lotul are indicatori comuni mai multor titulari";

// Whether `batch` holds a row of the 12-character `unit` exactly.
bool holdsUnit(table::Table& batch, const std::string& unit);
// Whether two rows of different units of `batch` share form, type and code: relabelled to one
// holder they would make two rows of one `titind` key.
bool sharesIndicators(table::Table& batch);
// Every row of `batch` gets the unit `unit` (tipunt, codsect, codord), and `octv` 1 when
// `takeOver`. Returns the rows changed.
long stampUnit(table::Table& batch, const std::string& unit, bool takeOver);
// Appends to `to` every row of `from` (of `unit` only, when not empty). Returns the rows added.
long appendRows(table::Table& to, table::Table& from, const std::string& unit = {});

// Makes the pending table `file` empty from `varx`, beside and put in place whole, so that a stop
// never leaves half a table that no workstation can open.
void makePendingTable(const Run& run, const std::filesystem::path& file);

}  // namespace kempa::maintenance
