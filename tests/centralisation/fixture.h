// Scenario tests of the centralisation: a run with the scripted terminal over a working
// directory and a data directory holding the installed tables the road needs, and value rows
// written and read back in short form.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "install/catalogue.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "testkit/testkit.h"

namespace kempa::centralisation::test {

namespace key = kempa::screen::key;

// A value row: sector, holder, form, type, indicator and the first values (whole units).
struct V {
  std::string sect, ord, form = "20", type = "01", ind = "0702";
  std::vector<long> vals;
  std::string tip = "3";
};

// Runs `fn` in a child that dies (SIGKILL) when the probe it is given reaches `at`; true when it
// died there.
bool killedAt(long at, const std::function<void(const std::function<void(long)>&)>& fn);

class Centralisation : public kempa::test::RunFixture {
 protected:
  Centralisation();

  // Installs the tables of the road: under the data path (data directory in network mode).
  void install();
  // Creates the catalogue table `name` with `rows` (catalogue field order) in `dir`.
  void make(const std::string& name, const std::vector<install::Row>& rows, const std::filesystem::path& dir);
  // A batch (batch layout) named `file` in the working directory, the rows with `octv` 1.
  void makeBatch(const std::string& file, const std::vector<V>& rows);
  // The gathered table `l4` in `dir` with `rows`; with tags when `tags`.
  void makeL4(const std::filesystem::path& dir, const std::vector<V>& rows, bool tags = true);
  static install::Row batchRow(const V& v, const std::string& octv = "1");

  // Rows of a table in short form: key fields and the values, "3|1|111|20|01|0702|10.00|..."
  // with trailing zero values left out.
  std::vector<std::string> shortRows(const std::filesystem::path& file);
  std::vector<std::string> base() { return shortRows(run_.shared("untforin.dbf")); }
  static std::string row(const V& v);

  screen::ScriptedTerminal term_;
  install::Catalogue cat_;
};

}  // namespace kempa::centralisation::test
