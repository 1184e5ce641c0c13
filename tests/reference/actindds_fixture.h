// Scenario tests of the indicator and holder maintainers: the reference tables of the catalogue
// with the indicator tables added, and helpers to write indicators and pick from lists.
#pragma once

#include <string>
#include <vector>

#include "fixture.h"
#include "reference/actindds_rules.h"

namespace kempa::install {
void addIndicatorTables(Catalogue& c);
}

namespace kempa::reference::test {

class Indicators : public Maintainers {
 protected:
  Indicators();

  // The rows of one indicator (one per line), sort key as the maintainer writes it.
  static std::vector<install::Row> ind(const std::string& type, const std::string& code,
                                       const std::string& form, const std::string& src,
                                       const std::string& parent, const std::string& texts,
                                       std::vector<std::string> lines = {});
  // Creates `nomind` from the rows of several indicators.
  void makeNomind(const std::vector<std::vector<install::Row>>& indicators);
  // Copies an installed layout into the data directory.
  void installLayout(const std::string& name);

  // Presses Down `n` times, then Enter: the n-th line of a pick list.
  void pick(int n);
  // Every row of `nomind` of a type and code, as rows() gives them.
  std::vector<std::string> rowsOf(const std::string& type, const std::string& code);
};

// Where the types, sources and forms stand in the fixture's pick lists.
namespace at {
// " Alegeti tip indicator": the types below 09, then 25, 26, 30, 50, 51.
inline constexpr int t01 = 0, t02 = 1, t03 = 2, t04 = 3, t05 = 4, t06 = 5, t07 = 6, t25 = 7, t26 = 8,
                     t30 = 9, t50 = 10, t51 = 11;
// " Alegeti cod sursa": 00, 01, 02, ...
inline constexpr int s00 = 0, s01 = 1, s02 = 2;
// " Alegeti cod formular": 01, 02, 20, 21, 40, 90, 95.
inline constexpr int f01 = 0, f20 = 2, f21 = 3, f40 = 4;
}  // namespace at

}  // namespace kempa::reference::test
