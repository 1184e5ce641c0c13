// The tables the header and page layouts run over, and the working tables of the check lists.
#include "install/catalogue.h"

namespace kempa::install {

namespace {

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

// One record: the code and name of the first marked column at position 01, and so on.
TableDef colbr() {
  TableDef t;
  t.name = "colbr";
  t.where = Where::work;
  for (int i = 1; i <= 15; ++i) t.fields.push_back({"col" + two(i), 'C', 2});
  for (int i = 1; i <= 15; ++i) t.fields.push_back({"den" + two(i), 'C', 15});
  return t;
}

// The rows of a check list's grid and listing, in the order added.
TableDef temp() {
  TableDef t;
  t.name = "temp";
  t.where = Where::work;
  t.fields = {{"cod", 'C', 14}, {"codfisc", 'C', 10}, {"denumire", 'C', 30}};
  for (int i = 1; i <= 15; ++i) t.fields.push_back({"val" + two(i), 'N', 17, 2});
  return t;
}

// The table every header layout runs over: one row, so the detail prints once.
TableDef l14x() {
  TableDef t;
  t.name = "l14x";
  t.where = Where::work;
  t.fields = {{"nr", 'C', 1}};
  t.rows = {{"1"}};
  return t;
}

// The report rows a page layout prints.
TableDef l50() {
  TableDef t;
  t.name = "l50";
  t.where = Where::work;
  t.fields = {{"sit", 'C', 4},   {"cap", 'C', 3},      {"ant", 'C', 3},  {"codt", 'C', 14},
              {"codfisc", 'C', 10}, {"codi", 'C', 14}, {"texti", 'C', 54}, {"textt", 'M', 10},
              {"text1", 'M', 10}};
  for (int i = 1; i <= 29; ++i) t.fields.push_back({"suma" + two(i), 'N', 17, 2});
  // By situation; rows of one situation stay in the order of filling. By block code, for the
  // block-wise print modules.
  t.tags = {{"k1", "sit"}, {"codtit", "codt+sit"}};
  return t;
}

}  // namespace

void addLayoutTables(Catalogue& c) {
  c.add(colbr());
  c.add(temp());
  c.add(l14x());
  c.add(l50());
}

}  // namespace kempa::install
