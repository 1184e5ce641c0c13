// The demo's two batches of variant 02 gathered, merged and centralised give the totals the
// README lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "centralisation/centralisation.h"
#include "fixture.h"
#include "install/installer.h"

namespace kempa::centralisation::test {
namespace {

TEST_F(Centralisation, DemoCentralisationGivesTheReadmeTotals) {
  networkMode();
  std::ostringstream log;
  install::installTables(install::systemCatalogue(), run_.workdir, data_, true, log);
  term_.line("02").press(key::Enter).press(key::Enter);
  precends(run_);
  EXPECT_TRUE(term_.showed("Loturi Unificate  2"));
  term_.type("d").press(key::Enter);
  fuziune(run_);
  term_.type("d").press(key::Enter);
  cends(run_);
  std::vector<std::string> rows = base();
  EXPECT_EQ(rows.size(), 84u);
  for (const char* want : {
           "1|0||20|01|0702|627000.00|666000.00|446121.25",
           "1|1||20|01|0702|260000.00|275000.00|194540.25",
           "1|2||20|01|0702|205000.00|217000.00|144040.75",
           "1|4||20|01|0702|162000.00|174000.00|107540.25",
           "1|3||20|01|0702|100000.00|101000.00|92500.00",
           "1|0||21|01|5102|5550000.00|5780000.00|4463962.96|4429000.00",
           "1|3||21|01|5102|1000000.00|1020000.00|850000.00|840000.00",
       })
    EXPECT_NE(std::find(rows.begin(), rows.end(), want), rows.end()) << want;
  EXPECT_TRUE(shortRows(run_.shared("l4.dbf")).empty());
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::centralisation::test
