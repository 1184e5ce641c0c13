// The check lists' listing: the rows of `temp` under the names of the columns `colbr` holds,
// written as plain text ("titind." or "indtit."), 44 rows a page, without a layout.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/decimal.h"

namespace kempa::table { class Table; }

namespace kempa::definitions {

inline constexpr int kListingPageRows = 44;

// An amount as the listing prints it: 2 decimals, "." between thousands, "," before the
// decimals, "-" in front of a negative one ("-1.234,50").
std::string listingAmount(const Decimal& amount);

// The lines of the listing (Windows-1250), in order, from the one record of `colbr` (an empty
// table: no column) and every row of `temp` in record order. Moves both tables' pointers.
std::vector<std::string> listingLines(table::Table& colbr, table::Table& temp);

// Writes the listing to `file`, each line after a line break, replacing the file whole.
void lista(table::Table& colbr, table::Table& temp, const std::filesystem::path& file);

}  // namespace kempa::definitions
