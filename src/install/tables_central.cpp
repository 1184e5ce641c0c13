#include <array>
#include <map>
#include <string>
#include <vector>

#include "install/catalogue.h"
#include "platform/base/decimal.h"

namespace kempa::install {

namespace {

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::vector<FieldDef> keyFields() {
  return {{"tipunt", 'C', 1}, {"codsect", 'C', 1}, {"codord", 'C', 10},
          {"codform", 'C', 2}, {"tipind", 'C', 2}, {"codind", 'C', 14}};
}

// The demo's balance-sheet rows for the balance check of the central base, as a take-over of
// three holders leaves them (the holder's sector, sector 0, and sector 3 for sectors 1 and 2),
// with column 15 as the previous year's attach leaves it: the sector-1 holder is 5,000 above it
// on the balance sheet and 1,000 below it on the arrears, the sector-2 holder agrees on the
// balance sheet and is 500 above it on annex 27 (column 09), and the sector-7 holder's 500
// makes sector 7 differ too, which that check passes over. A centralisation rebuilds the base
// from the batches.
void addBalanceDemoRows(TableDef& t) {
  using Cols = std::vector<std::pair<int, const char*>>;
  struct Holder {
    const char* sect;
    const char* ord;
    const char* form;
    const char* code;
    Cols cols;
  };
  const std::vector<Holder> holders = {
      {"1", "4375267", "01", "010221", {{1, "100000.00"}, {2, "120000.00"}, {15, "95000.00"}}},
      {"1", "4375267", "40", "400100", {{1, "30000.00"}, {2, "25000.00"}, {15, "31000.00"}}},
      {"2", "4690515", "01", "010221", {{1, "80000.00"}, {2, "80000.00"}, {15, "80000.00"}}},
      {"2", "4690515", "27", "270100", {{9, "7000.00"}, {15, "6500.00"}}},
      {"7", "4520901", "01", "010221", {{1, "500.00"}}},
  };
  auto add = [&t](const char* tipunt, const std::string& sect, const char* ord, const char* form, const char* code,
                  const std::vector<std::pair<int, std::string>>& cols) {
    Row row = {tipunt, sect, ord, form, "25", code};
    row.resize(21, "0.00");
    for (const auto& [c, v] : cols) row[5 + static_cast<size_t>(c)] = v;
    t.demo.push_back(std::move(row));
  };
  // The totals as the take-over sums them, by sector and indicator.
  std::map<std::pair<std::string, std::string>, std::array<Decimal, 16>> totals;
  for (const Holder& h : holders) {
    std::vector<std::pair<int, std::string>> cols(h.cols.begin(), h.cols.end());
    add("3", h.sect, h.ord, h.form, h.code, cols);
    std::vector<std::string> sects = {h.sect, "0"};
    if (std::string(h.sect) == "1" || std::string(h.sect) == "2") sects.push_back("3");
    for (const std::string& s : sects) {
      auto& sum = totals.try_emplace({s, std::string(h.form) + h.code}).first->second;
      for (const auto& [c, v] : h.cols) sum[static_cast<size_t>(c)] += Decimal::parse(v);
    }
  }
  for (const auto& [key, sum] : totals) {
    std::vector<std::pair<int, std::string>> cols;
    for (int c = 1; c <= 15; ++c)
      if (!sum[static_cast<size_t>(c)].isZero()) cols.push_back({c, sum[static_cast<size_t>(c)].toString(2)});
    add("1", key.first, "", key.second.substr(0, 2).c_str(), key.second.substr(2).c_str(), cols);
  }
}

// The central base: the value-row key and fifteen amounts; the demo's holds only the balance
// rows above until the first take-over or centralisation.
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
  addBalanceDemoRows(t);
  // A centralisation of batches that held one row twice leaves the sector-7 total of the balance
  // sheet twice, for the duplicate check of the base; the balance check passes over sector 7.
  for (size_t i = 0, n = t.demo.size(); i < n; ++i)
    if (t.demo[i][0] == "1" && t.demo[i][1] == "7" && t.demo[i][3] == "01") t.demo.push_back(t.demo[i]);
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
