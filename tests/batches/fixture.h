// Scenario tests of the batch modules: a run over a fresh working directory with the scripted
// terminal and a printer sink, and the tables of the installer's catalogue made with chosen rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/catalogue.h"
#include "platform/report/printer.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::batches::test {

namespace key = kempa::screen::key;

class Batches : public kempa::test::RunFixture {
 protected:
  Batches();

  // Creates table `name` of the catalogue with `rows` (fields in the catalogue's order), under
  // the data path, or in the working directory when `local`.
  void make(const std::string& name, const std::vector<install::Row>& rows, bool local = false);
  // The template lot0000 in the working directory.
  void makeTemplate() { make("lot0000", {}, true); }
  // A batch of the working directory with `rows` (fields in the batch's order).
  void makeBatch(const std::string& name, const std::vector<install::Row>& rows);
  // Every row of a table in record order, its fields joined by "|", trailing blanks cut,
  // numbers without alignment blanks; deleted rows start with "*".
  std::vector<std::string> rows(const std::filesystem::path& file);
  std::vector<std::string> batchRows(const std::string& name) { return rows(run_.local(name + ".dbf")); }
  // The rows' keys tipunt|codsect|codord|codform|tipind|codind of a batch, in record order.
  std::vector<std::string> keys(const std::string& name);
  std::string seen() const;

  screen::ScriptedTerminal term_;
  report::SinkPrinter printer_;
  install::Catalogue cat_;
};

}  // namespace kempa::batches::test
