// The print dialog: the operator picks one of the printer's destinations and the number of
// copies, or cancels. With no destination configured it says so and nothing is printed.
#pragma once

#include <optional>
#include <string>

#include "platform/report/printer.h"

namespace kempa::screen { class Terminal; }

namespace kempa::report {

struct Document;

struct PrintChoice {
  std::string destination;
  int copies = 1;
};

inline constexpr const char* kPrintTitle = " Tiparire ";
inline constexpr const char* kNoPrinter = "Nu este configurata nicio imprimanta.";

// Shows the dialog for a job named `job`: the destinations (the default one highlighted), the
// copies (1 to 99, offered as 1) and the buttons "Tipareste" and "Renunta"; Tab moves between
// them, Enter in the list or the copies goes on to the buttons, Esc cancels. Returns the
// choice, or nothing when cancelled or when there is no destination (after showing kNoPrinter).
std::optional<PrintChoice> printDialog(screen::Terminal& t, Printer& p, const std::string& job);

// The print dialog, then the document to the chosen destination as the printer receives it.
// Returns whether it was printed; a cancelled dialog prints nothing and is no failure. A
// refused job throws Error(kPrint).
bool printWithDialog(screen::Terminal& t, Printer& p, const Document& doc, const std::string& job);

}  // namespace kempa::report
