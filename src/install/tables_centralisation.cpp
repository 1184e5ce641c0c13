#include <string>
#include <vector>

#include "install/catalogue.h"

namespace kempa::install {

namespace {

// The station's gathered table is made from this template, without tags, at each gathering.
TableDef l4x() {
  TableDef t;
  t.name = "l4x";
  t.where = Where::work;
  t.fields = batchFields();
  return t;
}

// The data path's gathered table, into which every workstation merges by `titind`; the
// batch's four tags.
TableDef l4() {
  TableDef t;
  t.name = "l4";
  t.where = Where::data;
  t.fields = batchFields();
  t.tags = batchTags();
  return t;
}

// The work table of a rebuild: the central base's fields in its order, amounts as the base's.
TableDef l3x() {
  TableDef t;
  t.name = "l3x";
  t.where = Where::work;
  for (const FieldDef& f : batchFields())
    if (f.name != "codsort" && f.name != "nrval" && f.name != "octv" && f.name != "octbl") t.fields.push_back(f);
  t.tags = {{"indtit", "codform+tipind+codind+tipunt+codsect+codord"}};
  return t;
}

// The demo batch 02 of variant 02, from a second workstation's capture: a holder of each of
// sectors 1, 2 and 4, two units of the composite "3" list, and a typed total pseudo-holder
// that no centralisation takes.
TableDef lot0202() {
  TableDef t;
  t.name = "lot0202";
  t.where = Where::work;
  t.demoOnly = true;
  t.fields = batchFields();
  t.tags = batchTags();
  const DemoRow rows[] = {
      {"1", "4183059", "20", "01", "0702", {"40000.00", "42000.00", "31000.00"}},
      {"1", "4183059", "21", "01", "5102", {"500000.00", "520000.00", "401000.00", "400000.00"}},
      {"2", "4305857", "20", "01", "0702", {"25000.00", "25000.00", "18000.50"}},
      {"2", "4305857", "21", "01", "5102", {"300000.00", "310000.00", "250000.00", "249000.00"}},
      {"4", "4540137", "20", "01", "0702", {"12000.00", "12000.00", "9000.00"}},
      {"4", "4540137", "21", "01", "5102", {"0.00", "0.00", "0.00", "0.00"}},
      {"1", "13574005", "20", "01", "0702", {"70000.00", "71000.00", "65000.00"}},
      {"1", "13574005", "21", "01", "5102", {"800000.00", "820000.00", "700000.00", "690000.00"}},
      {"2", "11370190", "20", "01", "0702", {"30000.00", "30000.00", "27500.00"}},
      {"2", "11370190", "21", "01", "5102", {"200000.00", "200000.00", "150000.00", "150000.00"}},
      {"1", "TOTC00", "20", "01", "0702", {"999999.00", "999999.00", "999999.00"}},
  };
  for (const DemoRow& r : rows) t.demo.push_back(batchDemoRow(r, "1", "n"));
  return t;
}

}  // namespace

// The gathered tables, the rebuild's work template and the second demo batch. The batch
// listing `vard` is the correlations' one.
void addCentralisationTables(Catalogue& c) {
  c.add(l4x());
  c.add(l4());
  c.add(l3x());
  c.add(lot0202());
}

}  // namespace kempa::install
