// The report definitions: the edit-preparation menu `par`, the situation maintenance `pas`, the
// work maintenance `luc`, the bulk maintenance of the selection parameters `pasgen`, the holder
// groups `gru` and the selection for printing `sel` and `sel_bnr`. Each is a module started by
// name; it takes the run and returns to the menu that started it.
#pragma once

namespace kempa {
struct Run;
class Registry;
}  // namespace kempa

#include <vector>

#include "reference/frame_menu.h"

namespace kempa::definitions {

void par(Run& run);     // the menu "Pregatire editare" (main bar J)
void pas(Run& run);     // output situations `pasdef` and their selection rows `paspar`
void luc(Run& run);     // works `lucrare`
void pasgen(Run& run);  // OB, SP and the change of CAP and ANT over a situation or a work
void sel(Run& run);     // the selection for printing into `l11`, non-zero amounts
void sel_bnr(Run& run); // the same with every amount, zero included (national bank edit)
void gru(Run& run);     // holder groups `unitsel`

// The menus of `pas`, `luc` and `pasgen` (their role rules are the bars' adminOnly).
std::vector<reference::MenuItem> pasdbMenu();
std::vector<reference::MenuItem> lucmMenu();
std::vector<reference::MenuItem> fMenu();
std::vector<reference::MenuItem> gruMenu();

// Adds the modules above to `r` under their names.
void registerDefinitions(Registry& r);

}  // namespace kempa::definitions
