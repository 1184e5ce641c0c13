// The overspending listings: `extdep` extracts every overspending of the budget holders in the
// central base into the working table `l21`; `edtden` prints them all through the layout
// CAP500; the chooser `depsel` prints them one indicator type at a time through CAPdep, by
// indicators with their holders (`edtdepi`) or by holders with their indicators (`edtdept`).
#pragma once

namespace kempa {
struct Run;
class Registry;
}  // namespace kempa

namespace kempa::output {

void extdep(Run& run);   // "Extragere depasiri": the period asked, `l21` made anew and filled
void edtden(Run& run);   // every row of `l21`, indicator by indicator, to the printer
void depsel(Run& run);   // the chooser of the selective listings, until Esc
void edtdepi(Run& run);  // by type: indicators, their holders below
void edtdept(Run& run);  // by type: holders, their indicators below

// Adds the modules above to `r` under their names.
void registerOverspending(Registry& r);

}  // namespace kempa::output
