// What the parts of the situation maintenance share: the table aliases, where things stand on
// its entry screen, and the steps that live in files of their own.
#pragma once

#include <string>
#include <vector>

#include "reference/frame.h"
#include "reports/definitions/parel.h"
#include "reports/definitions/pattern.h"

namespace kempa::definitions {

// Aliases of the tables of `pas`.
inline constexpr const char* kDef = "pd";   // pasdef
inline constexpr const char* kPar = "pp";   // paspar
inline constexpr const char* kWork = "lu";  // lucrare
inline constexpr const char* kTypes = "ti"; // nomtipi

// The entry screen: the situation, its name, the sector and unit, the rows.
inline constexpr int kSitRow = 1, kSitCol = 0, kCapCol = 11, kAntCol = 18, kAskCol = 30;
inline constexpr int kNameRow = 2, kNameCol = 10;
inline constexpr int kSectRow = 4, kSectCol = 1, kUnitCol = 13;
inline constexpr int kRowTop = 6, kRowLast = 18;
inline constexpr int kLineCol = 1, kFormCol = 8, kTypeCol = 14, kIndCol = 24, kColCol = 44,
                     kPosCol = 51, kLabelCol = 56;

// Shows the situation `sit` from `pasdef` on the situation line; false when it has none.
bool showSituation(reference::Frame& f, const std::string& sit);
void clearRows(reference::Frame& f);

// The listings: one situation asked with "SIT ", every situation of a work asked with "LUC ".
void pasafs(reference::Frame& f);
void pasafl(reference::Frame& f);
// Lists situation `sit`; false when the operator left with Esc.
bool paslis(reference::Frame& f, const std::string& sit);

// The four pages of the F1 help.
std::vector<std::vector<std::string>> helppaPages();

}  // namespace kempa::definitions
