// The check digit of the fiscal identification code of a budget holder.
#pragma once

#include <string_view>

namespace kempa::reference {

// 't' when the last digit of `code` (as typed, up to 10 characters) is its check digit, 'f'
// otherwise. The code without surrounding blanks is padded with zeros in front to 10 digits;
// the first nine are weighted 7, 5, 3, 2, 1, 7, 5, 3, 2 (a non-digit counts 0); the check digit
// is (sum x 10) mod 11, 0 when that is 10. An empty code is ten zeros and valid; a code longer
// than 10 characters is not valid.
char fcodf(std::string_view code);

}  // namespace kempa::reference
