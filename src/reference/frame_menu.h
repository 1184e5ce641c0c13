// The menus of the reference maintainers: the bars beside the entry screen, grouped under
// "ACTUALIZARE" and "AFISARE", in the three shapes the maintainers share, and the role rule that
// decides which bars the run may choose. A menu is data: a list of items, each a heading, a
// separator or a bar naming the step it runs; a maintainer may add bars of its own.
#pragma once

#include <string>
#include <vector>

#include "common/run.h"

namespace kempa::reference {

// Steps of the frame, as the bars name them. A maintainer's own bars name steps of their own.
namespace step {
inline constexpr const char* kAdd = "add";
inline constexpr const char* kModify = "modify";
inline constexpr const char* kDelete = "delete";
inline constexpr const char* kSearch = "search";
inline constexpr const char* kPrevious = "previous";
inline constexpr const char* kNext = "next";
inline constexpr const char* kGroupShort = "groupShort";  // full shape, " -Grup" views
inline constexpr const char* kGroupLong = "groupLong";
inline constexpr const char* kFullShort = "fullShort";    // full shape, " -Integral" views
inline constexpr const char* kFullLong = "fullLong";
inline constexpr const char* kIntegral = "integral";      // short shape's full view
inline constexpr const char* kView = "view";              // form shape's "afisare"
inline constexpr const char* kListing = "listing";
inline constexpr const char* kExit = "exit";
}  // namespace step

struct MenuItem {
  enum class Kind { heading, separator, bar };
  Kind kind = Kind::bar;
  std::string text;        // as shown on the menu line ("-adaugare", " -text scurt", "Iesire")
  char hot = 0;            // hot letter of a bar (matched without regard to case)
  std::string step;        // the step a bar runs (step::kAdd, ... or the maintainer's own)
  bool adminOnly = false;  // only the administrator may choose it

  static MenuItem heading(std::string text) { return {Kind::heading, std::move(text), 0, {}, false}; }
  static MenuItem separator(std::string text = std::string(20, '-')) {
    return {Kind::separator, std::move(text), 0, {}, false};
  }
  static MenuItem bar(std::string text, char hot, std::string step, bool adminOnly = false) {
    return {Kind::bar, std::move(text), hot, std::move(step), adminOnly};
  }
};

// ---- The three shapes
// `adminEdits`: add, modify and delete only for the administrator (indicators, holders, forms,
// columns); every other bar is open to every role.

// Full shape (holders; the indicators add bars of their own before "Iesire"): ACTUALIZARE, add,
// modify, delete ("g"), AFISARE, search, previous, next, the group and full views, LISTARE, exit.
std::vector<MenuItem> fullMenu(bool adminEdits);
// Short shape (sources, types, detail modes): add, modify, delete ("t"), search, previous, next,
// "Integral" ("n"), exit; without search, previous and next when `navigation` is false (variants).
std::vector<MenuItem> shortMenu(bool navigation = true, bool adminEdits = false);
// Form shape (forms, columns): add, modify, delete ("t"), "afisare" ("f"), exit.
std::vector<MenuItem> formMenu(bool adminEdits);

// ---- Role rule, evaluated each time the menu is shown
// Whether the run may choose `item` now: bars only, adminOnly bars only for the administrator.
bool choosable(const MenuItem& item, const Run& run);

}  // namespace kempa::reference
