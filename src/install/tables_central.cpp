#include <string>
#include <vector>

#include "install/catalogue.h"

namespace kempa::install {

namespace {

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::vector<FieldDef> keyFields() {
  return {{"tipunt", 'C', 1}, {"codsect", 'C', 1}, {"codord", 'C', 10},
          {"codform", 'C', 2}, {"tipind", 'C', 2}, {"codind", 'C', 14}};
}

// The demo's sector totals for the balance check of the central base, as the previous year's
// attach leaves column 15: sectors 1 and 0 are 5,000 above it on the balance sheet and 1,000
// below it on the arrears, sector 2 agrees on the balance sheet and is 500 above it on annex 27
// (column 09); sector 7 differs too, but that check passes over it. A centralisation rebuilds
// the base from the batches.
void addBalanceDemoTotals(TableDef& t) {
  struct Total {
    const char* sect;
    const char* form;
    const char* code;
    std::vector<std::pair<int, const char*>> cols;
  };
  const std::vector<Total> rows = {
      {"0", "01", "010221", {{1, "180000.00"}, {2, "200000.00"}, {15, "175000.00"}}},
      {"0", "40", "400100", {{1, "30000.00"}, {2, "25000.00"}, {15, "31000.00"}}},
      {"1", "01", "010221", {{1, "100000.00"}, {2, "120000.00"}, {15, "95000.00"}}},
      {"1", "40", "400100", {{1, "30000.00"}, {2, "25000.00"}, {15, "31000.00"}}},
      {"2", "01", "010221", {{1, "80000.00"}, {2, "80000.00"}, {15, "80000.00"}}},
      {"2", "27", "270100", {{9, "7000.00"}, {15, "6500.00"}}},
      {"7", "01", "010221", {{1, "500.00"}}},
  };
  for (const Total& r : rows) {
    Row row = {"1", r.sect, "", r.form, "25", r.code};
    row.resize(21, "0.00");
    for (const auto& [c, v] : r.cols) row[5 + static_cast<size_t>(c)] = v;
    t.demo.push_back(std::move(row));
  }
}

// The central base: the value-row key and fifteen amounts, empty until the first take-over or
// centralisation fills it.
TableDef untforin() {
  TableDef t;
  t.name = "untforin";
  t.where = Where::data;
  t.fields = keyFields();
  for (int i = 1; i <= 15; ++i) t.fields.push_back({"val" + two(i), 'N', 17, 2});
  t.tags = {
      {"titind", "tipunt+codsect+codord+codform+tipind+codind"},
      {"indtit", "codform+tipind+codind+tipunt+codsect+codord"},
      {"k1", "tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+SUBSTR(codind,1,2)+tipind+"
             "SUBSTR(codind,5,10)"},
  };
  addBalanceDemoTotals(t);
  return t;
}

// The empty template of the take-over's difference table `l1`: the key of the central-base row
// written, the batch row's number of values, and for each value the central-base column it went
// to and the difference written there.
TableDef lx() {
  TableDef t;
  t.name = "lx";
  t.where = Where::work;
  t.fields = keyFields();
  t.fields.push_back({"nrval", 'N', 2});
  for (int i = 1; i <= 15; ++i) t.fields.push_back({"col" + two(i), 'C', 2});
  for (int i = 1; i <= 15; ++i) t.fields.push_back({"val" + two(i), 'N', 17, 2});
  return t;
}

// The empty template of the journal of take-over intents `untjur` beside the central base: a row
// for the base's generation (blank `statie`) and one per workstation, naming its update, the
// base row it writes, that row's old values and the difference.
TableDef untjurx() {
  TableDef t;
  t.name = "untjurx";
  t.where = Where::data;
  t.fields = {{"statie", 'C', 16}, {"rulare", 'N', 10}, {"gen", 'N', 10}, {"lot", 'C', 4},
              {"tip", 'C', 1},     {"stare", 'C', 1},   {"rand", 'N', 10}, {"cheie", 'C', 30}};
  for (const char* p : {"vec", "dif"})
    for (int i = 1; i <= 15; ++i) t.fields.push_back({p + two(i), 'N', 17, 2});
  return t;
}

}  // namespace

// The central base, the template of the take-over's difference table and of its journal.
void addCentralTables(Catalogue& c) {
  c.add(untforin());
  c.add(lx());
  c.add(untjurx());
}

}  // namespace kempa::install
