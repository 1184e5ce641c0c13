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
      {"0004", "001", "001", "Bilant consolidat"},
      {"0005", "001", "001", "Cont de rezultat consolidat"},
      {"0073", "040", "001", "Formular 40 partea II"},
      {"0081", "040", "001", "Anexa 30b.1"},
      {"4001", "040", "001", "Formular 40 partea I"},
      {"4002", "040", "001", "Formular 40 partea I, coloane"},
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
  // 0073, 0081 (form 40 part II, annex 30b.1), 4001, 4002 (part I): form 40 row 400100 of the
  // holders of sector 2 (the entry keeps a row code of type 25 to its first five characters),
  // their amounts at positions 01 to 07.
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
      // 0004, 0005: the consolidated forms 01 and 02 on sector totals, columns 1 and 2.
      {"0004", "01", "25", "", "11", "010101020201"},
      {"0005", "02", "25", "", "10", "010101020201"},
      {"0005", "02", "25", "", "14", "010101020201"},
      {"0073", "40", "25", "40010", "32", "010101020201"},
      {"0081", "40", "25", "40010", "32", "050101060201"},
      {"4001", "40", "25", "40010", "32", "010101020201050301060601"},
      {"4002", "40", "25", "40010", "32", "050101060201070301150601"},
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
      {"03", "BILANT", "0004"},
      {"04", "CONT DE REZULTAT PATRIMONIAL", "0005"},
      {"14", "COMUNICARI VENITURI", "0001"},
      {"15", "COMUNICARI CHELTUIELI", "0002"},
      {"40", "Formulare 40 partea II", "0073"},
      {"40", "Formulare 40 partea II", "0081"},
      {"41", "Formulare 40 partea I", "4001"},
      {"41", "Formulare 40 partea I", "4002"},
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

}  // namespace

void addDefinitionTables(Catalogue& c) {
  c.add(pasdef());
  c.add(paspar());
  c.add(lucrare());
  c.add(l11x());
  c.add(unitsel());
}

}  // namespace kempa::install
