// Test fixtures: a temporary working directory and data directory, and a Run over them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/run.h"
#include "platform/base/clock.h"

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

// Every row of the table `file` in record order, each as its fields joined by "|": texts
// without trailing blanks, numbers without their alignment blanks; deleted rows start with "*".
std::vector<std::string> tableRows(const std::filesystem::path& file);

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
