/*
 * Turns correlation numbers, block numbers and marks into fixed-width text and back, without
 * touching a table. What is written is padded to its width; what is read goes through one strict
 * digit parser whose refusals the callers turn into 0.
 */
#include "correlations/blocks.h"

#include <algorithm>

#include "platform/base/text.h"

namespace kempa::correlations {

Block blockOf(int n) {
  Block b;
  // Adding 253 first rounds the division up: 254 gives block 1, position 254; 255 gives 508 / 254
  // = 2, position 1.
  b.number = (n + kBlockWidth - 1) / kBlockWidth;
  b.position = n - (b.number - 1) * kBlockWidth;
  return b;
}

std::string nrzText(int block) { return padTo(std::to_string(block), 2); }

std::string nrzKey(int block) {
  std::string s = std::to_string(block);
  return s.size() < 2 ? std::string(2 - s.size(), ' ') + s : s;
}

namespace {
// The value of a number of at most `width` digits between blanks; -1 for anything else.
int smallNumber(std::string_view text, size_t width) {
  std::string t = trim(text);
  if (t.empty() || t.size() > width) return -1;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}
}  // namespace

int nrzValue(std::string_view nrz) { return std::max(0, smallNumber(nrz, 2)); }

std::string unitfzKey(std::string_view codunit, std::string_view fd, int block) {
  return padTo(codunit, 12) + padTo(fd, 2) + nrzKey(block);
}

std::string withMark(std::string_view bitlog, int p, char mark) {
  std::string s = padTo(bitlog, kBlockWidth);
  // A position outside 1 to 254 leaves the text padded but unmarked.
  if (p >= 1 && p <= kBlockWidth) s[static_cast<size_t>(p - 1)] = mark;
  return s;
}

std::string logText(int n) {
  std::string s = std::to_string(n);
  return s.size() < 4 ? std::string(4 - s.size(), '0') + s : s;
}

int logValue(std::string_view log) {
  int v = smallNumber(log, 4);
  return v >= 1 && v <= kMaxNumber ? v : 0;
}

}  // namespace kempa::correlations
