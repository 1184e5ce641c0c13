// The centralisation road: the menu `centrds` and its reduced copy `centr_s`, the gathering of
// a variant's batches into the station's `l4` (`precends`, `precen_s`), the merge into the data
// path's `l4` (`fuziune`), its re-index (`indexl4`) and the four rebuilds of the central base
// (`cends`, `cends_bnr`, `cends_bnr_3tit`, `cends_tit_pensii`). Started by name.
#pragma once

#include <functional>

#include "common/run.h"

namespace kempa {
class Registry;
}

namespace kempa::centralisation {

void centrds(Run& run);
void centr_s(Run& run);
void precends(Run& run);
void precen_s(Run& run);
void fuziune(Run& run);
void indexl4(Run& run);
void cends(Run& run);
void cends_bnr(Run& run);
void cends_bnr_3tit(Run& run);
void cends_tit_pensii(Run& run);

// The gathering and the merge with a hook called at each point where a stop must leave
// something that a second run completes (for tests that kill the process there).
using StopProbe = std::function<void(long point)>;
void precends(Run& run, const StopProbe& probe);
void fuziune(Run& run, const StopProbe& probe);

// Adds the modules above to the registry.
void registerCentralisation(Registry& r);

}  // namespace kempa::centralisation
