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

}  // namespace

void addCheckTables(Catalogue& c) {
  c.add(difference("ll2"));
  c.add(difference("ll3"));
}

}  // namespace kempa::install
