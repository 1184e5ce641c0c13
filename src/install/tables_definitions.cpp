#include "install/catalogue.h"

namespace kempa::install {

namespace {

TableDef pasdef() {
  TableDef t;
  t.name = "pasdef";
  t.fields = {{"codsit", 'C', 4}, {"cap", 'C', 3}, {"antet", 'C', 3}, {"densit", 'C', 30}};
  t.tags = {{"sit", "codsit"}};
  t.demo = {
      {"0001", "001", "001", "Venituri pe sectoare"},
      {"0002", "001", "001", "Cheltuieli titulari sector 1"},
      {"0003", "001", "001", "Cheltuieli cap.5101 sector 2"},
  };
  return t;
}

TableDef paspar() {
  TableDef t;
  t.name = "paspar";
  t.fields = {{"codsit", 'C', 4}, {"codform", 'C', 2}, {"tipind", 'C', 2},
              {"indsel", 'C', 14}, {"untsel", 'C', 2}, {"parel", 'C', 120}};
  t.tags = {{"par", "codsit+codform+tipind+indsel+untsel"}};
  // 0001: form 20, chapters, the pseudo-sector 10 (sectors 1, 2, 3) by sector totals.
  // 0002: form 21, the holders of sector 1, pattern "*" of type 10.
  // 0003: form 21, chapter 5101 of type 02, sector 2 totals and holders.
  t.demo = {
      {"0001", "20", "01", "", "11", "010101020201"},
      {"0001", "20", "01", "", "12", "010101020201"},
      {"0001", "20", "01", "", "13", "010101020201"},
      {"0002", "21", "01", "", "31", "010101"},
      {"0002", "21", "09", "", "31", "010101"},
      {"0002", "21", "10", "", "31", "010101"},
      {"0003", "21", "01", "5101", "12", "010101"},
      {"0003", "21", "01", "5101", "32", "010101"},
      {"0003", "21", "02", "5101", "12", "010101"},
      {"0003", "21", "02", "5101", "32", "010101"},
  };
  return t;
}

TableDef lucrare() {
  TableDef t;
  t.name = "lucrare";
  t.fields = {{"codluc", 'C', 2}, {"denluc", 'C', 30}, {"codsit", 'C', 4}};
  t.tags = {{"lucsit", "codluc+codsit"}, {"codluc", "codluc"}};
  t.demo = {
      {"01", "Situatii lunare", "0001"},
      {"01", "Situatii lunare", "0002"},
      {"02", "Situatii sector 2", "0003"},
  };
  return t;
}

// The empty template of the selection table `l11`; no tags.
TableDef l11x() {
  TableDef t;
  t.name = "l11x";
  t.where = Where::work;
  t.fields = {{"sit", 'C', 4},    {"cap", 'C', 3},    {"ant", 'C', 3},   {"tit", 'C', 11},
              {"form", 'C', 2},   {"tipind", 'C', 2}, {"ind", 'C', 14},  {"linie", 'C', 2},
              {"poz", 'C', 2},    {"suma", 'N', 17, 2}, {"inds", 'C', 18}};
  return t;
}

// The holder groups, installed empty. Demo: group 01 two ministries of sector 1, group 02 the
// sector-2 total and a county.
TableDef unitsel() {
  TableDef t;
  t.name = "unitsel";
  t.fields = {{"gru", 'C', 2},     {"dengru", 'C', 30}, {"tipunt", 'C', 1},
              {"codsect", 'C', 1}, {"codord", 'C', 10}, {"codclas", 'C', 4}};
  t.tags = {{"gru", "gru"}};
  t.demo = {
      {"01", "Ministere sector 1", "3", "1", "4221306", "10"},
      {"01", "Ministere sector 1", "3", "1", "4335122", "11"},
      {"02", "Sector 2 si Alba", "1", "2", "", ""},
      {"02", "Sector 2 si Alba", "3", "2", "4262152", "01"},
  };
  return t;
}

// Central-base rows of the demo, as a take-over and the central update would leave them, so
// that the selection of work 01 has something to copy: sector totals of form 20 for situation
// 0001, holders of sector 1 on form 21 for situation 0002 (one of them all zero).
std::vector<Row> demoCentralRows() {
  auto row = [](const char* tu, const char* s, const char* ord, const char* form, const char* ti,
                const char* ind, const char* v1, const char* v2) {
    Row r = {tu, s, ord, form, ti, ind, v1, v2};
    for (int i = 3; i <= 15; ++i) r.push_back("0");
    return r;
  };
  return {
      row("1", "1", "", "20", "01", "0702", "1000.00", "500.00"),
      row("1", "2", "", "20", "01", "0702", "2000.00", "0"),
      row("1", "2", "", "20", "01", "1102", "300.50", "300.50"),
      row("1", "3", "", "20", "01", "0702", "3000.00", "500.00"),
      row("1", "2", "", "21", "01", "5102", "900.00", "0"),
      row("3", "1", "4221306", "21", "01", "5101", "700.00", "0"),
      row("3", "1", "4221306", "21", "10", "510120", "400.00", "0"),
      row("3", "1", "4335122", "21", "01", "5101", "250.00", "0"),
      row("3", "1", "4375267", "21", "01", "5101", "0", "0"),
      row("3", "2", "4262152", "21", "01", "5102", "150.00", "0"),
  };
}

}  // namespace

void addDefinitionTables(Catalogue& c) {
  c.add(pasdef());
  c.add(paspar());
  c.add(lucrare());
  c.add(l11x());
  c.add(unitsel());
}

void addDefinitionDemo(Catalogue& c) {
  const TableDef* base = c.find("untforin");
  if (!base) return;
  TableDef u = *base;
  u.demo = demoCentralRows();
  c.add(std::move(u));
}

}  // namespace kempa::install
