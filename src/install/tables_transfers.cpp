#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "install/catalogue.h"

namespace kempa::install {

namespace {

// A source batch row of the demo: the key of `from` with the values `vals` (column, text).
Row sourceRow(const Row& from, const std::vector<std::pair<int, std::string>>& vals) {
  Row r(from.begin(), from.begin() + 6);
  r.insert(r.end(), {"", "1", "0", ""});
  for (int c = 1; c <= 15; ++c) r.push_back("0.00");
  for (const auto& [c, v] : vals) r[static_cast<size_t>(9 + c)] = v;
  return r;
}

bool zero(const std::string& v) { return v.empty() || v == "0.00" || v == "0"; }

// An amount "123000.00" in thousands ("123.00"); the plan batches hold whole tens at least.
std::string thousands(const std::string& v) {
  const size_t dot = v.find('.');
  const long long cents = std::stoll(v.substr(0, dot)) * 100 + (dot == std::string::npos ? 0 : std::stoll(v.substr(dot + 1)));
  const long long t = cents / 1000;
  const std::string frac = std::to_string(100 + std::llabs(t) % 100).substr(1);
  return (t < 0 ? "-" : "") + std::to_string(std::llabs(t) / 100) + "." + frac;
}

// The demo's source batches, made from the attached columns the demo batch `lot0102` is
// installed with, so that the quarterly attach chain ("JUDETE", "TRIM") gives them back: the
// treasury execution (column 13 of forms 20 and 21), the previous quarter's revenues (09 of form
// 20), the previous quarter's balances (05 and 06), the previous year's (15 of the balance forms)
// and the month's data of the quarter (15 of forms 20 and 21). The treasury batch adds an
// indicator the holder of sector 4 lacks (5101, appended) and a holder the batch lacks.
std::map<std::string, std::vector<Row>> demoSources(const std::vector<Row>& work) {
  std::map<std::string, std::vector<Row>> out;
  for (const Row& w : work) {
    const std::string& form = w[3];
    const auto v = [&](int c) { return w[static_cast<size_t>(9 + c)]; };
    if (form == "20" || form == "21") {
      if (!zero(v(13))) out["lot8811"].push_back(sourceRow(w, {{1, v(13)}}));
      if (form == "20" && !zero(v(9))) out["lotven"].push_back(sourceRow(w, {{1, v(9)}}));
      if (!zero(v(15))) out["lot9910"].push_back(sourceRow(w, {{1, v(15)}}));
    } else if (form != "27") {
      if (!zero(v(5)) || !zero(v(6))) out["lotbiltrim"].push_back(sourceRow(w, {{1, v(5)}, {2, v(6)}}));
      if (!zero(v(15))) out["lotbilan"].push_back(sourceRow(w, {{1, v(15)}}));
    }
  }
  // The plan and budget-law batches, in thousands, from the plan columns the batch carries, so
  // that the plan loaders give them back; and a revenue line of a holder "90" that the plan's
  // first loader turns into the pseudo-holder 6545.
  for (const Row& w : work) {
    const std::string& form = w[3];
    if (form != "20" && form != "21") continue;
    const auto k = [&](int c) { return thousands(w[static_cast<size_t>(9 + c)]); };
    const auto add = [&](const char* batch, const std::vector<std::pair<int, std::string>>& vals) {
      for (const auto& [c, v] : vals)
        if (!zero(v)) return out[batch].push_back(sourceRow(w, vals));
    };
    add("lot9011", {{1, k(11)}, {2, k(12)}, {3, k(10)}, {4, k(14)}});
    add("lot9111", {{1, k(11)}, {2, k(10)}});
    add("lot9211", {{2, k(12)}, {4, k(14)}});
    add("lot9911", {{1, k(11)}, {2, k(12)}});
  }
  out["lot9011"].push_back(sourceRow({"3", "1", "9000001", "20", "02", "110101"},
                                     {{1, "50.00"}, {2, "55.00"}, {3, "45.00"}, {4, "48.00"}}));
  std::vector<Row>& treasury = out["lot8811"];
  treasury.push_back(sourceRow({"3", "4", "4350602", "21", "01", "5101"}, {{1, "1000.00"}}));
  treasury.push_back(sourceRow({"3", "2", "4690515", "20", "01", "0702"}, {{1, "777.00"}}));
  return out;
}

}  // namespace

// The fixed batches of the special procedures, in the working directory, empty: the earlier
// periods (LOTBILAN, LOTBILTRIM, LOT9910), the state treasuries' union (LOT8011) and the
// previous year's balances for the central base (LOTBILANTOT). Their steps refill them. The demo
// gives the earlier periods rows, and adds the counties' treasury batch LOT8811 and the
// delivered revenues `lotven`, for the attach chains.
void addTransferTables(Catalogue& c) {
  const TableDef* work = c.find("lot0102");
  std::map<std::string, std::vector<Row>> demo;
  if (work) demo = demoSources(work->demo);
  for (const char* name : {"lotbilan", "lotbiltrim", "lot9910", "lot8011", "lotbilantot", "lot8811", "lotven",
                           "lot9011", "lot9111", "lot9211", "lot9911"}) {
    TableDef t;
    t.name = name;
    t.where = Where::work;
    t.fields = batchFields();
    t.tags = batchTags();
    const auto rows = demo.find(name);
    if (rows != demo.end()) t.demo = rows->second;
    const std::string n = name;
    t.demoOnly = n == "lot8811" || n == "lotven" || (n.substr(0, 4) == "lot9" && n != "lot9910");
    c.add(std::move(t));
  }
  // The delivered treasury batches of the demo: the state ones empty, as LOT8011 is installed, and
  // the local ones the installed LOT8811 split in two, so that bars F and G give back the same rows.
  std::vector<Row> local;
  if (const TableDef* l = c.find("lot8811")) local = l->demo;
  const size_t half = local.size() / 2;
  for (const char* name : {"lot8010", "lot8110", "lot8210", "lot8310", "lot8410", "lot8510", "lot8610",
                           "lot8710", "lot8810", "lot8910"}) {
    TableDef t;
    t.name = name;
    t.where = Where::work;
    t.fields = batchFields();
    t.tags = batchTags();
    t.demoOnly = true;
    if (std::string(name) == "lot8810") {
      t.demo.assign(local.begin(), local.begin() + static_cast<long>(half));
      // Two Bucharest sector units (sector 2, codes "6..."), which bar H sums into unit 42.
      for (const auto& [ord, form, type, code, v] : std::vector<std::array<const char*, 5>>{
               {"6100000", "20", "01", "0702", "500.00"},   {"6100000", "21", "01", "5102", "1200.00"},
               {"6100000", "21", "02", "510201", "1200.00"}, {"6200000", "20", "01", "0702", "250.00"},
               {"6200000", "21", "01", "5102", "800.00"},    {"6200000", "21", "02", "510201", "800.00"},
               {"6200000", "21", "10", "510210", "300.00"}})
        t.demo.push_back(sourceRow({"3", "2", ord, form, type, code}, {{1, v}}));
    }
    if (std::string(name) == "lot8910") t.demo.assign(local.begin() + static_cast<long>(half), local.end());
    c.add(std::move(t));
  }
  // The treasury table: its field order is the layout of a line of a treasury text file.
  TableDef trez;
  trez.name = "trezorerii";
  trez.where = Where::work;
  trez.fields = {{"codtrez", 'C', 3}, {"data", 'C', 8}, {"codord", 'C', 10}, {"cc", 'C', 2},
                 {"sursa", 'C', 2},   {"ss", 'C', 2},   {"pp", 'C', 2},      {"tt", 'C', 2},
                 {"aa", 'C', 2},      {"ee", 'C', 2},   {"tipind", 'C', 2},  {"val01", 'N', 17, 2}};
  trez.tags = {{"q", "codtrez+data"}};
  c.add(std::move(trez));
}

}  // namespace kempa::install
