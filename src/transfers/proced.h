// The special procedures menu `kemip` as data: its 33 positions in order, each with its prompt
// and what choosing it does. Headings, separators and the blank position cannot be chosen.
#pragma once

#include <string>
#include <vector>

#include "common/run.h"

namespace kempa::transfers {

struct ProcBar {
  enum class Kind {
    heading,     // shown in the headings' own look
    separator,   // a line of "=", or the blank position
    modules,     // runs `runs` one after the other, without a question in between
    budgetType,  // the budget-type dialog, then one of `runs` ("JUDETE", "MINISTERE")
    bucharest,   // `runs` as the chain of bar H, the central base visited around it
    exit,        // ends the menu
  };
  Kind kind = Kind::modules;
  std::string prompt;             // as shown, blanks included
  char hot = 0;                   // the first letter of the prompt
  std::vector<std::string> runs;  // module names
};

inline constexpr const char* kProcedTitle = "=================proceduri specifice================";

const std::vector<ProcBar>& kemipBars();

// The selection handler: runs what bar `index` of kemipBars() says; false for the exit bar.
bool kemexc(Run& run, int index);

}  // namespace kempa::transfers
