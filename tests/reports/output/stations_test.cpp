// Two workstations prepare at the same time over one data directory: each writes its print
// lines from its own selection.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixture.h"
#include "reports/output/output.h"

namespace kempa::output::test {
namespace {

// Runs vecobt in two child processes, each with its own working directory, clock and terminal,
// over one shared data directory. The parent prepares both selections, waits for both children and
// then checks that neither `l12` holds the other station's holder.
class Stations : public Output {};

TEST_F(Stations, EachStationsL12ComesFromItsOwnL11) {
  networkMode();
  makeTables();
  std::filesystem::path other = root_.path() / "statie2";
  std::filesystem::create_directories(other);
  for (const char* f : {"l11x.dbf", "l12x.dbf", "l13x.dbf", "l13x.cdx"})
    std::filesystem::copy_file(work_ / f, other / f);
  // Many vectors each, so that the two runs overlap.
  std::vector<Sel> mine, theirs;
  // `linie` is i modulo 100 on two digits: 7 gives "07" and 123 gives "23".
  for (int i = 0; i < 400; ++i) {
    mine.push_back({"0001", "14221306", "21", "01", "01", "01", std::to_string(i + 1), "5101"});
    std::string line = (i % 100 < 10 ? "0" : "") + std::to_string(i % 100);
    mine.back().linie = line;
    theirs.push_back({"0002", "11234567", "21", "01", line, "01", "7", "5102"});
  }
  // selection() writes into the first station's directory, so the other's `l11` is moved away
  // before `mine` takes its place.
  selection(theirs);
  std::filesystem::rename(work_ / "l11.dbf", other / "l11.dbf");
  selection(mine);

  auto prepareIn = [&](const std::filesystem::path& dir) {
    pid_t pid = fork();
    if (pid == 0) {
      kempa::Run r = run_;
      ManualClock clock;
      screen::ScriptedTerminal term(clock);
      r.workdir = dir;
      r.terminal = &term;
      vecobt(r);
      // _exit skips destructors and exit handlers, so the child does not clean up the directories
      // the parent still uses.
      _exit(r.varer == 0 ? 0 : 1);
    }
    return pid;
  };
  // Both children are started before either is waited for; otherwise the runs would not overlap.
  pid_t a = prepareIn(work_), b = prepareIn(other);
  int sa = -1, sb = -1;
  waitpid(a, &sa, 0);
  waitpid(b, &sb, 0);
  EXPECT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
  EXPECT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);

  std::vector<std::string> here = lines();
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(here.front(), "110|MINISTERUL FINANTELOR PUBLICE| |4221306|");
  for (const std::string& l : here) EXPECT_EQ(l.find("1234567"), std::string::npos);
  // lines() reads the `l12` in the first directory, so the other station's table is put there
  // under that name.
  std::filesystem::rename(work_ / "l12.dbf", work_ / "mine.dbf");
  std::filesystem::copy_file(other / "l12.dbf", work_ / "l12.dbf");
  std::vector<std::string> there = lines();
  ASSERT_FALSE(there.empty());
  EXPECT_EQ(there.front(), "120|MINISTERUL| |1234567|");
  for (const std::string& l : there) EXPECT_EQ(l.find("4221306"), std::string::npos);
}

}  // namespace
}  // namespace kempa::output::test
