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

// The comparison tables of the section checks, one row per title, indicator and position: the
// functioning, development and total amounts; the expenditure one adds their sum and the
// difference from the total.
TableDef functdez(const char* name, bool expenditure) {
  TableDef t;
  t.name = name;
  t.where = Where::work;
  t.fields = {{"tit", 'C', 11}, {"tipind", 'C', 2}, {"ind", 'C', 14}, {"poz", 'C', 2},
              {"suma", 'N', 17, 2}, {"suma01", 'N', 17, 2}, {"suma02", 'N', 17, 2}};
  if (expenditure) t.fields.insert(t.fields.end(), {{"suma03", 'N', 17, 2}, {"dif", 'N', 17, 2}});
  t.tags = {{"k", "tit+ind+poz"}};
  return t;
}

}  // namespace

void addSpecialCheckTables(Catalogue& c) {
  c.add(ll20());
  c.add(lot0199());
  c.add(functdez("functdez", false));
  c.add(functdez("functdez_c", true));
}

}  // namespace kempa::install
