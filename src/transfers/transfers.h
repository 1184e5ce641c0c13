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

// The attach steps, each filling attached columns of a work batch from one source batch, and
// the maintenance menu's two dialogs that run them in chains.
void atastrez(Run& run);
void atas_ven(Run& run);
void trsbil_trim(Run& run);
void trsbil_tr1(Run& run);
void ataslunar_a(Run& run);
void ataslunar(Run& run);
void atastrez56(Run& run);
void trsbil_luna(Run& run);
void trsbil_trprec(Run& run);
void trsbil_anprec(Run& run);
void atastranven(Run& run);
// The plan and budget-law loaders.
void infpln_m(Run& run);
void infpl20n(Run& run);
void infpln1_m(Run& run);
void infpln2_m(Run& run);
void infpln20(Run& run);
void infpln21(Run& run);
void infpln56(Run& run);
void infpln56_i(Run& run);
void infpln56_d(Run& run);
void atasare_trim(Run& run);
void atasare_luna(Run& run);

// The unions of the treasury batches into LOT8011 and LOT8811.
void unire_trez_stat(Run& run);
void unire_trez_local(Run& run);
// The import of one treasury text file into `trezorerii` (maintenance bar WX).
void importrez(Run& run);
// The treasury batch LOT8811 from `trezorerii` (maintenance bar WY).
void transf_bl2(Run& run);
// The first step of bar H: the Bucharest sectors of LOT8811 into a batch of variant 06.
void bucur(Run& run);

// Adds the modules above to the registry.
void registerTransfers(Registry& r);

}  // namespace kempa::transfers
