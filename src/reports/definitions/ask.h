// A code asked in a small window of its own ("sit ", "SIT ", "LUC ", "Situatie:"), centred
// on the screen or at a given place, closed again before the answer returns.
#pragma once

#include <string>

#include "platform/screen/field.h"
#include "platform/screen/terminal.h"

namespace kempa::definitions {

struct AskPlace {
  int top = -1;   // -1: centred
  int left = -1;
};

screen::FieldResult askText(screen::Terminal& t, const std::string& prompt, int width,
                            screen::Picture pic = {}, screen::Field::Validator check = {},
                            AskPlace at = {});

// The check of a typed amount column: "01" to "15", the columns the selection can take.
screen::Verdict columnCheck(const std::string& text);

// Waits for Enter (true) or Esc (false); other keys are ignored.
bool enterOrEsc(screen::Terminal& t);

}  // namespace kempa::definitions
