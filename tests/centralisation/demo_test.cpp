// The demo's batches of variant 02 gathered, merged and centralised give the totals the
// README lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "centralisation/centralisation.h"
#include "centralisation/consolidation.h"
#include "fixture.h"
#include "install/installer.h"

namespace kempa::centralisation::test {
namespace {

// The row `want` gives the first values of: the README shows the reported columns, not the
// attached ones after them.
bool leads(const std::string& row, const std::string& want) {
  // The character after the match has to be a bar or the end of the row, so the last value counts
  // only when whole: a want ending in 446121.2 does not match a row that goes on with 446121.25.
  return row.compare(0, want.size(), want) == 0 && (row.size() == want.size() || row[want.size()] == '|');
}

TEST_F(Centralisation, DemoCentralisationGivesTheReadmeTotals) {
  networkMode();
  std::ostringstream log;
  install::installTables(install::systemCatalogue(), run_.workdir, data_, true, log);
  // Keys are queued before the call that reads them, and the zero from pending() further down
  // shows that none was left over.
  term_.line("02").press(key::Enter).press(key::Enter);
  precends(run_);
  EXPECT_TRUE(term_.showed("Loturi Unificate  4"));
  // The d accepts the merge, which carries the gathered rows into the data directory's l4 for
  // cends to work on, so the three calls have to come in this order.
  term_.type("d").press(key::Enter);
  fuziune(run_);
  term_.type("d").press(key::Enter);
  cends(run_);
  std::vector<std::string> rows = base();
  EXPECT_EQ(rows.size(), 187u);
  // In the first group sector 0 is the sum of sectors 1, 2 and 4: 260000 + 205000 + 162000 =
  // 627000. The 100000 of sector 3 is not part of it.
  for (const char* want : {
           "1|0||20|01|0702|627000.00|666000.00|446121.25",
           "1|1||20|01|0702|260000.00|275000.00|194540.25",
           "1|2||20|01|0702|205000.00|217000.00|144040.75",
           "1|4||20|01|0702|162000.00|174000.00|107540.25",
           "1|3||20|01|0702|100000.00|101000.00|92500.00",
           "1|0||21|01|5102|5550000.00|5780000.00|4465000.00|4429000.00",
           "1|3||21|01|5102|1000000.00|1020000.00|850000.00|840000.00",
           // the consolidated forms' rows
           "1|1||01|25|01085|100.00|50.00",
           "1|1||01|25|01086|40.00|80.00",
           "1|0||02|25|02004|120.00|16.00",
           "1|4||02|25|02015|200.00|50.00",
           "1|0||03|25|03015|0.00|0.00|4.00",
       })
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return leads(r, want); })) << want;
  EXPECT_TRUE(shortRows(run_.shared("l4.dbf")).empty());
  EXPECT_EQ(term_.pending(), 0u);

  // The calculations on the rebuilt base: popcul bars B, C, C1 and D.
  auto has = [&](const char* want) {
    // The base is read again at each call because the calculations change it in between. Unlike
    // leads(), this compares whole rows, so a wanted string has to carry every value up to the
    // last one that is not zero.
    std::vector<std::string> now = base();
    return std::find(now.begin(), now.end(), want) != now.end();
  };
  term_.press(key::Enter, 4);
  calcdetj(run_);
  for (const char* want : {"3|1|4221306|21|13|50012001|1500.00|1500.00|1350.00|1350.00",
                           "3|1|4221306|21|14|5001200101|300.00|300.00|230.00|230.00",
                           "1|1||21|13|50012001|1500.00|1500.00|1350.00|1350.00",
                           "1|0||21|13|50012001|1500.00|1500.00|1350.00|1350.00"})
    EXPECT_TRUE(has(want)) << want;
  cencap(run_);
  for (const char* want : {"3|4|4540137|21|01|5400|16000.00|16000.00|12000.00|12000.00",
                           "3|4|4540137|21|09|540001|4000.00|4000.00|2500.00|2500.00",
                           "3|4|4540137|21|10|540020|9000.00|9000.00|7400.00|7400.00",
                           "1|0||21|01|5400|16000.00|16000.00|12000.00|12000.00"})
    EXPECT_TRUE(has(want)) << want;
  // After cencap this key stood at 16000.00; now a row with 6000.00 has to be there.
  cencap_s4(run_);
  EXPECT_TRUE(has("3|4|4540137|21|01|5400|6000.00|6000.00|4000.00|4000.00"));
  ceninst(run_);
  for (const char* want : {"3|5|12|20|01|0802|500.00|510.00|400.00", "3|5||20|01|0802|500.00|510.00|400.00"})
    EXPECT_TRUE(has(want)) << want;
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::centralisation::test
