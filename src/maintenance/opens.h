// The opens of the batch operations: a batch in the working directory and its pending table
// under the data path, each for this workstation alone, through the run's Step so that a
// refusal goes to the error handler; and the closes at the end.
#pragma once

#include <initializer_list>
#include <string>

#include "common/guard.h"
#include "platform/table/table.h"

namespace kempa::maintenance {

// Opens "lot" + code exclusively, ordered by `tag` (record order when empty).
bool openBatch(Run& run, Step& step, const std::string& code, table::Table& batch, const std::string& tag);
// Opens "var" + code exclusively (tag `unitfz`) when it exists; a missing one counts as empty
// and leaves `pending` closed. False only when an open failed.
bool openPending(Run& run, Step& step, const std::string& code, table::Table& pending);
// Opens `nomopc` under the data path exclusively, ordered by `codclas`.
bool openRegister(Run& run, Step& step, table::Table& nomopc);
// The same read-only and shared, for the operations that only look holders up.
bool openRegisterShared(Run& run, Step& step, table::Table& nomopc);
// Closes every open one; false when a close failed (reported).
bool closeAll(Step& step, std::initializer_list<table::Table*> tables);

}  // namespace kempa::maintenance
