#include "install/catalogue.h"

namespace kempa::install {

namespace {

// The correction grid of the correlation verification: one row per term of the failing
// correlation, its fifteen values and their protection flags (working directory).
TableDef ffor() {
  TableDef t;
  t.name = "ffor";
  t.where = Where::work;
  t.fields = {{"pozind", 'C', 2}, {"ff", 'C', 2}, {"tipind", 'C', 2}, {"indicat", 'C', 14}};
  for (int i = 1; i <= 15; ++i) t.fields.push_back({"v" + std::to_string(i), 'N', 17, 2});
  for (int i = 1; i <= 15; ++i) t.fields.push_back({"p" + std::to_string(i), 'C', 1});
  t.tags = {{"fpind", "pozind+ff+tipind+indicat"}};
  return t;
}

}  // namespace

void addVerificationTables(Catalogue& c) {
  c.add(ffor());
}

}  // namespace kempa::install
