// Start of an interactive run in the current directory.
#pragma once

namespace kempa::shell {

// Loads the settings and runs the program; returns the exit code.
int start();

}  // namespace kempa::shell
