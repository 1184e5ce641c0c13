// Checks of the file names the operator types for the files the program writes (text lists,
// worksheets, listings). An accepted name is a bare file name of the directory it is meant for:
// it holds no directory, no "..", no character outside letters, digits, "_", "-" and ".", and
// names none of the system's own tables. A refused name comes with the Romanian message to show,
// and the operator is asked again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kempa::files {

struct NameRules {
  // Added when the typed name has no extension (".txt"); empty: none is added. A name typed
  // with a trailing "." has no extension and receives none.
  std::string extension;
  // The system's tables, as names or patterns with * and ? ("nomind", "lot????"): a name whose
  // part before the first "." matches one, without regard to case, is refused.
  std::vector<std::string> reserved;
};

struct NameCheck {
  bool ok = false;
  std::string name;     // accepted: the file name to write, lower-cased
  std::string message;  // refused: what to tell the operator
};

// Checks `typed` (surrounding blanks ignored) against `rules`.
NameCheck checkName(std::string_view typed, const NameRules& rules);

// A name the program itself gives ("lis3.", "verifdef."): a trailing "." means no extension and
// is dropped; otherwise the name is kept as given.
std::string givenName(std::string_view name);

}  // namespace kempa::files
