#include "install/catalogue.h"

namespace kempa::install {

namespace {

// The correlations, installed with the system's rows (none yet); `corre` is the order of the
// editor's display and listings.
TableDef corel() {
  TableDef t;
  t.name = "corel";
  t.fields = {{"codvar", 'C', 2}, {"codform", 'C', 2}, {"log", 'C', 4},    {"tipbl", 'C', 1},
              {"sector", 'C', 1}, {"tipc", 'C', 1},    {"nrsecv", 'N', 2}, {"dif", 'N', 4},
              {"nrlin", 'C', 1},  {"textl", 'C', 240}, {"textc", 'C', 254}, {"pozstg", 'N', 3}};
  t.tags = {{"cor", "codvar+codform+log"}, {"corre", "codvar+codform+log"}};
  return t;
}

// The template of the term indexes "Dfi" + variant: `flog` first, `find` second.
TableDef dfixx() {
  TableDef t;
  t.name = "dfixx";
  t.fields = {{"fd", 'C', 2},      {"ff", 'C', 2},      {"tipind", 'C', 2}, {"codind", 'C', 12},
              {"coloana", 'C', 2}, {"pozitie", 'C', 2}, {"log", 'C', 4}};
  t.tags = {{"flog", "fd+log"}, {"find", "ff+tipind+codind"}};
  return t;
}

// The template of the pending-correlation tables "VAR" + batch code; the tag holds the block
// number right-aligned.
TableDef varx() {
  TableDef t;
  t.name = "varx";
  t.fields = {{"codunit", 'C', 12}, {"fd", 'C', 2}, {"nrz", 'C', 2}, {"bitlog", 'C', 254}};
  t.tags = {{"unitfz", "codunit+fd+STR(VAL(nrz),2)"}};
  return t;
}

// The one pending table of variant 45, for every batch of the variant.
TableDef var0145() {
  TableDef t;
  t.name = "var0145";
  t.fields = {{"adractu", 'C', 12}, {"fd", 'C', 2},      {"nrz", 'C', 2},
              {"bitlog", 'C', 254}, {"bitact", 'C', 1}};
  t.tags = {{"adractz", "adractu+fd+STR(VAL(nrz),2)"}};
  return t;
}

// The template of the pending tables of variant 46; the form is part of the key, so that a
// document's marks of one form never land in another form's row.
TableDef var46x() {
  TableDef t;
  t.name = "var46x";
  t.fields = {{"nrdoc", 'C', 10}, {"nrdisp", 'C', 10}, {"codunit", 'C', 12}, {"codjud", 'C', 2},
              {"codfisc", 'C', 13}, {"fd", 'C', 2},    {"nrz", 'C', 2},      {"bitlog", 'C', 254}};
  t.tags = {{"doctitz", "nrdoc+nrdisp+codunit+codjud+codfisc+fd+STR(VAL(nrz),2)"}};
  return t;
}

// The list of pending tables that a save of a correlation marks (working directory).
TableDef vard() {
  TableDef t;
  t.name = "vard";
  t.where = Where::work;
  t.fields = {{"nume", 'C', 8}, {"ext", 'C', 3}};
  return t;
}

// The rows of a listing of the correlation editor: one per text line of each correlation,
// `nrlin` the number of the line (working directory).
TableDef lc1() {
  TableDef t;
  t.name = "lc1";
  t.where = Where::work;
  t.fields = {{"codvar", 'C', 2}, {"codform", 'C', 2}, {"log", 'C', 4},   {"sector", 'C', 1},
              {"tipc", 'C', 1},   {"tipbl", 'C', 1},   {"nrlin", 'C', 1}, {"dif", 'N', 4},
              {"nrsecv", 'N', 2}, {"textl", 'C', 60}};
  return t;
}

}  // namespace

void addCorrelationTables(Catalogue& c) {
  c.add(corel());
  c.add(dfixx());
  c.add(varx());
  c.add(var0145());
  c.add(var46x());
  c.add(vard());
  c.add(lc1());
}

}  // namespace kempa::install
