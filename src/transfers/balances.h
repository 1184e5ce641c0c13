// The previous-year balances of the central base (bars WE, WF) and its literal rows (bar WH):
// the extraction into a balance batch, the attachment into column 15, the token 0.01 in column
// 01 of the literal rows. Each writer puts its table in place whole.
#pragma once

#include <functional>
#include <string_view>

#include "common/run.h"

namespace kempa::transfers {

// Hooks for tests that kill a writer: each row written into the new table, then from 1000 on
// each step of its commit.
using BalanceProbe = std::function<void(long point)>;

// The extraction of `module` ("selbilantot", "selbilantot_l", "selbilantot_s"); false after a
// reported failure, the batch as it was.
bool extract(Run& run, std::string_view module, const BalanceProbe& probe = {});
// The attachment of LOTBILANTOT, or of LOTBILANTOT_S and then LOTBILANTOT_L, into column 15;
// false when refused or failed, the base as it was.
bool attachBalances(Run& run, bool centralisations, const BalanceProbe& probe = {});
// The literal rows' token; false when refused or failed, the base as it was.
bool literalRows(Run& run, const BalanceProbe& probe = {});

// The modules, started by name.
void selbilantot(Run& run);
void selbilantot_l(Run& run);
void selbilantot_s(Run& run);
void atasbil2009_tot(Run& run);
void atasbiltot_s_l(Run& run);
void bilant_extragere(Run& run);
void bilant_atasare(Run& run);
void rd0_lit(Run& run);

}  // namespace kempa::transfers
