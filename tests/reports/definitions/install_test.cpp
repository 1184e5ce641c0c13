// The installed tables of the report definitions: empty in an office, and in the demo the rows
// that the entry itself would write for its situations.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "install/installer.h"
#include "platform/base/text.h"
#include "reports/definitions/parel.h"
#include "reports/definitions/pattern.h"
#include "testkit/tables.h"
#include "testkit/testkit.h"

namespace kempa::definitions {
namespace {

// Installs the definition tables twice, as an office and as a demo, and reads them back as rows
// joined with bars. The office tables must be empty. For the demo, the expected paspar rows come
// from selectionRows, expanded here for each situation with one run of groups repeated on its
// rows, and the consolidated situations are added by hand. A change in how selections expand
// therefore moves the expectation too, and the demo rows have to follow it.
std::vector<std::string> keysOf(const std::string& sit, const std::string& form, const std::string& sect,
                                UnitChoice c, const std::string& type, const std::string& pattern,
                                const std::string& parel) {
  std::vector<std::string> out;
  for (const auto& r : selectionRows(form, sect, c, pasind(type, pattern, form)))
    out.push_back(sit + "|" + r.codform + "|" + r.tipind + "|" + rtrim(r.indsel) + "|" + r.untsel + "|" + parel);
  return out;
}

TEST(Install, EmptyInAnOfficeAndTheDemoAsTheEntryWritesIt) {
  install::Catalogue cat;
  install::addDefinitionTables(cat);
  test::TempDir office, demo;
  std::ostringstream log;
  // The flag before the log chooses the demo rows; each installation has its own directory, so
  // neither can fill the other's tables.
  install::installTables(cat, office.path(), office.path(), false, log);
  install::installTables(cat, demo.path(), demo.path(), true, log);
  for (std::string t : {"pasdef", "paspar", "lucrare"})
    EXPECT_TRUE(test::tableRows(office.path() / (t + ".dbf")).empty()) << t;

  std::vector<std::string> want;
  // The last argument is the run, six characters to a group: 010101020201 holds the groups 010101
  // and 020201.
  for (auto part : {keysOf("0001", "20", "10", UnitChoice::total, "01", "*", "010101020201"),
                    keysOf("0002", "21", "01", UnitChoice::holders, "10", "*", "010101"),
                    keysOf("0003", "21", "02", UnitChoice::both, "02", "5101", "010101"),
                    keysOf("0073", "40", "02", UnitChoice::holders, "25", "40010", "010101020201"),
                    keysOf("0081", "40", "02", UnitChoice::holders, "25", "40010", "050101060201"),
                    keysOf("4001", "40", "02", UnitChoice::holders, "25", "40010", "010101020201050301060601"),
                    keysOf("4002", "40", "02", UnitChoice::holders, "25", "40010", "050101060201070301150601")})
    want.insert(want.end(), part.begin(), part.end());
  // The consolidated forms' situations, typed as one row for each sector's totals.
  for (const char* r : {"0004|01|25||11|010101020201", "0005|02|25||10|010101020201", "0005|02|25||14|010101020201"})
    want.push_back(r);
  std::vector<std::string> got = test::tableRows(demo.path() / "paspar.dbf");
  // Both sides are sorted because the expected rows are gathered by situation, which need not be
  // the order of the records.
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
  // The run is the last field, so the text behind the last bar is what readRun must find at least
  // one group in.
  for (const auto& r : got) EXPECT_FALSE(readRun(r.substr(r.rfind('|') + 1)).empty()) << r;
  // Compared unsorted, so the record order counts here. A situation may belong to two works, as
  // 0001 does to 01 and 14.
  EXPECT_EQ(test::tableRows(demo.path() / "lucrare.dbf"),
            (std::vector<std::string>{"01|Situatii lunare|0001", "01|Situatii lunare|0002", "02|Situatii sector 2|0003",
                                      "03|BILANT|0004", "04|CONT DE REZULTAT PATRIMONIAL|0005",
                                      "14|COMUNICARI VENITURI|0001", "15|COMUNICARI CHELTUIELI|0002",
                                      "40|Formulare 40 partea II|0073", "40|Formulare 40 partea II|0081",
                                      "41|Formulare 40 partea I|4001", "41|Formulare 40 partea I|4002"}));
  // Nine matches the distinct situations in the expected paspar rows: 0001 to 0005, 0073, 0081,
  // 4001 and 4002.
  EXPECT_EQ(test::tableRows(demo.path() / "pasdef.dbf").size(), 9u);
}

}  // namespace
}  // namespace kempa::definitions
