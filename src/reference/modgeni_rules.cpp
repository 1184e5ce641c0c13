#include "reference/modgeni.h"

#include "reference/combined.h"

namespace kempa::reference {

namespace {

bool holdsAt(std::string_view code, std::size_t pos, std::string_view m) {
  return !m.empty() && code.size() >= pos + m.size() && code.substr(pos, m.size()) == m;
}

std::string formRow(std::string_view code) {
  return code.size() > 4 ? std::string(code.substr(4, 5)) : std::string();
}

}  // namespace

std::vector<Carrier> carriersOf(std::string_view t) {
  if (t == "04") return {{"09", 4}};
  if (t == "05") return {{"10", 4}, {"15", 6}, {"18", 8}};
  if (t == "06") return {{"13", 4}, {"16", 6}, {"19", 8}};
  if (t == "07") return {{"14", 4}, {"17", 6}, {"20", 8}};
  if (t == "26") return {{"26", 4}};
  return {};
}

bool carries(std::string_view modType, std::string_view m, std::string_view combType,
             std::string_view combCode) {
  const std::string code = rtrim(combCode);
  const std::string mod = rtrim(m);
  if (modType == "26") return combType == "26" && !formRow(mod).empty() && formRow(code) == formRow(mod);
  for (const Carrier& c : carriersOf(modType)) {
    if (c.combinedType == combType) return holdsAt(code, c.pos, mod);
  }
  return false;
}

Indicator rewritten(const Indicator& modified, const Indicator& combination) {
  Indicator r = combination;
  r.codform = modified.codform;
  r.texts = modified.texts;
  r.lines = modified.lines;
  if (combination.tipind == "26") {
    r.codsort = headOf(headOf(r.codind, 4) + formRow(r.codind), kCodindWidth);
  } else if (const CombinedType* ct = combinedType(r.tipind)) {
    // The group's parent is its chapter; every other type takes the modified code's parent
    // after its functional part.
    r.codparin = r.tipind == "09"
                     ? headOf(r.codind, 4)
                     : headOf(functionalPart(ct->level, r.codind) + rtrim(modified.codparin),
                              kCodindWidth);
    r.codsort = sortKey(r.tipind, r.codind);
  }
  return r;
}

std::string modgeniEndNotice(std::string_view t) {
  if (t == "04" || t == "05") return "SFIRSIT PRELUCRARE!!!";
  if (t == "06" || t == "07") return "SFIRSIT PRELUCRARE";
  return {};
}

}  // namespace kempa::reference
