// The general control of the merged rows (`congen`), the derived indicators from calculation
// correlations over the central base or a batch (`cul` and its batch twins `cul_lot`,
// `cul_lot_49`) and the form-12 and form-79 ratios. Started by name.
#pragma once

#include <functional>

#include "common/run.h"

namespace kempa {
class Registry;
}

namespace kempa::centralisation {

void congen(Run& run);
void cul(Run& run);
void cul_lot(Run& run);
void cul_lot_49(Run& run);
void f12_calcul(Run& run);
void f79_calcul(Run& run);

// The calculation and the general control with a hook called after each written unit or marked
// row (for tests that kill the process there).
using CalcProbe = std::function<void(long done)>;
void cul(Run& run, const CalcProbe& probe);
void congen(Run& run, const CalcProbe& probe);

// Adds the modules above to the registry.
void registerCalculations(Registry& r);

}  // namespace kempa::centralisation
