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

}  // namespace

// The demo batch of the consolidations.
void addConsolidationTables(Catalogue& c) { c.add(lot0302()); }

}  // namespace kempa::install
