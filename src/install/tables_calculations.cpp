#include <string>
#include <vector>

#include "install/catalogue.h"

namespace kempa::install {

namespace {

// The unit list of the calculation of derived indicators (working directory), emptied at
// each correlation.
TableDef varcul() {
  TableDef t;
  t.name = "varcul";
  t.where = Where::work;
  t.fields = {{"tipunt", 'C', 1}, {"codsect", 'C', 1}, {"codord", 'C', 10}};
  t.tags = {{"unit", "tipunt+codsect+codord"}};
  return t;
}

// A demo batch of the calculation variant 91 (batch 01): local holders whose form-21 rows the
// batch calculation completes.
TableDef lot0191() {
  TableDef t;
  t.name = "lot0191";
  t.where = Where::work;
  t.demoOnly = true;
  t.fields = batchFields();
  t.tags = batchTags();
  const DemoRow rows[] = {
      {"2", "4262152", "21", "10", "510210", {"900000.00", "950000.00", "712000.00", "712000.00"}},
      {"2", "4262152", "21", "10", "510220", {"350000.00", "360000.00", "275654.32", "268000.00"}},
      {"2", "4389718", "21", "10", "510210", {"400000.00", "410000.00", "300000.00", "299000.00"}},
      {"2", "4389718", "21", "10", "510220", {"100000.00", "100000.00", "80000.00", "79500.00"}},
      {"2", "4389718", "21", "01", "6802", {"1.00", "1.00", "1.00", "1.00"}},
  };
  for (const DemoRow& r : rows) t.demo.push_back(batchDemoRow(r, "1", "n"));
  return t;
}

// Adds `rows` to the demo rows of the table `name` that another part defines.
void addDemo(Catalogue& c, const std::string& name, const std::vector<Row>& rows) {
  const TableDef* def = c.find(name);
  if (!def) return;
  TableDef t = *def;
  t.demo.insert(t.demo.end(), rows.begin(), rows.end());
  c.add(std::move(t));
}

}  // namespace

// The calculations' unit list; the demo's calculation variants 65 (the central base) and 91
// (a batch), each with its column map and detail level, and the demo batch of variant 91.
void addCalculationTables(Catalogue& c) {
  c.add(varcul());
  c.add(lot0191());
  std::vector<Row> variants;
  for (const char* v : {"65", "91"})
    for (const char* col : {"01", "02", "03", "04"}) variants.push_back({v, "00", col, col, "4"});
  addDemo(c, "variante", variants);
  addDemo(c, "nomdet", {{"65", "21", "14", "02"}, {"91", "21", "14", "02"}});
}

}  // namespace kempa::install
