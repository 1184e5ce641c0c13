// The batch modules: the generation `genlot1` (main bar C) and the print of a batch's forms
// `ulvo` (main bar W), started by name from the main menu.
#pragma once

#include "common/run.h"

namespace kempa {
class Registry;
}

namespace kempa::batches {

// Creates or extends a batch with one empty row per chosen holder, form and indicator.
void genlot1(Run& run);
// Prints the forms of a batch through the layouts `capulvo1` and `capulvo`.
void ulvo(Run& run);

// Adds the modules above to the registry.
void registerBatches(Registry& r);

}  // namespace kempa::batches
