#include "install/catalogue.h"

namespace kempa::install {

namespace {

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

void amounts(TableDef& t) {
  for (int i = 1; i <= 29; ++i) t.fields.push_back({"suma" + two(i), 'N', 17, 2});
}

// The empty template of the print lines `l12`; no tags.
TableDef l12x() {
  TableDef t;
  t.name = "l12x";
  t.where = Where::work;
  t.fields = {{"cod", 'C', 14}, {"text", 'C', 54}, {"octs", 'C', 1},    {"sit", 'C', 4},
              {"cap", 'C', 3},  {"ant", 'C', 3},   {"codfisc", 'C', 10}};
  amounts(t);
  return t;
}

// The empty template of the value vectors `l13`, with the two orders of the preparation: by
// holder and by indicator, then the output line, then the other key.
TableDef l13x() {
  TableDef t;
  t.name = "l13x";
  t.where = Where::work;
  t.fields = {{"sit", 'C', 4},     {"cap", 'C', 3},     {"ant", 'C', 3},    {"tit", 'C', 14},
              {"codfisc", 'C', 10}, {"ind", 'C', 14},   {"tipind", 'C', 2}, {"linie", 'C', 2},
              {"poz", 'C', 2}};
  amounts(t);
  t.tags = {{"titind", "sit+tit+linie+ind"}, {"indtit", "sit+ind+linie+tit"}};
  return t;
}

// The empty templates of the three spreadsheet exports; their field order is the files' column
// order.
TableDef xlsf40() {
  TableDef t;
  t.name = "xlsf40";
  t.where = Where::work;
  t.fields = {{"sector", 'C', 1},    {"densect", 'C', 22},   {"grupsect", 'C', 20},  {"tit", 'C', 14},
              {"dentit", 'C', 250},  {"codfisc", 'C', 10},   {"ind", 'C', 14},       {"denind", 'C', 250},
              {"form", 'C', 11},     {"perioada", 'C', 19},  {"tot90_360", 'C', 19}, {"categorie", 'C', 27},
              {"suma01", 'N', 17, 2}, {"suma02", 'N', 17, 2}};
  return t;
}

TableDef bnr() {
  TableDef t;
  t.name = "bnr";
  t.where = Where::work;
  t.fields = {{"cod", 'C', 14},       {"text", 'C', 54},      {"suma01", 'N', 17, 2},
              {"suma02", 'N', 17, 2}, {"suma03", 'N', 17, 2}, {"nrc", 'C', 3}};
  t.tags = {{"k1", "left(cod,2)"}};
  return t;
}

TableDef tiroxxls() {
  TableDef t;
  t.name = "tiroxxls";
  t.where = Where::work;
  t.fields = {{"cod", 'C', 14}, {"text", 'C', 54}, {"sit", 'C', 4}, {"cap", 'C', 3}, {"ant", 'C', 3}, {"codfisc", 'C', 10}};
  amounts(t);
  return t;
}

// The treasury fusion table as the fusion of the demo's treasury batches 42 (Alba) and 43 (Arad)
// of variant 02 leaves it: the ministry 4221306 reported by both for chapters 5101 and 5102,
// its totals, and the sector-1 totals per treasury and over both, in the fusion's order.
TableDef l23() {
  TableDef t;
  t.name = "l23";
  t.where = Where::work;
  t.demoOnly = true;
  t.fields = batchFields();
  t.tags = {{"cheie2", "codsect+SUBSTR(codord,1,8)+codform+tipind+codind+SUBSTR(codord,9,2)"}};
  struct Amounts {
    const char* code;
    const char* alba[2];
    const char* arad[2];
    const char* both[2];
  };
  const Amounts rows[] = {
      {"5101", {"1200000.00", "950000.00"}, {"800000.00", "640000.00"}, {"2000000.00", "1590000.00"}},
      {"5102", {"400000.00", "310000.00"}, {"250000.00", "198000.00"}, {"650000.00", "508000.00"}},
  };
  auto row = [&](const std::string& ord, const char* code, const char* const* vals) {
    Row r = {"3", "1", ord, "21", "01", code, "", "2", "0", "", vals[0], vals[1]};
    while (r.size() < 25) r.push_back("0.00");
    t.demo.push_back(std::move(r));
  };
  for (const Amounts& a : rows) {
    row("", a.code, a.both);
    row("        42", a.code, a.alba);
    row("        43", a.code, a.arad);
  }
  for (const Amounts& a : rows) {
    row("4221306   ", a.code, a.both);
    row("4221306 42", a.code, a.alba);
    row("4221306 43", a.code, a.arad);
  }
  return t;
}

// The empty template of the synthesis vectors `l15` and `l18`: positions 01 to 09.
TableDef l15x() {
  TableDef t;
  t.name = "l15x";
  t.where = Where::work;
  t.fields = {{"sit", 'C', 4},     {"cap", 'C', 3},   {"ant", 'C', 3},   {"tit", 'C', 11}, {"tipind", 'C', 2},
              {"ind", 'C', 14},    {"linie", 'C', 2}, {"jv", 'C', 2}};
  for (int i = 1; i <= 9; ++i) t.fields.push_back({"suma" + two(i), 'N', 17, 2});
  return t;
}

}  // namespace

// A section list of the section works (data path, the layout of `nomind`, read by `cheie1`):
// installed empty; the demo's names a few indicators of each kind.
TableDef sectionList(const char* name, std::vector<std::pair<const char*, const char*>> demo) {
  TableDef t;
  t.name = name;
  t.fields = {{"tipind", 'C', 2},  {"codind", 'C', 14}, {"codform", 'C', 2},
              {"codsur", 'C', 2},  {"codparin", 'C', 14}, {"texts", 'C', 30},
              {"textl", 'C', 54},  {"nrrd", 'C', 1},    {"codsort", 'C', 14}};
  t.tags = {{"cheie1", "tipind+codind"}};
  for (const auto& [tipind, codind] : demo) t.demo.push_back({tipind, codind, "", "", "", "", "", "1", codind});
  return t;
}

void addOutputTables(Catalogue& c) {
  c.add(sectionList("nomindf", {{"01", "0702"}, {"02", "070201"}, {"01", "5102"}, {"02", "510201"},
                                 {"04", "01"}, {"05", "10"}}));
  c.add(sectionList("nomindd", {{"01", "1102"}, {"01", "6510"}, {"05", "20"}}));
  c.add(l15x());
  c.add(l12x());
  c.add(l13x());
  c.add(xlsf40());
  c.add(bnr());
  c.add(tiroxxls());
  c.add(l23());
}

}  // namespace kempa::install
