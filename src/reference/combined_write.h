// Writing one generated combination into `nomind` so that two workstations generating the same
// combination at the same moment never both append it: the look-up and the append are done
// under the whole-table lock.
#pragma once

#include "platform/table/table.h"
#include "reference/actindds_rules.h"

namespace kempa::reference {

enum class WriteOutcome {
  written,  // its rows were appended
  exists,   // the key was there already; nothing written
  locked,   // the table lock was refused; nothing written
};

// Locks `t` (ordered by `cheie1`, open shared) as `tries` says, seeks the key of `c` again and
// appends its rows when it is not there; the lock is released on every path.
WriteOutcome writeCombination(table::Table& t, const Indicator& c, table::Retry tries);

}  // namespace kempa::reference
