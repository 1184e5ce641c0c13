// The rules of the budget-holder register `nomopc` that need no table: the unit key with the
// sector-total convention, and the checks of the classification code at add, modify and search.
#pragma once

#include <string>
#include <string_view>

namespace kempa::reference {

inline constexpr int kCodordWidth = 10;
inline constexpr int kCodclasWidth = 4;

// The holder code as stored for a unit of type `tipunt` ("1" sector total, "3" holder) in sector
// `codsect` typed as `code`: 10 blanks for a sector total typed "00" in sectors 1, 2, 4, 5, 6
// and 7; otherwise the code as typed, cut or padded to 10.
std::string storedHolderCode(std::string_view tipunt, std::string_view codsect,
                             std::string_view code);

// The unit key in tag `cheie1`: the sector and the whole 10-character stored holder code, so
// that a code never finds a longer one that begins with it.
std::string holderKey(std::string_view tipunt, std::string_view codsect, std::string_view code);

// The key as the messages show it: the sector followed by the code without trailing blanks.
std::string holderKeyShown(std::string_view codsect, std::string_view code);

// Add: every character of the classification is a digit, a blank or "*".
bool classCharsValid(std::string_view codclas);
// Add: a classification beginning with "*" is refused unless the holder code begins with "00".
bool classStarRefused(std::string_view codclas, std::string_view code);
// Modify: two digits followed by blanks.
bool modifyClassValid(std::string_view codclas);
// Search: empty, or a whole number of up to 4 digits (no blank between digits).
bool searchClassValid(std::string_view codclas);
// The search key under tag `codclas`: the sector and the classification without trailing
// blanks, sought as a prefix.
std::string holderSearchKey(std::string_view codsect, std::string_view codclas);

}  // namespace kempa::reference
