// Command line of kempa. With no option the program starts in the working directory.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kempa::shell {

// Runs the command-line options; returns the process exit code, or -1 when no option was given
// and the program should start. `in` is where --set-code reads the code (without echo if a tty).
int runOptions(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& errs);

}  // namespace kempa::shell
