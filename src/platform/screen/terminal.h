// The screen kit's base: a grid of cells that widgets draw into, windows stacked over it, and a
// terminal that shows the composed grid and delivers keys. Two terminals derive from Terminal:
// CursesTerminal for people and ScriptedTerminal for tests; everything above this class behaves
// the same on both, so any module runs under the scripted terminal unchanged.
//
// Text inside the program is single-byte Windows-1250 (one byte = one cell); the terminals
// convert at their edge (encoding.h). Time comes from the Clock the terminal was made with
// (the run's clock): timed waits measure on it, and the scripted terminal advances a
// ManualClock instead of sleeping.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"
#include "platform/screen/key.h"

namespace kempa::screen {

class Terminal;
class Window;

// Cell attributes, combined with |.
using Attr = std::uint8_t;
namespace attr {
inline constexpr Attr Plain = 0;
inline constexpr Attr Bold = 1;
inline constexpr Attr Reverse = 2;
inline constexpr Attr Dim = 4;        // shown but not choosable (menu bars)
inline constexpr Attr Underline = 8;
inline constexpr Attr Line = 0x80;    // a frame piece: ch is one of "qxlkmj", "QXLKMJ" double (kit-internal)
}  // namespace attr

struct Cell {
  char ch = ' ';          // a Windows-1250 byte
  Attr attr = attr::Plain;
  bool operator==(const Cell&) const = default;
};

// A rectangle on the screen, in rows and columns from the top left corner (0, 0).
struct Rect {
  int top = 0;
  int left = 0;
  int rows = 0;
  int cols = 0;
};

// A rectangle of `rows` x `cols` centred on the terminal's screen.
Rect centered(const Terminal& t, int rows, int cols);

// A drawing surface: the screen itself or the inside of a window. Coordinates are relative to
// the surface; drawing outside it is clipped.
class Surface {
 public:
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  virtual ~Surface() = default;

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Absolute position of the surface's (0, 0) on the screen.
  int top() const { return top_; }
  int left() const { return left_; }
  Terminal& terminal() const { return *term_; }

  // Writes `text` (Windows-1250) from (row, col) on, one cell per byte.
  void put(int row, int col, std::string_view text, Attr a = attr::Plain);
  // Writes `text` padded with blanks or cut to `width` cells.
  void putField(int row, int col, std::string_view text, int width, Attr a = attr::Plain);
  // Fills a rectangle with `ch`.
  void fill(int row, int col, int rows, int cols, char ch = ' ', Attr a = attr::Plain);
  void clearRow(int row) { fill(row, 0, 1, cols_); }
  void clear() { fill(0, 0, rows_, cols_); }
  // Sets the attribute of `width` cells without changing their characters.
  void paint(int row, int col, int width, Attr a);

  Cell at(int row, int col) const;
  // The characters of one row of this surface.
  std::string rowText(int row) const;

  // Places the terminal's cursor on (row, col) of this surface and shows it.
  void placeCursor(int row, int col);

 protected:
  Surface(Terminal& t, int top, int left, int rows, int cols);
  void move(int top, int left) { top_ = top; left_ = left; }

 private:
  friend class Terminal;
  Terminal* term_;
  int top_, left_;          // absolute position of cell (0, 0)
  int rows_, cols_;
  std::vector<Cell> cells_;  // rows_ x cols_, row by row
};

// A key trap: while the object lives, `key` runs `action` wherever the program waits for a key
// (the key is then consumed and the wait goes on). The trap installed last wins; while its
// action runs, the key is not trapped (the action's own waits receive it). Must not outlive the terminal.
class KeyTrap {
 public:
  KeyTrap(Terminal& t, Key key, std::function<void()> action);
  ~KeyTrap();
  KeyTrap(const KeyTrap&) = delete;
  KeyTrap& operator=(const KeyTrap&) = delete;

 private:
  friend class Terminal;
  Terminal* term_;
  Key key_;
  std::function<void()> action_;
  bool running_ = false;  // the action is under way
};

class Terminal {
 public:
  virtual ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int rows() const { return screen_.rows(); }
  int cols() const { return screen_.cols(); }
  Clock& clock() const { return *clock_; }

  // The screen under every window; "text at a position" and "clear screen" draw here.
  Surface& screen() { return screen_; }

  // ---- Keys
  // Waits for a key without limit. Trapped keys run their trap and the wait goes on.
  Key getKey();
  // Waits at most `timeout` on the clock; returns key::Timeout when no key came in time.
  Key getKey(Clock::duration timeout);

  // ---- Output
  void beep();
  // Shows the composed picture now (every wait for a key does this first).
  void refresh();
  void hideCursor() { cursorShown_ = false; }
  void setCursor(int row, int col) { cursorRow_ = row; cursorCol_ = col; cursorShown_ = true; }

  // The composed picture: the screen with every visible window over it, bottom to top.
  std::vector<Cell> compose() const;
  // The composed picture as text, one line per row with trailing blanks cut; frame pieces are
  // written as "+", "-" and "|", those of a double frame as "#", "=" and "|".
  std::string text() const;
  // The character a cell stands for in text(): frame pieces as "+", "-", "|" (double "#", "=", "|").
  static char textChar(const Cell& c);

 protected:
  Terminal(int rows, int cols, Clock& clock);

  // The device's part. `present` shows a composed picture; `waitKey` returns the next key, or
  // key::Timeout once the clock reaches `deadline`; `ring` sounds the bell.
  virtual void present(const std::vector<Cell>& cells, int cursorRow, int cursorCol,
                       bool cursorShown) = 0;
  virtual Key waitKey(std::optional<Clock::duration> deadline) = 0;
  virtual void ring() = 0;

  int cursorRow() const { return cursorRow_; }
  int cursorCol() const { return cursorCol_; }
  bool cursorShown() const { return cursorShown_; }

 private:
  friend class Window;
  friend class KeyTrap;
  Key wait(std::optional<Clock::duration> deadline);
  void drawFrame(std::vector<Cell>& out, const Window& w) const;

  Clock* clock_;
  Surface screen_;
  std::vector<Window*> windows_;  // open windows, bottom to top
  std::vector<KeyTrap*> traps_;   // installed traps, oldest first
  int cursorRow_ = 0, cursorCol_ = 0;
  bool cursorShown_ = false;
};

}  // namespace kempa::screen
