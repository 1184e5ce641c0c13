// The title-85 check: columns 05, 06 and 07 of the title's rows equal, column 09 zero and none
// of columns 01 to 06 positive. `verif85` runs over all units, `verif85t` asks for one.
#include "verification/check_rules.h"

namespace kempa::verification::checks {

void addTitle85(std::vector<Check>& all) {
  Check c = listed("verif85", "VERIFICARE TILUL 85", "ll2", "DIF85");
  c.qualify = {{"21", {"10", "14"}, false, {}, {}, {{5, "85"}}}};
  c.comparisons = {{"21", "05/06", col(5), col(6)}, {"21", "05/07", col(5), col(7)}, {"21", "06/07", col(6), col(7)},
                   {"21", "09<>0", col(9), {}}};
  std::vector<std::string> signs;
  for (int n = 1; n <= 6; ++n) {
    signs.push_back("0" + std::to_string(n) + ">0");
    c.comparisons.push_back({"21", signs.back(), col(n), {}, Reported::positive});
  }
  c.width = 13;
  c.typeCode = {true, {"05/06"}, {"05/07", "06/07"}};
  twins(all, c, "verif85t", [&](Check& one) {
    one.title = "VERIFICARE TITLUL 85";
    // One unit: after the "05/06" line only the first column test repeats the type and code.
    one.typeCode = {true, {"05/06"}, {}, signs};
  });
}

}  // namespace kempa::verification::checks
