// Taking an entry of a pick list the way the selection and the group maintenance do: Esc or
// Enter takes the highlighted entry, but Esc before any move takes nothing.
#pragma once

#include "platform/screen/list.h"

namespace kempa::definitions {

struct Take {
  bool esc = false;  // left with Esc before the highlight was moved
  int index = -1;    // the entry taken; -1 for none
};

// Lets the operator move in `l` and take an entry; Tab leaves with the highlighted entry when it
// was moved, with none otherwise.
Take takeEntry(screen::PickList& l);

}  // namespace kempa::definitions
