// The overspending listings' template `l21x` and the demo's overspendings.
#include "install/catalogue.h"

namespace kempa::install {

namespace {

// The rows an extraction writes: the holder row's key less the form, the holder's class and the
// overspending.
TableDef l21x() {
  TableDef t;
  t.name = "l21x";
  t.where = Where::work;
  t.fields = {{"tipunt", 'C', 1}, {"codsect", 'C', 1}, {"codord", 'C', 10}, {"codclas", 'C', 4},
              {"tipind", 'C', 2}, {"codind", 'C', 14}, {"dif", 'N', 17, 2}};
  return t;
}

// The demo's overspendings, in batch 04 of variant 02 beside its other rows: the ministry of
// health over its quarter on chapter 6602 (200.00) and, for the year only, on the alineat
// 6602200103 (20.00), within it on 6802; and a county holder the register does not know over
// its quarter on 6802 (150.00).
void addOverspendingDemoRows(Catalogue& c) {
  const TableDef* found = c.find("lot0402");
  TableDef t;
  if (found) {
    t = *found;
  } else {
    t.name = "lot0402";
    t.where = Where::work;
    t.demoOnly = true;
    t.fields = batchFields();
    t.tags = batchTags();
  }
  const DemoRow rows[] = {
      {"1", "4375267", "21", "01", "6602", {"1000.00", "1000.00", "1200.00"}},
      {"1", "4375267", "21", "14", "6602200103", {"300.00", "300.00", "320.00"}},
      {"1", "4375267", "21", "01", "6802", {"700.00", "700.00", "700.00"}},
      {"2", "4999999", "21", "01", "6802", {"500.00", "500.00", "650.00"}},
  };
  for (const DemoRow& r : rows) t.demo.push_back(batchDemoRow(r, "1", "n"));
  c.add(std::move(t));
}

}  // namespace

void addOverspendingTables(Catalogue& c) {
  c.add(l21x());
  addOverspendingDemoRows(c);
}

}  // namespace kempa::install
