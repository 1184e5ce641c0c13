// Blank handling of fixed-width texts, as table fields hold them.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace kempa {

// `s` without its trailing blanks.
inline std::string rtrim(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

// `s` without its leading and trailing blanks.
inline std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// `s` cut or padded with blanks to `width`.
inline std::string padTo(std::string_view s, size_t width) {
  std::string r(s.substr(0, std::min(s.size(), width)));
  r.resize(width, ' ');
  return r;
}

}  // namespace kempa
