// Where a correlation's pending mark lives: correlation number n is position p of block b, with
// b = ceiling(n / 254) and p = n - (b - 1) x 254, and a pending row holds one block of one unit
// and form. `nrz` stores the block number left-aligned; every key (`unitfz` and its kin) holds it
// right-aligned in two characters. These functions are the one place that says so.
#pragma once

#include <string>
#include <string_view>

namespace kempa::correlations {

inline constexpr int kBlockWidth = 254;   // positions of `bitlog`
inline constexpr int kMaxNumber = 9999;   // correlation numbers 1 to 9999, blocks 1 to 40

struct Block {
  int number = 0;    // 1 to 40
  int position = 0;  // 1 to 254
};

// The block and position of correlation number `n` (1 to 9999).
Block blockOf(int n);
// `nrz` as stored: the block number left-aligned in two characters ("5 ", "12").
std::string nrzText(int block);
// The block number as keys hold it: right-aligned in two characters (" 5", "12").
std::string nrzKey(int block);
// The block number of a stored `nrz` ("5 ", " 5", "12"); 0 when it is no number.
int nrzValue(std::string_view nrz);
// The `unitfz` key of a unit's row of form `fd` and `block`: codunit (12) + fd + nrzKey.
std::string unitfzKey(std::string_view codunit, std::string_view fd, int block);
// `bitlog` with position `p` set to `mark` ('1' or blank), padded to 254 characters.
std::string withMark(std::string_view bitlog, int p, char mark);
// The 4-digit correlation number ("0007") of `n`.
std::string logText(int n);
// The number of a `log` text ("0007", "7"); 0 when it is no number from 1 to 9999.
int logValue(std::string_view log);

}  // namespace kempa::correlations
