#include "reference/actopc_rules.h"

#include <algorithm>

#include "reference/actindds_rules.h"

namespace kempa::reference {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool sectorWithTotal(std::string_view s) {
  return s == "1" || s == "2" || s == "4" || s == "5" || s == "6" || s == "7";
}

}  // namespace

std::string storedHolderCode(std::string_view tipunt, std::string_view codsect,
                             std::string_view code) {
  const std::string c = rtrim(code);
  if (tipunt == "1" && sectorWithTotal(codsect) && c == "00") return std::string(kCodordWidth, ' ');
  return padTo(c, kCodordWidth);
}

std::string holderKey(std::string_view tipunt, std::string_view codsect, std::string_view code) {
  return padTo(codsect, 1) + storedHolderCode(tipunt, codsect, code);
}

std::string holderKeyShown(std::string_view codsect, std::string_view code) {
  return std::string(codsect) + rtrim(code);
}

bool classCharsValid(std::string_view cls) {
  return std::all_of(cls.begin(), cls.end(), [](char c) { return isDigit(c) || c == ' ' || c == '*'; });
}

bool classStarRefused(std::string_view cls, std::string_view code) {
  return !cls.empty() && cls[0] == '*' && code.substr(0, std::min<std::size_t>(code.size(), 2)) != "00";
}

bool modifyClassValid(std::string_view cls) {
  if (cls.size() < 2 || !isDigit(cls[0]) || !isDigit(cls[1])) return false;
  return std::all_of(cls.begin() + 2, cls.end(), [](char c) { return c == ' '; });
}

bool searchClassValid(std::string_view cls) {
  const std::string v = trim(cls);
  return v.empty() || (v.size() <= static_cast<std::size_t>(kCodclasWidth) && allDigits(v));
}

std::string holderSearchKey(std::string_view codsect, std::string_view codclas) {
  return padTo(codsect, 1) + rtrim(codclas);
}

}  // namespace kempa::reference
