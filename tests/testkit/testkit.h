// Test fixtures: a temporary working directory and data directory, and a Run over them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/run.h"
#include "platform/base/clock.h"
#include "platform/table/table.h"

namespace kempa::test {

// A directory removed when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The catalogue number of the Error that `fn` throws, or 0 when it throws none.
int errorOf(const std::function<void()>& fn);

// Writes `text` to `file`, creating directories.
void writeFile(const std::filesystem::path& file, const std::string& text);
std::string readFile(const std::filesystem::path& file);
// What the shell command `cmd` prints on its standard output; "\nexit N" added when it fails.
std::string runCommand(const std::string& cmd);

// Creates the table `file` with `fields` and `tags` and appends `rows`, each row's values in
// field order as text (numbers as "12.50"); a shorter row leaves the other fields blank.
void makeTable(const std::filesystem::path& file, const std::vector<table::Field>& fields,
               const std::vector<table::TagSpec>& tags, const std::vector<std::vector<std::string>>& rows);
// Every row of `file` in record order, its fields joined by "|": numbers without their
// alignment blanks, texts without trailing blanks; a deleted row starts with "*".
std::vector<std::string> tableRows(const std::filesystem::path& file);

// Another workstation: a child process that runs `take` (which opens or locks tables and
// returns what must stay alive, or null when it could not take them) and keeps what it took
// until the object dies.
class OtherProcess {
 public:
  explicit OtherProcess(const std::function<std::shared_ptr<void>()>& take);
  ~OtherProcess();
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
  bool holding() const { return holding_; }

 private:
  int pid_ = -1;
  int up_ = -1, down_ = -1;  // pipes from and to the other process
  bool holding_ = false;     // `take` succeeded
};

// Runs `fn` in a child process and waits for it: its exit status (9 when `fn` threw, -1 when
// it did not exit).
int inChild(const std::function<void()>& fn);

// Inside a gtest fixture write kempa::Run: testing::Test has a member Run().
// A Run in single-user mode over a fresh working directory, with a data directory beside it
// that network-mode tests can switch to with `networkMode()`.
class RunFixture : public ::testing::Test {
 protected:
  RunFixture();
  void networkMode();  // retea "d", cale = the data directory with a trailing "/"

  TempDir root_;
  std::filesystem::path work_;  // working directory
  std::filesystem::path data_;  // network data directory
  ManualClock clock_;
  kempa::Run run_;
};

}  // namespace kempa::test
