// The bars of the centralisation menu `centrds` and of its reduced copy `centr_s` as data: each
// with its prompt, hot letter, the rule that decides whether the run may choose it (evaluated
// at each showing) and the module it starts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/run.h"

namespace kempa::centralisation {

struct CenBar {
  std::string prompt;                    // as shown, without dash
  char hot = 0;
  std::function<bool(const Run&)> open;  // may the run choose it now
  std::string starts;                    // module name; empty on "Iesire"
};

inline constexpr const char* kMenuTitle = "CENTRALIZARI";

std::vector<CenBar> centrdsBars();
std::vector<CenBar> centrSBars();

// `rascen` by role and `bifa` from `bifa1` and `bifa2`, as either menu sets them on entry.
void enterMenu(Run& run);

}  // namespace kempa::centralisation
