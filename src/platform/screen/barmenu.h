// A bar menu of pads across one row of the screen. choose() returns the chosen pad; the caller
// then opens that pad's pop-up menu, placed under it by popupCorner(). The bar stays on the
// screen while the object lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/screen/menu.h"
#include "platform/screen/window.h"

namespace kempa::screen {

class BarMenu {
 public:
  static constexpr int kEscaped = -1;

  // A bar on screen row `row`, pads from column `left` on, two blanks apart.
  BarMenu(Terminal& t, int row = 0, int left = 0);

  // Adds a pad to the right of the others; returns its index.
  int add(std::string prompt, char hot);
  BarMenu& onEsc(OnEsc e);

  // Lets the operator choose a pad with Left/Right and Enter (or Down), or its hot letter.
  int choose();
  // Where the pop-up of `pad` goes: its frame's top left corner (row, column).
  std::pair<int, int> popupCorner(int pad) const;
  // Draws the bar with no pad highlighted (or `pad`).
  void draw(int pad = -1);
  // Takes the bar off the screen while a module it started has the screen, and back.
  void hide() { bar_->hide(); }
  void show() { bar_->show(); }

 private:
  struct Pad {
    std::string prompt;
    char hot;
    int col;  // column of the prompt on the screen
  };
  Terminal& term_;
  int row_, left_;
  std::vector<Pad> pads_;
  OnEsc esc_ = OnEsc::Leave;
  int current_ = 0;                 // pad highlighted at the next choice
  std::unique_ptr<Window> bar_;     // the row that holds the bar, frameless
};

}  // namespace kempa::screen
