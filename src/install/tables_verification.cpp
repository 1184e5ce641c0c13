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

// The pending table of the demo batch lot0102: every demo correlation of variant 02 pending
// for each of its three holders, so that a verification has something to walk.
TableDef var0102() {
  TableDef t;
  t.name = "var0102";
  t.demoOnly = true;
  t.fields = {{"codunit", 'C', 12}, {"fd", 'C', 2}, {"nrz", 'C', 2}, {"bitlog", 'C', 254}};
  t.tags = {{"unitfz", "codunit+fd+STR(VAL(nrz),2)"}};
  for (const char* unit : {"314221306   ", "324262152   ", "344350602   "}) {
    t.demo.push_back({unit, "20", "1", "1"});
    t.demo.push_back({unit, "21", "1", "1111"});
    t.demo.push_back({unit, "80", "1", "1"});
  }
  return t;
}

}  // namespace

void addVerificationTables(Catalogue& c) {
  c.add(ffor());
  c.add(var0102());
}

}  // namespace kempa::install
