// What the correlation maintenance modules share: the open of `corel` under the data path through
// the run's Step, and the small window "Iesire ESC" of two-digit fields with its confirmation.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/guard.h"
#include "platform/table/table.h"

namespace kempa::maintenance {

// Opens `corel` ordered by `cor`, shared or for this workstation alone (read-only when `reading`).
bool openCorel(Run& run, Step& step, table::Table& corel, table::Access access, bool reading = false);
// The same after the module's heading on the cleared screen.
bool openCorelHeaded(Run& run, Step& step, table::Table& corel, table::Access access, const std::string& heading,
               bool reading = false);

// One two-digit field of the window: its prompt and its refusal (the message lines, none for a
// good text).
struct DigitsField {
  std::string prompt;
  std::function<std::vector<std::string>(const std::string& text)> refusal;
};

// Asks `fields` blank, then `confirm` taking "d" or "n": "n" asks them again blank. The texts
// after "d"; nothing after Esc at a field with nothing typed or at the confirmation.
std::optional<std::vector<std::string>> askDigits(Run& run, const std::vector<DigitsField>& fields,
                                                  const std::string& confirm);

}  // namespace kempa::maintenance
