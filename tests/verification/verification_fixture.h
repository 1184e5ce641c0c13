// Scenario tests of the verification: small tables of the catalogue made in code, the
// scripted terminal, and the tables `fords` holds open for the correlation walk.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/catalogue.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "testkit/testkit.h"
#include "verification/verification.h"

namespace kempa::verification::test {

namespace key = kempa::screen::key;

// A term of a correlation: form, type, code, column; its number is its place in the list.
struct T {
  std::string ff, tipind, codind;
  int column = 1;
};

class Verify : public kempa::test::RunFixture {
 protected:
  Verify();

  void make(const std::string& name, const std::vector<install::Row>& rows, const std::string& as = {});
  // A correlation of variant 02 with its term-index rows.
  void cor(const std::string& form, int log, const std::string& textc, int pozstg, const std::vector<T>& terms,
           int nrsecv = 1, int dif = 0, const std::string& sector = "", const std::string& tipbl = "n");
  // A batch row of unit "3" + sect + ord with its first values.
  void row(const std::string& sect, const std::string& ord, const std::string& form, const std::string& type,
           const std::string& code, const std::vector<std::string>& vals);
  // A pending row: the positions given set in block `block` of the unit's form `fd`.
  void flag(const std::string& unit, const std::string& fd, int block, const std::vector<int>& positions);
  // Writes the tables made so far and opens them as the verification does.
  void open();
  // Opens the tables already written, as the verification does.
  void reopen();
  // The list of the batch's units the verification builds, from the register rows made.
  void units();
  WalkEnd walk(const std::string& unit = {});
  void close();

  // The flags of a unit's form and block ("" when no row), trailing blanks cut.
  std::string flags(const std::string& unit, const std::string& fd, int block);
  std::vector<std::string> batch() { return kempa::test::tableRows(run_.local("lot0102.dbf")); }
  std::string seen() const;

  screen::ScriptedTerminal term_;
  install::Catalogue cat_;
  std::vector<install::Row> corel_, dfi_, lot_, var_, nomcol_, nomopc_;
  Open o_;
  std::vector<std::string> errors_;  // what reached the fallback handler
};

inline const std::string kUnit1 = "310000000001";  // sector 1
inline const std::string kUnit2 = "320000000002";  // sector 2

}  // namespace kempa::verification::test
