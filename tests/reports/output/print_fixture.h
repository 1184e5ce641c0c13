// Scenario tests of the print step: `l12`, `l50`, `l14x` made in code, header layouts ANT201 and
// ANT202 and page layouts CAP101 and CAP102 that print their own name and the fields they are
// given, and a sink in place of the printer.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "install/catalogue.h"
#include "platform/report/printer.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "testkit/testkit.h"

namespace kempa::output::test {

namespace key = kempa::screen::key;

// One print line; `sums` by position.
struct PL {
  std::string cod, text, octs, sit, cap, ant, codfisc;
  std::map<int, std::string> sums;
};

class Print : public kempa::test::RunFixture {
 protected:
  Print();

  void printLines(const std::vector<PL>& lines);
  void printLines(const std::filesystem::path& dir, const std::vector<PL>& lines);
  // `erori` and the layouts under the data path (again after networkMode()).
  void makeShared();
  // `l50` and `l14x` in a working directory.
  void makeWork(const std::filesystem::path& dir);
  // A layout file under the data path.
  void layout(const std::string& name, const std::string& text);

  // The report rows in record order: sit|cap|ant|codt|codfisc|codi|texti|non-zero sums as
  // "NN=value" (texts without trailing blanks).
  std::vector<std::string> rows();
  // The memo `field` of each report row, in record order.
  std::vector<std::string> memos(const std::string& field);
  std::string file(const std::string& name) const;
  bool exists(const std::string& name) const;


 public:
  // Keys: the date, Esc at the name panel, through the print dialog.
  void date(const std::string& d = "31 12 2024");
  void noList() { term_.press(key::Esc); }
  void dialog() { term_.press(key::Enter, 3); }

 protected:
  screen::ScriptedTerminal term_;
  report::SinkPrinter printer_;
  install::Catalogue cat_;
};

// A page layout whose page header is `heading` + " pagina" and the page number.
std::string pageLayout(const std::string& name, const std::string& heading);

// The fixture's print list: situation 0001 (CAP101, ANT201), then 0002 (CAP102, ANT202).
std::vector<PL> mixedLines();

// What /usr/bin/python3 prints running `script` with `file` as its argument.
std::string python(const std::string& script, const std::filesystem::path& file);
// Every row of a worksheet's sheet as openpyxl reads it, its cells joined by "|".
std::vector<std::string> sheetRows(const std::filesystem::path& file);

}  // namespace kempa::output::test
