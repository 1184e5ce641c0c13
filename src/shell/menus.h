// The main menu `kemp` and its submenus `popnom` and `popcul` as data: each bar with its hot
// letter, its prompt, the rule that decides whether the run may choose it (evaluated each time
// the menu is shown) and what it starts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/run.h"

namespace kempa::shell {

struct Bar {
  enum class Kind { choice, separator, exit };
  Kind kind = Kind::choice;
  char hot = 0;                                // hot letter
  std::string prompt;                          // from the hot letter on; the menu adds the dash
  std::function<bool(const Run&)> open;        // may the run choose it now
  std::string starts;                          // module or submenu name the bar starts
};

inline constexpr const char* kTitleNetwork = "-------KEMPA retea------";
inline constexpr const char* kTitleMono = "-------KEMPA mono--------";
inline constexpr const char* kTitlePopnom = "NOMENCLATOARE";
inline constexpr const char* kTitlePopcul = "CALCULE PE BAZA CENTRALA";

// Names that bars start which are handled by the shell itself, not by the module registry.
inline constexpr const char* kPopnom = "popnom";
inline constexpr const char* kPopcul = "popcul";
inline constexpr const char* kPeriodChoice = "alegere_perioada";  // first bar O

std::vector<Bar> kempBars();
std::vector<Bar> popnomBars();
std::vector<Bar> popculBars();
std::string kempTitle(const Run& run);

// The text shown on the bar's line: a dash and the prompt, exit bars after blanks, separators
// as they are.
std::string barText(const Bar& bar);

}  // namespace kempa::shell
