// What the form and column maintainers share: the code check, the long name entered in three
// lines, and their help pages.
#pragma once

#include <string>
#include <vector>

#include "platform/screen/field.h"
#include "reference/frame.h"

namespace kempa::reference {

// A form or column code: two characters from "00" to "99" compared as text; a blank code is let
// through so that the operator can leave the field (the step then ends).
screen::Verdict codeInRange(const std::string& text);

// Line `i` (0 to 2) of a 100-character long name as the entry screen shows it: two lines of 35
// and a last one of the 30 that remain, so that nothing typed is cut off when stored.
std::string longNameLine(const std::string& denl, int i);
// Offers the three lines of `denl` at (row, col) of the entry screen in turn.
std::string editLongName(Frame& f, int row, int col, const std::string& denl);

std::vector<std::string> formsHelp();    // the F1 page of the form maintainer
std::vector<std::string> columnsHelp();  // the F1 page of the column maintainer

}  // namespace kempa::reference
