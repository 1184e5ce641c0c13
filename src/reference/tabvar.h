// `tabvar`, the working table that feeds the variant pick lists: rebuilt in the working
// directory at each use from `variante`, with the distinct variants or the distinct variant
// and form pairs, in variant, form order.
#pragma once

#include <string>
#include <vector>

#include "common/run.h"
#include "platform/table/table.h"

namespace kempa::reference {

struct TabvarRow {
  std::string codvar;
  std::string codform;  // blank in the list of variants
};

// Rebuilds `tabvar` from the open `variante` (its order is kept) and returns its rows. Failures
// go to the error handler (an empty list then).
std::vector<TabvarRow> buildTabvar(Run& run, table::Table& variante, bool pairs);

// The pick-list line of a row: the variant, or the variant, a blank and the form.
std::string tabvarLine(const TabvarRow& r, bool pairs);

}  // namespace kempa::reference
