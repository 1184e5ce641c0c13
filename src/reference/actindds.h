// The maintainers of the two long-text reference tables: the indicator nomenclator `nomind`
// (`actindds`, with the generation of the combined indicators and the listing `lisind`) and the
// budget-holder register `nomopc` (`actopc`, with the listing `lisorg` and the help page on
// sector codes). Each is a module started by name from the submenu "NOMENCLATOARE"; it takes
// the run and returns to the submenu.
#pragma once

#include <string>
#include <vector>

namespace kempa {
struct Run;
class Registry;
}  // namespace kempa

namespace kempa::reference {

class Frame;

void actindds(Run& run);  // indicators `nomind`
void actopc(Run& run);    // budget holders `nomopc`

// Adds `actindds` and `actopc` to `r` under their names.
void registerIndicators(Registry& r);

// -- Steps of the two maintainers, run on their frame

// The generation of combined indicators (bar "-GENERARE -" of `actindds`).
void generare(Frame& f);
// The listing of the indicators (bar "-LISTARE-" of `actindds`).
void lisind(Frame& f);
// The listing of the budget holders (bar "-LISTARE-" of `actopc`).
void lisorg(Frame& f);
// The lines of the help page on sector codes (F1 in `actopc`), and its title.
std::vector<std::string> helpsec();
std::string helpsecTitle();

}  // namespace kempa::reference
