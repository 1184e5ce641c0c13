// The fixed ratio of forms 12 and 79 over the central base.
#pragma once

#include <string>

#include "common/run.h"
#include "platform/base/decimal.h"

namespace kempa::centralisation {

// (v1 - v2) x 100 / v1 rounded once to 2 decimals, half away from zero; 0 when v1 is 0.
Decimal ratio(const Decimal& v1, const Decimal& v2);

// Sets `val03` to the ratio on every row of `form` whose `codind` begins with `code`.
void fixedRatio(Run& run, const char* module, const std::string& form, const std::string& code);

}  // namespace kempa::centralisation
