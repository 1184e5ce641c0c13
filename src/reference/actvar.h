// Checks of the variant and detail-mode grids, judged as the cursor leaves a changed cell.
// Later steps index `val01`..`val15` by the batch and central-base columns, so those and the
// number of values must lie from 1 to 15.
#pragma once

#include <string>

#include "platform/screen/field.h"

namespace kempa::reference {

// `collot` and `colufi`: two digits, "01" to "15".
screen::Verdict checkColumn(const std::string& before, const std::string& now);
// `nrval`: a whole number from 1 to 15.
screen::Verdict checkValueCount(const std::string& before, const std::string& now);
// `tipinde` and `tipindf`: above "00" and below "55", compared as text.
screen::Verdict checkDetailType(const std::string& before, const std::string& now);

}  // namespace kempa::reference
