// The terminal for people: ncursesw on the controlling terminal, UTF-8 on the wire.
#pragma once

#include <memory>

#include "platform/screen/terminal.h"

struct screen;  // curses' SCREEN

namespace kempa::screen {

inline constexpr int kMinRows = 34;
inline constexpr int kMinCols = 110;

class CursesTerminal : public Terminal {
 public:
  // Starts curses on standard input and output. A terminal smaller than `minRows` x `minCols`
  // is told so: curses is ended again and Error(kScreenTooSmall) is thrown with a message for
  // the operator; a missing or unknown terminal throws Error(kTerminalStart). Only one may live
  // at a time.
  static std::unique_ptr<CursesTerminal> open(Clock& clock, int minRows = kMinRows,
                                              int minCols = kMinCols);
  // Ends curses and gives the terminal back as it was.
  ~CursesTerminal() override;

 protected:
  void present(const std::vector<Cell>& cells, int cursorRow, int cursorCol, bool shown) override;
  Key waitKey(std::optional<Clock::duration> deadline) override;
  void ring() override;

 private:
  CursesTerminal(int rows, int cols, Clock& clock, ::screen* screen);
  ::screen* screen_;        // the curses screen of this terminal
  std::vector<Cell> last_;  // the picture on the device, to redraw after a resize
};

}  // namespace kempa::screen
