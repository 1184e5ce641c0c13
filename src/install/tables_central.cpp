#include <string>
#include <vector>

#include "install/catalogue.h"

namespace kempa::install {

namespace {

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::vector<FieldDef> keyFields() {
  return {{"tipunt", 'C', 1}, {"codsect", 'C', 1}, {"codord", 'C', 10},
          {"codform", 'C', 2}, {"tipind", 'C', 2}, {"codind", 'C', 14}};
}

// The central base: the value-row key and fifteen amounts, empty until the first take-over or
// centralisation fills it.
TableDef untforin() {
  TableDef t;
  t.name = "untforin";
  t.where = Where::data;
  t.fields = keyFields();
  for (int i = 1; i <= 15; ++i) t.fields.push_back({"val" + two(i), 'N', 17, 2});
  t.tags = {
      {"titind", "tipunt+codsect+codord+codform+tipind+codind"},
      {"indtit", "codform+tipind+codind+tipunt+codsect+codord"},
      {"k1", "tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+SUBSTR(codind,1,2)+tipind+"
             "SUBSTR(codind,5,10)"},
  };
  return t;
}

// The empty template of the take-over's difference table `l1`: the key of the central-base row
// written, the batch row's number of values, and for each value the central-base column it went
// to and the difference written there.
TableDef lx() {
  TableDef t;
  t.name = "lx";
  t.where = Where::work;
  t.fields = keyFields();
  t.fields.push_back({"nrval", 'N', 2});
  for (int i = 1; i <= 15; ++i) t.fields.push_back({"col" + two(i), 'C', 2});
  for (int i = 1; i <= 15; ++i) t.fields.push_back({"val" + two(i), 'N', 17, 2});
  return t;
}

}  // namespace

// The central base and the template of the take-over's difference table.
void addCentralTables(Catalogue& c) {
  c.add(untforin());
  c.add(lx());
}

}  // namespace kempa::install
