#include "reference/lisind.h"

#include <string>

namespace kempa::reference {

namespace {

bool holdsAt(std::string_view code, std::size_t pos, std::string_view s) {
  return !s.empty() && code.size() >= pos + s.size() && code.substr(pos, s.size()) == s;
}

}  // namespace

bool lisindTakes(LisindOption option, std::string_view t, std::string_view code,
                 std::string_view chosen) {
  switch (option) {
    case LisindOption::functional: return t == "01" || t == "02" || t == "03";
    case LisindOption::economic: return t >= "04" && t <= "07";
    case LisindOption::forms: return t == "25" || t == "26";
    case LisindOption::byType: return !chosen.empty() && t == chosen;
    case LisindOption::bySource:
      if (chosen.empty()) return false;
      if (((t >= "01" && t <= "03") || (t >= "09" && t <= "14") || t == "50") && holdsAt(code, 2, chosen)) {
        return true;
      }
      return t == "50" && holdsAt(code, 4, chosen);
    case LisindOption::none: return false;
    case LisindOption::everything: return true;
  }
  return false;
}

bool lisindBySortKey(LisindOption option) {
  return option == LisindOption::functional || option == LisindOption::economic ||
         option == LisindOption::bySource;
}

}  // namespace kempa::reference
