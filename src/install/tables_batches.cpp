#include <string>
#include <utility>
#include <vector>

#include "batches/batch.h"
#include "install/catalogue.h"

namespace kempa::install {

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
  std::vector<TagDef> out;
  for (const table::TagSpec& t : batches::batchTags()) out.push_back({t.name, t.key, t.forExpr});
  return out;
}

Row batchDemoRow(const DemoRow& r, const std::string& octv, const std::string& octbl) {
  // Variant 02 gives forms 20 and 21 all fifteen columns, the attached ones included.
  const std::string form = r.form;
  Row row = {"3", r.sect, r.ord, r.form, r.type, r.code, "", form == "20" || form == "21" ? "15" : "4", octv, octbl};
  for (const char* v : r.vals) row.push_back(v);
  while (row.size() < 25) row.push_back("0.00");
  return row;
}

namespace {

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


// The attached columns of the demo batch, as the attach steps would leave them, for the period
// checks: the holder of sector 1 agrees everywhere; the one of sector 2 has totals that disagree
// (col03 against col04 + col05, col08 against col06 - col07) and differences against the
// treasury (col13), the revenue check (col09), the previous month (col14) and the monthly data
// (col15); the one of sector 4 differs from the treasury by one cent. Commitments fall from
// col04 to col07 on every holder, so the commitment check finds only the rows made for it.
void attachDemoColumns(Row& row, const std::string& sect) {
  struct Attached {
    const char* code;
    std::vector<std::pair<int, const char*>> cols;  // column, value
  };
  const bool two = sect == "2", four = sect == "4";
  const std::vector<Attached> all = {
      {"0702", {{4, "90000.00"}, {5, two ? "8000.00" : "8540.25"}, {6, "98540.25"}, {9, "90000.00"},
                {13, four ? "98540.24" : "98540.25"}, {14, two ? "100000.00" : "80000.00"}}},
      {"070201", {{4, "90000.00"}, {5, "8540.25"}, {6, "98540.25"}, {9, "90000.00"}, {13, "98540.25"}, {14, "80000.00"}}},
      {"1102", {{4, "1800000.00"}, {5, "37250.00"}, {6, "1837250.00"}, {9, two ? "1799000.00" : "1800000.00"},
                {13, two ? "1837000.00" : "1837250.00"}, {14, "1500000.00"}}},
      {"5102", {{5, "975000.00"}, {6, "970000.00"}, {7, "960000.00"}, {8, two ? "9999.32" : "10000.00"},
                {13, two ? "959345.68" : "960000.00"}, {14, "900000.00"}}},
      {"510201", {{5, "975000.00"}, {6, "970000.00"}, {7, "960000.00"}, {8, "10000.00"}, {13, "960000.00"},
                  {14, two ? "990000.00" : "900000.00"}}},
      {"6510", {{1, "50000.00"}, {2, "50000.00"}, {3, "41000.00"}, {4, "46000.00"}, {5, "45500.00"}, {6, "45000.00"},
                {7, "41000.00"}, {8, "4000.00"}, {13, two ? "11000.00" : "41000.00"}, {15, two ? "25000.00" : "0.00"}}},
  };
  const std::string code = row[5];
  for (const Attached& a : all)
    if (code == a.code)
      for (const auto& [c, v] : a.cols) row[9 + c] = v;
}

// The balance checks' demo rows of batch 01, as the attach steps append them to a holder that
// lacked them (blank codsort, octv 0, blank octbl): the balance sheet (form 01), the arrears
// (form 40) and annex 27 of the county (sector 2) and form 01 of the county's own activity
// (sector 4), with the previous periods' columns: 05 and 06 the previous quarter or month, 07
// the previous quarter's opening balance, 09 the previous year's closing balance (form 27: its
// opening balance), 15 the previous year's closing balance. The county shows an increase of
// 10,000 against column 06, decreases of 0.01 and 2,000 against column 05, an opening balance
// 5,000 above column 07 on 0221 (the previous quarter's attach fills column 07 on nine kinds of
// form-01 rows only, 0221 among them; 0610 is not, and holds 0 there), and 1,000, 2,000 and 500
// above column 15; sector 4 is 5,000 above column 09. Annex 27's closing balance (column 08) is what the year's LOTBILAN takes for it.
void addBalanceDemoRows(TableDef& t) {
  struct Balance {
    const char* sect;
    const char* ord;
    const char* form;
    const char* code;
    std::vector<std::pair<int, const char*>> cols;
  };
  const std::vector<Balance> rows = {
      {"2", "4262152", "01", "010221",
       {{1, "100000.00"}, {2, "120000.00"}, {5, "100000.00"}, {6, "110000.00"}, {7, "95000.00"}, {9, "100000.00"},
        {15, "100000.00"}}},
      {"2", "4262152", "01", "010610",
       {{1, "50000.00"}, {2, "60000.00"}, {5, "50000.01"}, {6, "60000.00"}, {9, "50000.00"},
        {15, "49000.00"}}},
      {"2", "4262152", "27", "270100", {{8, "7200.00"}, {9, "7000.00"}, {15, "6500.00"}}},
      {"2", "4262152", "40", "400100",
       {{1, "30000.00"}, {2, "25000.00"}, {5, "32000.00"}, {6, "25000.00"}, {7, "30000.00"}, {9, "28000.00"},
        {15, "28000.00"}}},
      {"4", "4350602", "01", "010221",
       {{1, "80000.00"}, {2, "80000.00"}, {5, "80000.00"}, {6, "80000.00"}, {7, "80000.00"}, {9, "75000.00"},
        {15, "80000.00"}}},
  };
  for (const Balance& b : rows) {
    Row row = batchDemoRow({b.sect, b.ord, b.form, "25", b.code, {}}, "0", "");
    row[7] = "15";
    for (const auto& [c, v] : b.cols) row[9 + c] = v;
    t.demo.push_back(std::move(row));
  }
}

// Values for the title-85 and commitment checks on rows of the holder of sector 1 (columns 01
// to 13): title 85 with columns 05 and 06 at 100 and column 07 at nothing (four findings), an
// article whose columns 04 to 07 rise (five commitment lines), and title 56, exempt from the
// pairs against column 06 (three). The total column 08 and the treasury column 13 agree with
// them, so the other checks stay quiet.
void checkDemoColumns(Row& row, const std::string& sect) {
  if (sect != "1" || row[3] != "21") return;
  const std::vector<const char*> rising = {"1000.00", "1500.00", "2000.00", "2500.00", "-500.00"};
  const std::string& code = row[5];
  if (code == "510285") {
    row[14] = row[15] = row[17] = "100.00";
  } else if (code == "51020103" || code == "510256") {
    for (size_t i = 0; i < rising.size(); ++i) row[13 + i] = rising[i];
    row[22] = "2500.00";
  }
}

// The plan columns as the plan attach steps would leave them (form 20: 11 and 12 from columns
// 01 and 02; form 21: 10, 14, 11 and 12 from columns 01 to 04), whole thousands as the plan
// batches give them: met on every row but two of the
// holder of sector 1, whose chapter 0702 realises 10000 above its plan and whose chapter 5102
// pays 20000 below it. Column 14 keeps the previous month's figure where the monthly check's
// rows hold one.
void planDemoColumns(Row& row, const std::string& sect) {
  auto v = [&](int c) -> std::string& { return row[static_cast<size_t>(9 + c)]; };
  const std::string& code = row[5];
  if (row[3] == "20") {
    v(11) = sect == "1" && code == "0702" ? "140000.00" : v(1);
    v(12) = v(2);
  } else if (row[3] == "21") {
    v(10) = v(1);
    if (v(14) == "0.00") v(14) = v(2);
    v(11) = v(3);
    v(12) = sect == "1" && code == "5102" ? "1000000.00" : v(4);
  }
}

// The demo batch 01 of variant 02: what a generation makes for three holders of sectors 1, 2
// and 4, forms 20 (chapters 0702, 1102, types 01 and 02) and 21 (chapters 5101 for the
// ministry, 5102 and 6502 for all, types 01 to 14 with article 2001 and alineat 200103, and
// 6510 of own revenues), with some values captured and the attached columns filled.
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
    if (h.state) rows.push_back({h.sect, h.ord, "21", "01", "5101", {"3500000.00", "3650000.00", "2710000.00", "2698000.00"}});
    std::vector<DemoRow> more = {
        {h.sect, h.ord, "21", "01", "5102", {"1250000.00", "1310000.00", "988000.00", "980000.00"}},
        {h.sect, h.ord, "21", "02", "510201", {"1250000.00", "1310000.00", "988000.00", "980000.00"}},
        {h.sect, h.ord, "21", "03", "51020103", {}},
        {h.sect, h.ord, "21", "09", "510201", {"1250000.00", "1310000.00", "988000.00", "980000.00"}},
        {h.sect, h.ord, "21", "10", "510210", {"900000.00", "950000.00", "712000.00", "712000.00"}},
        {h.sect, h.ord, "21", "10", "510220", {"350000.00", "360000.00", "276000.00", "268000.00"}},
        {h.sect, h.ord, "21", "10", "510256", {}},
        {h.sect, h.ord, "21", "10", "510285", {}},
        {h.sect, h.ord, "21", "13", "51022001", {"350000.00", "360000.00", "276000.00", "268000.00"}},
        {h.sect, h.ord, "21", "14", "5102200103", {"80000.00", "85000.00", "61000.00", "61000.00"}},
        {h.sect, h.ord, "21", "01", "6502", {}},
        {h.sect, h.ord, "21", "02", "650203", {}},
        {h.sect, h.ord, "21", "02", "650204", {}},
        {h.sect, h.ord, "21", "03", "65020301", {}},
        {h.sect, h.ord, "21", "03", "65020302", {}},
        {h.sect, h.ord, "21", "03", "65020401", {}},
        {h.sect, h.ord, "21", "10", "650251", {}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    rows.push_back({h.sect, h.ord, "21", "01", "6510", {}});
    for (const DemoRow& r : rows) {
      Row row = batchDemoRow(r, "0", "");
      attachDemoColumns(row, h.sect);
      checkDemoColumns(row, h.sect);
      planDemoColumns(row, h.sect);
      t.demo.push_back(std::move(row));
    }
  }
  // A sector-1 holder "65" on form 30, whose plan the plan batch gives through the pseudo-holder
  // 6545; the plan loader keeps only its type-02 rows.
  for (const char* type : {"02", "03"}) {
    const char* code = std::string(type) == "02" ? "110101" : "11010101";
    t.demo.push_back(batchDemoRow({"1", "6545", "30", type, code, {}}, "0", ""));
  }
  addBalanceDemoRows(t);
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
