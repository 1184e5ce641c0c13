// Pick lists that several maintainers build from their tables: the forms of `nomform` and the
// columns of one form in `nomcol`, each line a code, a blank and the first 30 characters of
// the short name.
#pragma once

#include <string>
#include <vector>

#include "reference/frame.h"

namespace kempa::reference {

struct PickLines {
  std::vector<std::string> codes;  // the key of each line
  std::vector<std::string> lines;  // as shown
};

// Every form of the table `alias` (ordered by `codform`), in code order.
PickLines formLines(Frame& f, const std::string& alias);
// The columns of `form` in the table `alias` (ordered by `cheie1`), in column order.
PickLines columnLines(Frame& f, const std::string& alias, const std::string& form);
// Offers `p` in a list titled `title`: the chosen code, or nullopt after Esc; an empty string
// when the list came back empty without Esc.
std::optional<std::string> pickCode(Frame& f, const std::string& title, const PickLines& p, int preset = 0);

}  // namespace kempa::reference
