// Message windows: one to three lines in a small window centred on the screen, an optional
// beep, and a wait: for Enter under a prompt ("Tastati ENTER"), for any key, or a timed notice
// that disappears after a time on the run's clock or at a key.
#pragma once

#include <string>
#include <vector>

#include "platform/screen/key.h"
#include "platform/screen/terminal.h"

namespace kempa::screen {

inline constexpr const char* kPressEnter = "Tastati ENTER";
// The prompt of a pause that any key ends, where the screen gives it no text of its own.
inline constexpr const char* kPressAnyKey = "Tastati o tasta ";

class MessageBox {
 public:
  // A message of `lines`; the prompt is kPressEnter until prompt() says otherwise.
  MessageBox(Terminal& t, std::vector<std::string> lines);

  MessageBox& beep(int times = 1);            // beeps when shown
  MessageBox& prompt(std::string p);          // the line under the text; empty: none
  MessageBox& title(std::string t);           // on the frame
  MessageBox& at(int top, int left);          // instead of centred

  // Each shows the window, waits, and closes it again.
  // Waits for Enter; other keys are ignored.
  void waitEnter();
  // Waits for any key and returns it.
  Key waitKey();
  // Shows the window (without prompt) until `d` has passed on the clock or a key is pressed;
  // returns the key, or key::Timeout.
  Key notice(Clock::duration d);

 private:
  Rect place(bool withPrompt) const;
  void draw(Surface& s, bool withPrompt) const;

  Terminal& term_;
  std::vector<std::string> lines_;  // the text, Windows-1250
  std::string prompt_ = kPressEnter;
  std::string title_;
  int beeps_ = 0;                   // beeps when shown
  int top_ = -1, left_ = -1;        // position of the frame; -1: centred
};

// The usual data-error window: `lines`, a beep when `beep`, "Tastati ENTER", Enter closes it.
void tell(Terminal& t, std::vector<std::string> lines, bool beep = true);
// A notice of `lines` that disappears after `d` or at a key.
void notify(Terminal& t, std::vector<std::string> lines, Clock::duration d);

}  // namespace kempa::screen
