// Tests of the store and the marking rule: a run over fresh directories, the scripted
// terminal, and the tables of the installer's catalogue made in code with chosen rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "correlations/act_cor.h"
#include "install/catalogue.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::correlations::test {

namespace key = kempa::screen::key;

class Store : public kempa::test::RunFixture {
 protected:
  Store();

  // Creates `as` (default `name`) with the structure and tags of the catalogue's `name`, in
  // the data directory (the working directory for a table installed there), with `rows`.
  void make(const std::string& name, const std::vector<install::Row>& rows, const std::string& as = {});
  // A pending table "VAR" + code made from `varx` with rows of (codunit, fd, nrz, bitlog).
  void makePending(const std::string& code, const std::vector<install::Row>& rows);
  // Every row of `name` in record order, fields joined by "|", trailing blanks cut; deleted
  // rows start with "*".
  std::vector<std::string> rows(const std::string& name);
  // The data and index files' bytes.
  std::string bytes(const std::string& name);
  std::filesystem::path file(const std::string& name);

  // The correlation `text` compiled against the fixture's nomenclator.
  Correlation compiled(const std::string& variant, const std::string& form, const std::string& log,
                       const std::string& text, int nrsecv = 1, const std::string& tipbl = "n");
  // act_cor on `corel` opened for this workstation alone.
  SaveResult save(Operation op, const Correlation& c, const WritePoint& after = {});

  // The `bitlog` of `codunit` + `fd` + block in pending table `name`, or "none".
  std::string bits(const std::string& name, const std::string& codunit, const std::string& fd, int block);

  screen::ScriptedTerminal term_;
  install::Catalogue cat_;
};

// A position's mark in a bitlog, as a string of 254 with '1' at each of `positions`.
std::string marksAt(std::initializer_list<int> positions);

}  // namespace kempa::correlations::test
