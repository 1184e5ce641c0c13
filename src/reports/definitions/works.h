// What the work maintenance and the bulk maintenance share: the rule of a work code and the
// situations of a work.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/field.h"
#include "reference/frame.h"

namespace kempa::definitions {

// A work code is one or two digits, a blank before or after them allowed.
bool workCodeOk(std::string_view code);
// The check of a typed work code: refused with "Eroare cod " and the code.
screen::Verdict workCodeCheck(const std::string& code);

// The situations that work `code` names, in the order of the tag `codluc` of the table `alias`
// (which the frame keeps in that order).
std::vector<std::string> situationsOf(reference::Frame& f, const std::string& alias, const std::string& code);

}  // namespace kempa::definitions
