// A Run for benchmarks of screen work: a scripted terminal answering `enters` prompts with
// Enter, a manual clock and a printer that keeps its jobs, in the directory `dir`.
#pragma once

#include <filesystem>

#include "common/run.h"
#include "platform/base/clock.h"
#include "platform/report/printer.h"
#include "platform/screen/scripted_terminal.h"

namespace kempa::bench {

struct ScriptedRun {
  ScriptedRun(const std::filesystem::path& dir, int enters) {
    term.press(screen::key::Enter, enters);
    run.workdir = dir;
    run.terminal = &term;
    run.clock = &clock;
    run.printer = &printer;
  }
  ScriptedRun(const ScriptedRun&) = delete;
  ScriptedRun& operator=(const ScriptedRun&) = delete;

  ManualClock clock;
  screen::ScriptedTerminal term{clock};
  report::SinkPrinter printer;
  kempa::Run run;
};

// An administrator's station of the network mode over `dir`, the data path `dir`/data.
struct NetworkStation : ScriptedRun {
  explicit NetworkStation(const std::filesystem::path& dir, int enters = 0) : ScriptedRun(dir, enters) {
    run.parol = Role::administrator;
    run.retea = "d";
    run.cale = (dir / "data").string() + "/";
  }
};

}  // namespace kempa::bench
