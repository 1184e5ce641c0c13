#include "reference/actindds_rules.h"
#include "platform/base/text.h"

#include <algorithm>

namespace kempa::reference {

std::string headOf(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, std::min(s.size(), n)));
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

CodeCheck refuse(std::string message) { return {false, std::move(message)}; }

CodeCheck lengthIs(std::size_t len, std::size_t want, const char* message) {
  return len == want ? CodeCheck{} : refuse(message);
}

}  // namespace

CodeCheck checkCode(std::string_view tipind, std::string_view typed) {
  const std::string code = rtrim(typed);
  if (!allDigits(code)) return refuse(kNotNumeric);
  const std::size_t n = code.size();
  const std::string t(tipind);
  if (t == "01") return lengthIs(n, 4, "Capitol= 4 caractere!!");
  if (t == "02") return lengthIs(n, 6, "Subcap./parte=6 car.!!");
  if (t == "03") return lengthIs(n, 8, "paragraf=8 caractere!!");
  if (t == "04" || t == "05") return lengthIs(n, 2, "Cod = 2 caractere!!");
  if (t == "06") return lengthIs(n, 4, "Art. = 4 caractere!!");
  if (t == "07") return lengthIs(n, 6, "Alineat = 6 caractere!!");
  if (t == "25") {
    return (n >= 5 && n <= 7) ? CodeCheck{} : refuse("Form/rind=5,6 caractere!!");
  }
  if (t == "26") return lengthIs(n, 9, "CCCC/FF/RRR=9 caract!!");
  if (t == "50") {
    const std::string head = headOf(code, 2);
    if (head == "50") return lengthIs(n, 4, "Cod=4 car.!!");
    if (head < "50") return lengthIs(n, 6, "");
    return refuse("");
  }
  if (t == "51") return lengthIs(n, 6, "Subcap./parte=6 car.!!");
  return {};  // 30 and the other types of `nomtipi`: any length
}

std::string indicatorKey(std::string_view tipind, std::string_view code) {
  return padTo(tipind, kTipindWidth) + padTo(rtrim(code), kCodindWidth);
}

bool typeOfferedForEntry(std::string_view tipind) {
  const std::string t = rtrim(tipind);
  if (t.empty()) return false;
  return t < "09" || t == "25" || t == "26" || t == "30" || t == "50" || t == "51";
}

std::optional<std::string> parentFromCode(std::string_view tipind, std::string_view typed) {
  const std::string code = rtrim(typed);
  if (tipind == "02") return headOf(code, 4);
  if (tipind == "03") return headOf(code, 6);
  if (tipind == "06") return headOf(code, 2);
  if (tipind == "07") return headOf(code, 4);
  return std::nullopt;
}

bool sourceMustFitCode(std::string_view tipind) {
  return tipind == "01" || tipind == "02" || tipind == "03" || tipind == "26";
}

bool sourceFitsCode(std::string_view tipind, std::string_view code, std::string_view source) {
  if (!sourceMustFitCode(tipind)) return true;
  return code.size() >= 4 && code.substr(2, 2) == source;
}

bool formFitsCode(std::string_view tipind, std::string_view code, std::string_view form) {
  if (tipind == "25") return code.substr(0, std::min<std::size_t>(code.size(), 2)) == form;
  if (tipind == "26") return code.size() >= 6 && code.substr(4, 2) == form;
  return true;
}

std::string sortKey(std::string_view tipind, std::string_view typed) {
  const std::string code = rtrim(typed);
  const std::string t(tipind);
  std::string key;
  if (t >= "04" && t <= "07") {
    key = "00000000" + code;
  } else if (t == "09" || t == "10" || t == "13" || t == "14") {
    // chapter, no subchapter, no paragraph, then the economic code
    key = headOf(code, 4) + "0000" + (code.size() > 4 ? code.substr(4) : "");
  } else if (t == "15" || t == "16" || t == "17") {
    key = headOf(code, 6) + "00" + (code.size() > 6 ? code.substr(6) : "");
  } else {
    key = code;  // 18 to 20 hold chapter, subchapter and paragraph in full; other types: the code
  }
  return headOf(key, kCodindWidth);
}

void Nomenclator::add(Indicator ind) {
  std::string key = indicatorKey(ind.tipind, ind.codind);
  byKey_[key] = std::move(ind);
}

const Indicator* Nomenclator::find(std::string_view tipind, std::string_view code) const {
  auto it = byKey_.find(indicatorKey(tipind, code));
  return it == byKey_.end() ? nullptr : &it->second;
}

std::vector<std::string> storedLines(const std::vector<std::string>& typed) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < typed.size() && i < static_cast<std::size_t>(kLongLines); ++i) {
    std::string line = rtrim(typed[i]);
    if (line.empty()) break;
    out.push_back(headOf(line, kTextlWidth));
  }
  return out;
}

std::vector<std::string> storedLines(const std::array<std::string, kLongLines>& typed) {
  return storedLines(std::vector<std::string>(typed.begin(), typed.end()));
}

}  // namespace kempa::reference
