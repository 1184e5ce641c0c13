// The common error handler of the modules: shows a failure in the "EROARE" window with its text
// from the message table `erori` (appending the numbers the table does not hold yet), sets
// `varer` and returns so that the failing module goes on after the failed operation.
#pragma once

#include <string>

#include "common/run.h"

namespace kempa {

// The handler itself, to install with HandlerScope(run, erori, "module").
void erori(Run& run, const Error& e, const std::string& operation, const std::string& module);

}  // namespace kempa
