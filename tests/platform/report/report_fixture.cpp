#include "report_fixture.h"

namespace kempa::test {

using table::Field;
using table::Table;
using table::TagSpec;

Table& ReportTables::rows() {
  if (rows_.isOpen()) return rows_;
  std::vector<Field> f = {Field::character("sit", 4),     Field::character("codi", 14),
                          Field::character("texti", 30),  Field::memo("textt"),
                          Field::numeric("suma01", 17, 2), Field::numeric("suma02", 17, 2),
                          Field::numeric("suma03", 17, 2), Field::character("codsect", 1),
                          Field::character("codord", 10), Field::character("codt", 14)};
  std::vector<TagSpec> tags = {{"sitcod", "sit+codi", ""}};
  rows_ = Table::create(dir_.path() / "rows", f, tags);
  struct Row {
    const char *sit, *codi, *texti, *textt, *suma01, *codsect, *codord;
  };
  const Row data[] = {
      {"0001", "01", "Venituri", "\nPrimul rand al titlului lung", "1234567.89", "2", "4305"},
      {"0001", "0101", "Impozit", "", "-1000.50", "1", "4306"},
      {"0002", "02", "Cheltuieli", "", "0", "2", "9999"},
      {"0002", "0201", "Salarii", "Salarii", "250000", "2", "4305"},
  };
  for (const auto& r : data) {
    rows_.appendBlank();
    rows_.setStr("sit", r.sit);
    rows_.setStr("codi", r.codi);
    rows_.setStr("texti", r.texti);
    if (*r.textt) rows_.setMemo("textt", r.textt);
    rows_.setNum("suma01", Decimal::parse(r.suma01));
    rows_.setStr("codsect", r.codsect);
    rows_.setStr("codord", r.codord);
  }
  rows_.flush();
  rows_.setOrder("");
  rows_.goTop();
  return rows_;
}

Table& ReportTables::holders() {
  if (holders_.isOpen()) return holders_;
  std::vector<Field> f = {Field::character("codsect", 1), Field::character("codord", 10),
                          Field::character("texts", 30), Field::numeric("nrang", 3)};
  std::vector<TagSpec> tags = {{"cheie1", "codsect+codord", ""}};
  holders_ = Table::create(dir_.path() / "nomopc", f, tags);
  const char* data[][4] = {{"2", "4305", "Primaria A", "7"}, {"1", "4306", "Ministerul B", "12"}};
  for (const auto& r : data) {
    holders_.appendBlank();
    holders_.setStr("codsect", r[0]);
    holders_.setStr("codord", r[1]);
    holders_.setStr("texts", r[2]);
    holders_.setNum("nrang", Decimal::parse(r[3]));
  }
  holders_.flush();
  return holders_;
}

}  // namespace kempa::test
