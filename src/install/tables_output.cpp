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

}  // namespace

void addOutputTables(Catalogue& c) {
  c.add(l12x());
  c.add(l13x());
}

}  // namespace kempa::install
