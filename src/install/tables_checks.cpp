#include "install/catalogue.h"

namespace kempa::install {

namespace {

// A difference table of the period checks (working directory, no tag): `ll2` for the
// treasury, revenue, title-85 and commitment checks, `ll3` for the monthly-data checks.
TableDef difference(const std::string& name) {
  TableDef t;
  t.name = name;
  t.where = Where::work;
  t.fields = {{"tipind", 'C', 2}, {"codind", 'C', 14}, {"codord", 'C', 10},
              {"val01", 'N', 17, 2}, {"val02", 'N', 17, 2}, {"val03", 'N', 17, 2}, {"col", 'C', 8}};
  return t;
}

// A difference table of the balance checks (working directory; tag k10 rebuilt before each
// listing): `ll70` with a decrease in val03 and an increase in val04; `ll71` with the signed
// difference in val03 alone and no row type or sector.
TableDef balance(const std::string& name) {
  TableDef t;
  t.name = name;
  t.where = Where::work;
  const bool ll70 = name == "ll70";
  if (ll70) t.fields = {{"tipunt", 'C', 1}, {"codsect", 'C', 1}};
  for (const FieldDef& f : std::vector<FieldDef>{{"tipind", 'C', 2},   {"codind", 'C', 14},  {"codform", 'C', 2},
                                           {"codord", 'C', 10},  {"codclas", 'C', 4},  {"numeo", 'C', 60},
                                           {"val01", 'N', 17, 2}, {"val02", 'N', 17, 2}, {"val03", 'N', 17, 2}})
    t.fields.push_back(f);
  if (ll70) t.fields.push_back({"val04", 'N', 17, 2});
  t.fields.push_back({"col", 'C', 5});
  t.fields.push_back({"numeform", 'C', 34});
  t.tags = {{"k10", "codclas+codform+LEFT(col,2)+codind"}};
  return t;
}

}  // namespace

void addCheckTables(Catalogue& c) {
  c.add(difference("ll2"));
  c.add(difference("ll3"));
  c.add(balance("ll70"));
  c.add(balance("ll71"));
}

}  // namespace kempa::install
