#include <string>
#include <vector>

#include "install/catalogue.h"

namespace kempa::install {

namespace {

// The surplus list of the comparison with the standard batch, emptied by each comparison.
TableDef ll20() {
  TableDef t;
  t.name = "ll20";
  t.where = Where::work;
  t.fields = {{"tipunt", 'C', 1},  {"codsect", 'C', 1}, {"codord", 'C', 10}, {"codclas", 'C', 4},
              {"codform", 'C', 2}, {"tipind", 'C', 2},  {"codind", 'C', 14}};
  return t;
}

// The demo batch 01 of variant 99 for the duplicate check of a batch: a delivery that holds one
// row three times, and the same indicator under another form once.
TableDef lot0199() {
  TableDef t;
  t.name = "lot0199";
  t.where = Where::work;
  t.demoOnly = true;
  t.fields = batchFields();
  t.tags = batchTags();
  const DemoRow row = {"2", "4262152", "21", "01", "5102", {"1250000.00", "1310000.00"}};
  for (int i = 0; i < 3; ++i) t.demo.push_back(batchDemoRow(row, "1", "n"));
  DemoRow other = row;
  other.form = "20";
  t.demo.push_back(batchDemoRow(other, "1", "n"));
  return t;
}

}  // namespace

void addSpecialCheckTables(Catalogue& c) {
  c.add(ll20());
  c.add(lot0199());
}

}  // namespace kempa::install
