// A text pager for listings shown on the screen and for report previews: the lines in a window,
// moved through with the arrows, PgUp, PgDn, Home and End (Left and Right scroll wide lines
// sideways). Esc leaves, and so do the exit keys the caller adds.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/key.h"
#include "platform/screen/window.h"

namespace kempa::screen {

class Pager {
 public:
  // Pages through `lines` (Windows-1250) in a window over `outer`, titled `title`.
  Pager(Terminal& t, Rect outer, std::string title, std::vector<std::string> lines);
  // Over the whole screen.
  Pager(Terminal& t, std::string title, std::vector<std::string> lines);

  // Cuts text into lines at "\n" (a "\r" before it is dropped); a form feed starts a new
  // page and is kept as a line of its own holding "\f", shown as a blank line.
  static std::vector<std::string> splitLines(std::string_view text);
  // The lines of a text file (Windows-1250 bytes as stored).
  static std::vector<std::string> readFile(const std::filesystem::path& file);

  Pager& exitOn(Key k);
  // Shows the lines until Esc or an exit key; returns that key.
  Key run();

  int topLine() const { return top_; }
  int firstColumn() const { return left_; }

 private:
  void draw();

  Terminal& term_;
  std::unique_ptr<Window> win_;
  std::vector<std::string> lines_;
  std::vector<Key> exits_;
  int top_ = 0;   // first line in view
  int left_ = 0;  // first column in view
};

}  // namespace kempa::screen
