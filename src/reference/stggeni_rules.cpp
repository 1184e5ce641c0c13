#include "reference/stggeni.h"

#include "reference/actindds_rules.h"

namespace kempa::reference {

namespace {

bool holdsAt(std::string_view code, std::size_t pos, std::string_view m) {
  return !m.empty() && code.size() >= pos + m.size() && code.substr(pos, m.size()) == m;
}

bool oneOf(std::string_view t, std::initializer_list<std::string_view> types) {
  for (auto x : types) {
    if (t == x) return true;
  }
  return false;
}

}  // namespace

bool removedWith(std::string_view delType, std::string_view delCodeIn, std::string_view t,
                 std::string_view rowCodeIn, std::string_view rowSortIn) {
  const std::string d = rtrim(delCodeIn);
  const std::string code = rtrim(rowCodeIn);
  const std::string sort = rtrim(rowSortIn);
  if (delType == "01") {
    bool family = t == "02" || t == "03" || t == "26" || (t >= "09" && t <= "20");
    return family && d.size() >= 4 && holdsAt(sort, 0, headOf(d, 4));
  }
  if (delType == "04") return t == "09" && holdsAt(code, 4, d);
  if (delType == "05") {
    if (oneOf(t, {"06", "07"})) return holdsAt(code, 0, d);
    if (oneOf(t, {"10", "13", "14"})) return holdsAt(code, 4, d);
    if (oneOf(t, {"15", "16", "17"})) return holdsAt(code, 6, d);
    if (oneOf(t, {"18", "19", "20"})) return holdsAt(code, 8, d);
    return false;
  }
  if (delType == "06") {
    if (t == "07") return holdsAt(code, 0, d);
    if (oneOf(t, {"13", "14"})) return holdsAt(code, 4, d);
    if (oneOf(t, {"16", "17"})) return holdsAt(code, 6, d);
    if (oneOf(t, {"19", "20"})) return holdsAt(code, 8, d);
    return false;
  }
  if (delType == "07") {
    if (t == "14") return holdsAt(code, 4, d);
    if (t == "17") return holdsAt(code, 6, d);
    if (t == "20") return holdsAt(code, 8, d);
    return false;
  }
  if (delType == "26") {
    return t == "26" && d.size() > 4 && code.size() > 4 && code.substr(4, 5) == d.substr(4, 5);
  }
  return false;
}

}  // namespace kempa::reference
