#include <string>
#include <vector>

#include "install/catalogue.h"
#include "platform/base/decimal.h"

namespace kempa::install {

namespace {

// The monthly archive of the closing balances of forms 73 to 80, under the data path, empty:
// one row per archived budget-holder row and month "llaaaa".
TableDef arhivadds() {
  TableDef t;
  t.name = "arhivadds";
  t.where = Where::data;
  t.fields = {{"dataz", 'C', 6},   {"tipunt", 'C', 1}, {"codsect", 'C', 1},  {"codord", 'C', 10},
              {"codform", 'C', 2}, {"tipind", 'C', 2}, {"codind", 'C', 14}, {"val01", 'N', 17, 2}};
  t.tags = {{"dataz", "dataz"}, {"titind", "tipunt+codsect+codord+codform+tipind+codind"}};
  return t;
}

// The demo's arrears of part II in the central base, as a take-over of two county holders of
// sector 2 leaves them: their rows of forms 73 and 74 with columns 01 and 02, and the totals of
// sector 2, of all sectors (0) and of sector 3.
std::vector<Row> arrearsDemoRows() {
  struct Arrear {
    const char* ord;
    const char* form;
    const char* code;
    const char* val01;
    const char* val02;
  };
  const Arrear holders[] = {
      {"4389718", "73", "730100", "12000.00", "9500.00"},
      {"4389718", "74", "740100", "8000.00", "6200.00"},
      {"4690515", "73", "730100", "5000.00", "4100.00"},
      {"4690515", "74", "740100", "3000.00", "2750.00"},
  };
  auto row = [](const char* tipunt, const char* sect, const char* ord, const char* form, const char* code,
                const std::string& v1, const std::string& v2) {
    Row r = {tipunt, sect, ord, form, "25", code, v1, v2};
    r.resize(21, "0.00");
    return r;
  };
  std::vector<Row> rows;
  for (const Arrear& a : holders) rows.push_back(row("3", "2", a.ord, a.form, a.code, a.val01, a.val02));
  for (const char* sect : {"2", "0", "3"})
    for (const char* form : {"73", "74"}) {
      Decimal v1, v2;
      const char* code = "";
      for (const Arrear& a : holders)
        if (std::string(a.form) == form) {
          v1 += Decimal::parse(a.val01);
          v2 += Decimal::parse(a.val02);
          code = a.code;
        }
      rows.push_back(row("1", sect, "", form, code, v1.toString(2), v2.toString(2)));
    }
  return rows;
}

}  // namespace

// The monthly archive; the demo's arrears rows in the central base, which the archive reads.
void addMaintenanceTables(Catalogue& c) {
  c.add(arhivadds());
  if (const TableDef* base = c.find("untforin")) {
    TableDef t = *base;
    for (Row& r : arrearsDemoRows()) t.demo.push_back(std::move(r));
    c.add(std::move(t));
  }
}

}  // namespace kempa::install
