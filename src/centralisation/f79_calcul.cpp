/*
 * Applies the shared fixed-ratio pass to form 79, codes starting with 79002.
 */
#include "centralisation/calculations.h"
#include "centralisation/ratio.h"

namespace kempa::centralisation {

void f79_calcul(Run& run) { fixedRatio(run, "f79_calcul", "79", "79002"); }

}  // namespace kempa::centralisation
