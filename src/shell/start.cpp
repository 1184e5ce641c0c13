#include "shell/start.h"

#include <filesystem>
#include <iostream>

#include "common/erori.h"
#include "common/registry.h"
#include "common/run.h"
#include "platform/base/error.h"
#include "platform/screen/curses_terminal.h"
#include "platform/report/printer.h"
#include "platform/screen/message.h"
#include "shell/kempa.h"
#include "shell/modules.h"

namespace kempa::shell {

int start() {
  Run run;
  run.workdir = std::filesystem::current_path();
  try {
    run.settings = Settings::load(Settings::locate(run.workdir));
    table::setRoad(run.settings.road());
  } catch (const Error& e) {
    // Nothing has been opened yet: say what is wrong and stop.
    std::cerr << e.message() << "\n";
    return 1;
  }
  SystemClock clock;
  std::unique_ptr<screen::CursesTerminal> term;
  try {
    term = screen::CursesTerminal::open(clock);
  } catch (const Error& e) {
    std::cerr << e.message() << "\n";
    return 1;
  }
  Registry modules;
  registerModules(modules);
  report::CupsPrinter printer;
  run.terminal = term.get();
  run.clock = &clock;
  run.modules = &modules;
  run.printer = &printer;
  // Outside a module's installation a failure still ends in a window, never a crash.
  run.fallback = [](Run& r, const Error& e, const std::string& op, const std::string& module) {
    erori(r, e, op, module.empty() ? std::string("KEMPA") : module);
  };
  try {
    KEMPA(run);
  } catch (const Error& e) {
    run.fallback(run, e, "KEMPA", "KEMPA");
  }
  return 0;
}

}  // namespace kempa::shell
