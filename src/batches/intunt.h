// Re-queuing a batch for verification (`intunt`, main bar N, maintenance bar E): the pending
// marks of the whole batch, or of one budget holder of it, are thrown away and every
// correlation in which a row's indicator is a term is marked again by the marking rule.
#pragma once

#include <string>

#include "common/run.h"

namespace kempa::batches {

// The module; no arguments, no result. Needs run.terminal.
void intunt(Run& run);

// The holder a line of the holder list names: its sector (the first character) and code (the
// last ten).
struct ChosenHolder {
  std::string codsect, codord;
};
ChosenHolder alegopc(const std::string& line);

}  // namespace kempa::batches
