// Two workstations print at once over one data path while the administrator saves a page
// layout again and again: each run reads the layout old or new, whole, and prints its own rows.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/report/layout.h"
#include "print_fixture.h"
#include "reports/output/output.h"

namespace kempa::output::test {
namespace {

// One print run of edtsit in `dir`: whether it printed one job under either version of CAP101
// with the rows of its own list.
bool printsWhole(Run& base, const std::filesystem::path& dir, const std::string& own) {
  ManualClock clock;
  screen::ScriptedTerminal term(clock);
  report::SinkPrinter printer;
  kempa::Run run = base;
  run.workdir = dir;
  run.terminal = &term;
  run.clock = &clock;
  run.printer = &printer;
  term.type("31 12 2024").press(key::Enter).press(key::Esc).press(key::Enter, 3);
  edtsit(run);
  if (run.varer != 0 || printer.jobs().size() != 1) return false;
  const std::string& text = printer.jobs()[0].text;
  bool oldOrNew = text.rfind("VECHE pagina", 0) == 0 || text.rfind("NOUA pagina", 0) == 0;
  return oldOrNew && text.find("0001 " + own) != std::string::npos;
}

TEST_F(Print, TwoStationsPrintWhileALayoutIsSaved) {
  networkMode();
  makeShared();
  std::filesystem::path other = root_.path() / "statia2";
  std::filesystem::create_directories(other);
  makeWork(other);
  printLines({{"UNU", "Statia unu", "0", "0001", "101", "201", "", {{1, "1"}}}});
  printLines(other, {{"DOI", "Statia doi", "0", "0001", "101", "201", "", {{1, "2"}}}});
  layout("CAP101", pageLayout("CAP101", "VECHE"));

  pid_t saver = fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    for (int i = 0;; ++i) layout("CAP101", pageLayout("CAP101", i % 2 ? "VECHE" : "NOUA"));
  }
  pid_t station = fork();
  ASSERT_GE(station, 0);
  if (station == 0) {
    bool ok = true;
    for (int i = 0; i < 5; ++i) ok = printsWhole(run_, other, "DOI") && ok;
    _exit(ok ? 0 : 1);
  }
  bool ok = true;
  for (int i = 0; i < 5; ++i) ok = printsWhole(run_, work_, "UNU") && ok;
  int status = 0;
  waitpid(station, &status, 0);
  kill(saver, SIGKILL);
  waitpid(saver, nullptr, 0);
  EXPECT_TRUE(ok);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kempa::output::test
