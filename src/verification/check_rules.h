// What the rule tables of the period checks share: members, a listed check, the twins of a
// pair, and one builder per family appending its checks to the table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "verification/checks.h"

namespace kempa::verification::checks {

Member col(int c);
Member less(int a, int b);  // col a - col b
// A check that keeps `table` and prints it through `layout` after the print dialog.
Check listed(const std::string& name, const std::string& title, const std::string& table, const std::string& layout);
// The two checks of a pair: `c` over all units, then its one-unit twin named `oneName`, which
// `twin` may change further.
void twins(std::vector<Check>& all, Check c, const std::string& oneName, const std::function<void(Check&)>& twin = {});

void addTitle85(std::vector<Check>& all);
void addCommitments(std::vector<Check>& all);
void addPlan(std::vector<Check>& all);

}  // namespace kempa::verification::checks
