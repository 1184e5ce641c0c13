// Scenario tests of the report definitions: a run over a fresh working directory, the
// scripted terminal, and `pasdef`, `paspar`, `lucrare` and `nomtipi` of the installer's
// catalogue made with chosen rows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "install/catalogue.h"
#include "platform/table/table.h"
#include "reports/definitions/selection.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "testkit/testkit.h"

namespace kempa::definitions::test {

namespace key = kempa::screen::key;

class Definitions : public kempa::test::RunFixture {
 protected:
  Definitions();

  // Creates table `name` of the catalogue in the data directory with `rows` (each row's fields
  // in the catalogue's order).
  void make(const std::string& name, const std::vector<install::Row>& rows);
  // Every row of `name` in record order, its fields joined by "|" with trailing blanks cut;
  // deleted rows start with "*".
  std::vector<std::string> rows(const std::string& name);
  std::string bytes(const std::string& name);  // the data file's content
  std::filesystem::path file(const std::string& name);
  // The screen text at every wait so far, joined.
  std::string seen() const;

  // The script of the entry up to the rows: situation `sit` (defined already), automatic
  // positions or not, sector, unit choice and line.
  void enterHead(const std::string& sit, bool autoPos, const std::string& sect,
                 const std::string& unit, const std::string& line);
  // One row: FORM, the type chosen in the list (its index), pattern, COL and (without
  // automatic positions) POZ.
  void enterRow(const std::string& form, int typeIndex, const std::string& pattern,
                const std::string& col, const std::string& pos = {});

  // The tables of a selection run, opened as `sel` opens them, `l11` made empty from `l11x`.
  using Selection = SelectionFiles;
  // Makes `l11x`, `unitsel`, `untforin` and `nomind` empty beside the definitions (a test fills
  // the ones it needs with make()).
  void makeSelectionTables();
  // The whole demo installed in the working directory and its batch lot0102 taken over into the
  // central base, as a capture that opened every row leaves it.
  void installDemo();
  std::unique_ptr<Selection> openSelection();
  // The rows of `l11` in record order (as rows() gives them).
  std::vector<std::string> l11();

  screen::ScriptedTerminal term_;
  install::Catalogue cat_;
};

}  // namespace kempa::definitions::test
