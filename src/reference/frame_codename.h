// The maintainer of a table of one code and one name (funding sources, indicator types): the
// short menu, a two-digit code typed at every step, the plain add, modify and delete on the
// table held alone, search, previous, next and the full view.
#pragma once

#include <string>

#include "reference/frame.h"

namespace kempa::reference {

struct CodeNameTable {
  std::string module;     // "actsursa"
  std::string file;       // "nomsurse"
  std::string alias;      // "noms"
  std::string tag;        // "codsur"
  std::string codeField;  // "codsur"
  std::string nameField;  // "densursa"
  std::string title;      // entry screen title
  std::string codeLabel;  // "Cod sursa     :"
  std::string nameLabel;  // "Denumire sursa:"
  int nameLines = 1;      // the name is entered in this many lines ...
  int lineWidth = 30;     // ... of this width
};

// The maintainer of such a table.
Maintainer codeNameMaintainer(const CodeNameTable& t);

// Where the entry screen shows the code and the name lines.
inline constexpr int kCodeRow = 3, kNameRow = 5, kLabelCol = 2;

}  // namespace kempa::reference
