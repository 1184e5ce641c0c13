// The consolidated forms 01, 02 and 25: the consolidation of the sector total rows of the central
// base (`uficalc_ff01_02`) and its driver `creuficons`, which runs it on a visit of the base
// (visit.h) and prints the consolidated statements before the base is copied back.
#pragma once

#include <array>
#include <string>

#include "common/run.h"
#include "platform/base/decimal.h"
#include "reports/output/visit.h"

namespace kempa {
class Registry;
}

namespace kempa::output {

// -- The consolidation ------------------------------------------------------------------------

// One surplus/deficit pair of form rows and the columns netted (1 to `cols`).
struct SurplusPair {
  const char* form;
  const char* first;
  const char* second;
  int cols;
};
// The nine pairs, as data.
const std::array<SurplusPair, 9>& surplusPairs();

// The amounts of columns 1 to 4 of a pair's two rows, netted in place: the difference on the
// larger row, 0 on the other; with `crossRules` (form 25) columns 2 and 3 follow columns 1 and 4.
using Columns = std::array<Decimal, 4>;
void netPair(Columns& first, Columns& second, int cols, bool crossRules);

// The five steps over `untforin` (exclusive, with `nomind`), under the common error handler:
// true when every step completed. Under this process's hold of the base it takes none of its own.
bool uficalc_ff01_02(Run& run);

// -- The driver -------------------------------------------------------------------------------

// "Pregatire prelucrari pentru CONSOLIDARE formulare 01,02,25 " until "Iesire".
void creuficons(Run& run, const VisitProbe& probe = {});

// Adds `uficalc_ff01_02`, `creuficons` and the visit's recovery to `r`.
void registerConsolidated(Registry& r);

}  // namespace kempa::output
