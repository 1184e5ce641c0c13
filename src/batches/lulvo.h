// The trimming of a batch's copy before its forms are printed: which rows the layouts leave out
// (their leading value columns all 0) and which columns a form does not print (set to 0).
#pragma once

#include <string>
#include <vector>

#include "platform/table/table.h"

namespace kempa::batches {

// The rule of a form: a row is removed when columns 1 to `removeUpTo` are all 0 (0: never), and
// columns from `zeroFrom` on are set to 0 in the rows kept (0: none).
struct TrimRule {
  int removeUpTo = 0;
  int zeroFrom = 0;
};
TrimRule trimRule(const std::string& form);

// The forms that `capulvo1` and `capulvo` print.
const std::vector<std::string>& currentForms();
const std::vector<std::string>& yearEndForms();

// Trims the open `lulvo` (exclusive) by the rules above and purges the removed rows. Returns
// the rows removed.
long trimCopy(table::Table& lulvo);

}  // namespace kempa::batches
