// The section works: the section base built in place of the central base (`creufi`), its
// aggregate rows recomputed (`restcalc`), the three twin drivers that run them on a visit of the
// base (visit.h), and the savers that keep a work's selection or value vectors.
#pragma once

#include <string>

#include "common/run.h"
#include "reports/output/visit.h"

namespace kempa {
class Registry;
}

namespace kempa::output {

// -- The roll-up recalculation ----------------------------------------------------------------

// The eleven passes over `untforin` (exclusive), each a group-by into `ufitot` merged back by
// `actufi`, under the common error handler: true when every pass completed ("Sfarsit calcul"),
// false after the handler's window ("Refacere calcul neefectuata"). Under this process's hold
// of the base it takes none of its own.
bool restcalc(Run& run, const VisitProbe& probe = {});

// -- The savers -------------------------------------------------------------------------------

// The working table of `saver` ("cre_l13t", "cre_l11t", "cre_l11f", "cre_l11d", "cre_l13f",
// "cre_l13d") copied whole with its tags to its "_V" copy (the first row's `ind` below "50", or
// no row) or "_C" copy; false after a reported failure.
bool saveCopy(Run& run, const std::string& saver);

// -- The section base and the drivers ----------------------------------------------------------

enum class Build { done, failed, unknownType };
// The section base: `untforin` emptied and refilled from the forms 20 and 21 of `source` whose
// indicators `list` holds. `unknownType` after its message; `failed` after the handler's window.
Build creufi(Run& run, const std::string& list, const std::string& source, const VisitProbe& probe = {});

// The twins, by period: quarterly for the ministry and the counties, and monthly.
void creufisect_local(Run& run, const VisitProbe& probe = {});
void creufisect(Run& run, const VisitProbe& probe = {});
void creufisect_luna(Run& run, const VisitProbe& probe = {});

// Adds restcalc, the savers and the drivers to `r`.
void registerSections(Registry& r);

}  // namespace kempa::output
