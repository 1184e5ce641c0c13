// Scenario tests of the maintainers: a run over a fresh working directory, the scripted
// terminal, and the reference tables of the installer's catalogue filled with chosen rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/catalogue.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::reference::test {

namespace key = kempa::screen::key;

class Maintainers : public kempa::test::RunFixture {
 protected:
  Maintainers();

  // Creates table `name` of the catalogue in the data directory with `rows` (each row's fields
  // in the catalogue's order).
  void make(const std::string& name, const std::vector<install::Row>& rows);
  // Every row of `name` in record order, each as its fields joined by "|" with trailing blanks
  // cut; deleted rows start with "*".
  std::vector<std::string> rows(const std::string& name);
  std::string bytes(const std::string& name);  // the data file's content
  std::filesystem::path file(const std::string& name);

  screen::ScriptedTerminal& term() { return term_; }
  // The screen text at every wait so far, joined.
  std::string seen() const;

  screen::ScriptedTerminal term_;
  install::Catalogue cat_;
};

}  // namespace kempa::reference::test
