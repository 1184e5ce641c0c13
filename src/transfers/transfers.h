// The special procedures: the administrator's menu `proced` and the batches of earlier periods
// built from the central base (`selbilan`, `selbiltrim`, `crea_lot_lunar`, `crea_lot_lunar56`,
// `crea_lot_lunarbiljud`, `crea_lot_lunarbil`). Started by name.
#pragma once

#include "common/run.h"

namespace kempa {
class Registry;
}

namespace kempa::transfers {

void proced(Run& run);
void selbilan(Run& run);
void selbiltrim(Run& run);
void crea_lot_lunar(Run& run);
void crea_lot_lunar56(Run& run);
void crea_lot_lunarbiljud(Run& run);
void crea_lot_lunarbil(Run& run);

// Adds the modules above to the registry.
void registerTransfers(Registry& r);

}  // namespace kempa::transfers
