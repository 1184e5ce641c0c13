// Tables saved for other programs: as an Excel worksheet (.xlsx, through libxlsxwriter) with the
// field names in the first row, and as a plain DBF table file (version 0x03, no index, no memo)
// for readers of the older format. Both take the rows from the table's first row in its current
// order and restriction, and write a temporary file that replaces the target only when complete.
#pragma once

#include <filesystem>

#include "platform/sheet/sheet_errors.h"

namespace kempa::table { class Table; }

namespace kempa::sheet {

namespace fs = std::filesystem;

// The name a worksheet `file` is written under: ".xls" and a missing extension become ".xlsx";
// a trailing "." is dropped first; an existing file is found without regard to case.
fs::path worksheetPath(const fs::path& file);

// Writes the rows of `table` as the one sheet (named as the table) of a worksheet file: the
// field names in the first row, then a row per table row. Numbers are numeric cells shown with
// their field's decimals, text (trailing blanks cut) text cells, logicals boolean cells, dates
// date cells, memos text. Moves the table's pointer. Returns the path written. Throws
// kWorksheetWrite, or kWorksheetRows when the rows exceed a worksheet's.
fs::path writeWorksheet(table::Table& table, const fs::path& file);

// Writes the rows of `table` as a plain DBF table `file` (".dbf" added when it has no
// extension) with every field but the memos, replacing it and any index or memo file beside
// it. Moves the table's pointer. Returns the path written. Throws kDbfWrite.
fs::path writeDbf(table::Table& table, const fs::path& file);

}  // namespace kempa::sheet
