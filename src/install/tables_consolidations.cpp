#include <string>
#include <vector>

#include "install/catalogue.h"

namespace kempa::install {

namespace {

// The demo batch 03 of variant 02, for the calculations on the central base: a ministry's
// article and alineat rows of listed titles in chapters 51 and 54, a county holder's form-21
// chapter, group and title rows of several sources, and two municipal holders of group "12".
TableDef lot0302() {
  TableDef t;
  t.name = "lot0302";
  t.where = Where::work;
  t.demoOnly = true;
  t.fields = batchFields();
  t.tags = batchTags();
  const DemoRow rows[] = {
      {"1", "4221306", "21", "13", "51012001", {"1000.00", "1000.00", "900.00", "900.00"}},
      {"1", "4221306", "21", "13", "54012001", {"500.00", "500.00", "450.00", "450.00"}},
      {"1", "4221306", "21", "14", "5101200101", {"200.00", "200.00", "150.00", "150.00"}},
      {"1", "4221306", "21", "14", "5401200101", {"100.00", "100.00", "80.00", "80.00"}},
      {"4", "4540137", "21", "01", "5401", {"10000.00", "10000.00", "8000.00", "8000.00"}},
      {"4", "4540137", "21", "01", "5402", {"7000.00", "7000.00", "5000.00", "5000.00"}},
      {"4", "4540137", "21", "01", "5403", {"4000.00", "4000.00", "3000.00", "3000.00"}},
      {"4", "4540137", "21", "01", "5405", {"2000.00", "2000.00", "1000.00", "1000.00"}},
      {"4", "4540137", "21", "09", "540101", {"3000.00", "3000.00", "2000.00", "2000.00"}},
      {"4", "4540137", "21", "09", "540301", {"1000.00", "1000.00", "500.00", "500.00"}},
      {"4", "4540137", "21", "10", "540120", {"6000.00", "6000.00", "5000.00", "5000.00"}},
      {"4", "4540137", "21", "10", "540320", {"2500.00", "2500.00", "2000.00", "2000.00"}},
      {"4", "4540137", "21", "10", "540520", {"500.00", "500.00", "400.00", "400.00"}},
      {"5", "1234567", "20", "01", "0802", {"300.00", "300.00", "250.00"}},
      {"5", "1298765", "20", "01", "0802", {"200.00", "210.00", "150.00"}},
  };
  for (const DemoRow& r : rows) t.demo.push_back(batchDemoRow(r, "1", "n"));
  return t;
}

// The demo batch 04 of variant 02, for the consolidated forms 01, 02 and 25: a surplus/deficit
// pair of the balance sheet in sector 1, row 004 of the result account of the three holders of
// sector 4 that the consolidation deducts and of the county council with its pair row 015, and
// the council's row 015 of form 03.
TableDef lot0402() {
  TableDef t;
  t.name = "lot0402";
  t.where = Where::work;
  t.demoOnly = true;
  t.fields = batchFields();
  t.tags = batchTags();
  const DemoRow rows[] = {
      {"1", "4221306", "01", "25", "01085", {"100.00", "50.00"}},
      {"1", "4335122", "01", "25", "01086", {"40.00", "80.00"}},
      {"4", "28735088", "02", "25", "02004", {"5.00", "1.00"}},
      {"4", "4420490", "02", "25", "02004", {"7.00", "2.00"}},
      {"4", "27926330", "02", "25", "02004", {"8.00", "3.00"}},
      {"4", "4350602", "02", "25", "02004", {"100.00", "10.00"}},
      {"4", "4350602", "02", "25", "02015", {"200.00", "50.00"}},
      {"4", "4350602", "03", "25", "03015", {"0.00", "0.00", "4.00"}},
  };
  for (const DemoRow& r : rows) t.demo.push_back(batchDemoRow(r, "1", "n"));
  return t;
}

}  // namespace

// The demo batches of the consolidations and of the consolidated forms.
void addConsolidationTables(Catalogue& c) {
  c.add(lot0302());
  c.add(lot0402());
}

}  // namespace kempa::install
