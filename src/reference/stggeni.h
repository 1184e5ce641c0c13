// What a deleted indicator carries with it: a chapter its subchapters, paragraphs and
// combinations; an economic code its lower economic codes and its combinations; a type-26 form
// row the same row in every chapter. The removal on the table itself is `stggeni` (in the
// indicator maintainer).
#pragma once

#include <string_view>

#include "platform/table/table.h"

namespace kempa::reference {

// Whether the row of type `rowType`, code `rowCode` and sort key `rowSort` goes with the
// deleted indicator `delType`/`delCode` (the deleted indicator's own rows are not asked).
bool removedWith(std::string_view delType, std::string_view delCode, std::string_view rowType,
                 std::string_view rowCode, std::string_view rowSort);

// Marks deleted every row of `t` that goes with the deleted indicator `delType`/`delCode` (the
// table held for this workstation alone); the caller purges. Returns the rows marked.
long removeCarried(table::Table& t, std::string_view delType, std::string_view delCode);

}  // namespace kempa::reference
