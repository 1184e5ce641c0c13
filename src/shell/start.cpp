#include "shell/start.h"

#include <filesystem>
#include <iostream>

#include "common/run.h"
#include "platform/base/error.h"

namespace kempa::shell {

int start() {
  Run run;
  run.workdir = std::filesystem::current_path();
  try {
    run.settings = Settings::load(Settings::locate(run.workdir));
  } catch (const Error& e) {
    // Nothing has been opened yet: say what is wrong and stop.
    std::cerr << e.message() << "\n";
    return 1;
  }
  std::cerr << "Meniul principal nu este inca disponibil.\n";
  return 0;
}

}  // namespace kempa::shell
