// The check lists' fixture: a batch `lot0102`, a central base, the register tables and the
// working tables, made in code with a few rows of forms 20 and 21.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/catalogue.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::definitions::test {

namespace key = kempa::screen::key;

class CheckListFixture : public kempa::test::RunFixture {
 protected:
  CheckListFixture();

  // Creates table `name` of the catalogue (in the data or working directory, as the catalogue
  // says; `as` renames it) with `rows`.
  void make(const std::string& name, const std::vector<install::Row>& rows, const std::string& as = {});
  // A batch row: unit, form, type, code, block flag and the amounts of columns 1, 2, ...
  static install::Row batchRow(const std::string& sect, const std::string& ord, const std::string& form,
                               const std::string& tip, const std::string& ind, const std::string& octbl,
                               const std::vector<std::string>& vals);
  static install::Row baseRow(const std::string& tipunt, const std::string& sect, const std::string& ord,
                              const std::string& form, const std::string& tip, const std::string& ind,
                              const std::vector<std::string>& vals);
  // The rows of `temp`: cod, codfisc, denumire (trailing blanks cut) and the first `values`
  // amounts, joined by "|".
  std::vector<std::string> tempRows(int values);
  table::Table open(const std::string& name, bool shared = false);

  screen::ScriptedTerminal term_;
  install::Catalogue cat_;
};

}  // namespace kempa::definitions::test
