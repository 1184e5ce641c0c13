#include <string>
#include <vector>

#include "install/catalogue.h"

namespace kempa::install {

namespace {

std::vector<FieldDef> batchFields() {
  std::vector<FieldDef> f = {{"tipunt", 'C', 1},  {"codsect", 'C', 1}, {"codord", 'C', 10},
                             {"codform", 'C', 2}, {"tipind", 'C', 2},  {"codind", 'C', 14},
                             {"codsort", 'C', 14}, {"nrval", 'N', 2},  {"octv", 'N', 1},
                             {"octbl", 'C', 1}};
  for (int i = 1; i <= 15; ++i)
    f.push_back({(i < 10 ? "val0" : "val") + std::to_string(i), 'N', 17, 2});
  return f;
}

std::vector<TagDef> batchTags() {
  return {
      {"titind", "tipunt+codsect+codord+codform+tipind+codind"},
      {"indtit", "codform+tipind+codind+tipunt+codsect+codord"},
      {"k1", "tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+SUBSTR(codind,1,2)+tipind+"
             "SUBSTR(codind,5,10)"},
      {"k2", "tipunt+codsect+codord+codform+SUBSTR(codsort,3,2)+SUBSTR(codsort,1,2)+"
             "SUBSTR(codsort,5,10)"},
  };
}

// The empty template every batch is made from, kept in the working directory and, for the
// general control, under the data path.
TableDef lot0000() {
  TableDef t;
  t.name = "lot0000";
  t.where = Where::both;
  t.fields = batchFields();
  t.tags = batchTags();
  return t;
}

// One generated row of the demo batch: holder, form, type, code and the first values.
struct DemoRow {
  const char* sect;
  const char* ord;
  const char* form;
  const char* type;
  const char* code;
  std::vector<const char*> vals;
};

// The demo batch 01 of variant 02: what a generation makes for three holders of sectors 1, 2
// and 4, forms 20 (chapters 0702, 1102, types 01 and 02) and 21 (chapters 5101 for the
// ministry, 5102 and 6502 for all, types 01 to 14 with article 2001 and alineat 200103), with
// some values captured.
TableDef lot0102() {
  struct Holder {
    const char* sect;
    const char* ord;
    bool state;
  };
  const Holder holders[] = {{"1", "4221306", true}, {"2", "4262152", false}, {"4", "4350602", false}};
  TableDef t;
  t.name = "lot0102";
  t.where = Where::work;
  t.demoOnly = true;
  t.fields = batchFields();
  t.tags = batchTags();
  for (const Holder& h : holders) {
    std::vector<DemoRow> rows = {
        {h.sect, h.ord, "20", "01", "0702", {"150000.00", "162000.00", "98540.25"}},
        {h.sect, h.ord, "20", "02", "070201", {"150000.00", "162000.00", "98540.25"}},
        {h.sect, h.ord, "20", "01", "1102", {"2400000.00", "2400000.00", "1837250.00"}},
    };
    if (h.state) rows.push_back({h.sect, h.ord, "21", "01", "5101", {"3500000.00", "3650000.00", "2710400.50", "2698000.00"}});
    std::vector<DemoRow> more = {
        {h.sect, h.ord, "21", "01", "5102", {"1250000.00", "1310000.00", "987654.32", "980000.00"}},
        {h.sect, h.ord, "21", "02", "510201", {"1250000.00", "1310000.00", "987654.32", "980000.00"}},
        {h.sect, h.ord, "21", "03", "51020103", {}},
        {h.sect, h.ord, "21", "09", "510201", {"1250000.00", "1310000.00", "987654.32", "980000.00"}},
        {h.sect, h.ord, "21", "10", "510210", {"900000.00", "950000.00", "712000.00", "712000.00"}},
        {h.sect, h.ord, "21", "10", "510220", {"350000.00", "360000.00", "275654.32", "268000.00"}},
        {h.sect, h.ord, "21", "13", "51022001", {"350000.00", "360000.00", "275654.32", "268000.00"}},
        {h.sect, h.ord, "21", "14", "5102200103", {"80000.00", "85000.00", "61230.10", "61230.10"}},
        {h.sect, h.ord, "21", "01", "6502", {}},
        {h.sect, h.ord, "21", "02", "650203", {}},
        {h.sect, h.ord, "21", "02", "650204", {}},
        {h.sect, h.ord, "21", "03", "65020301", {}},
        {h.sect, h.ord, "21", "03", "65020302", {}},
        {h.sect, h.ord, "21", "03", "65020401", {}},
        {h.sect, h.ord, "21", "10", "650251", {}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    for (const DemoRow& r : rows) {
      bool revenue = std::string(r.form) == "20";
      Row row = {"3", r.sect, r.ord, r.form, r.type, r.code, "", revenue ? "3" : "4", "0", ""};
      for (const char* v : r.vals) row.push_back(v);
      while (row.size() < 25) row.push_back("0.00");
      t.demo.push_back(row);
    }
  }
  return t;
}

// The capture's jump list after new rows, rebuilt each time it is shown.
TableDef indlot() {
  TableDef t;
  t.name = "indlot";
  t.where = Where::work;
  t.fields = {{"codsect", 'C', 1}, {"codord", 'C', 10}, {"codclas", 'C', 4}, {"tipind", 'C', 2},
              {"codind", 'C', 14}, {"texts", 'C', 30}, {"codform", 'C', 2}};
  t.tags = {{"indl", "codsect+codord+codform+tipind+codind"}};
  return t;
}

// The capture's queue of changed indicators as written before a row's values are opened: one
// row per entry, naming its batch; emptied once the entry's correlations are marked, so that a
// killed capture leaves what the next opening of the batch must still mark.
TableDef actq() {
  TableDef t;
  t.name = "actq";
  t.where = Where::work;
  t.fields = {{"lot", 'C', 8},     {"codunit", 'C', 12}, {"codform", 'C', 2},
              {"tipind", 'C', 2},  {"codind", 'C', 14}};
  return t;
}

}  // namespace

void addBatchTables(Catalogue& c) {
  c.add(lot0000());
  c.add(lot0102());
  c.add(indlot());
  c.add(actq());
}

}  // namespace kempa::install
