// Scenario tests of the special procedures: a single-user run with the scripted terminal over
// a working directory holding the error table, the central base and the fixed batches, with
// value rows written and read back in short form.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "install/catalogue.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "testkit/testkit.h"

namespace kempa::transfers::test {

namespace key = kempa::screen::key;

// A central-base row: sector, holder, form, type, code and amounts by column.
struct V {
  std::string form, type, code;
  std::map<int, long> vals;
  std::string tip = "3", sect = "1", ord = "111";
};

class Transfers : public kempa::test::RunFixture {
 protected:
  explicit Transfers(int rows = 34);

  // The central base holding `rows`, in this order.
  void base(const std::vector<V>& rows);
  // The fixed batch `name` holding `rows` (batch layout, `nrval` 1); `like` names the catalogue
  // table whose structure a delivered batch takes.
  void batch(const std::string& name, const std::vector<V>& rows, const std::string& like = "");
  // A batch's rows in short form "form|type|code|nrval|val01|..." (trailing zero values left
  // out), in record order.
  std::vector<std::string> rows(const std::string& name);
  // The data and index files of a batch, byte for byte.
  std::string files(const std::string& name);

  screen::ScriptedTerminal term_;
  install::Catalogue cat_;
};

// Whether `file` opens whole, every tag walking every row in its key order (a writable open, so
// that index work a kill left pending is done); `point` names the case in the failures.
void expectWhole(const std::filesystem::path& file, int point);

}  // namespace kempa::transfers::test
