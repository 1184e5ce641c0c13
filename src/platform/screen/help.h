// Help pages: each page in a large window, closed by a prompt to press Enter ("Tastati ENTER",
// "Tastati Enter!"); the next page follows. Usually run from a key trap on F1. A help may be
// drawn in a double frame, and may let Esc close it at any page.
#pragma once

#include <string>
#include <vector>

#include "platform/screen/terminal.h"
#include "platform/screen/window.h"

namespace kempa::screen {

using HelpPage = std::vector<std::string>;  // the lines of one page

struct HelpStyle {
  Window::Frame frame = Window::Frame::Single;
  bool escCloses = false;  // Esc at any page ends the help
};

// Shows `pages` one after the other under `title`; each waits for Enter under `prompt`.
void showHelp(Terminal& t, const std::string& title, const std::vector<HelpPage>& pages,
              const std::string& prompt = "Tastati ENTER", const HelpStyle& style = {});

// Cuts `text` into lines of at most `width` characters at blanks ("\n" forces a break).
std::vector<std::string> wrapText(const std::string& text, int width);

}  // namespace kempa::screen
