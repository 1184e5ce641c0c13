#include "platform/screen/curses_terminal.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/base/error.h"
#include "platform/screen/encoding.h"
#include "platform/screen/screen_errors.h"

namespace kempa::screen {

namespace {

bool utf8Locale() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

const cchar_t* framePiece(char ch) {
  switch (ch) {
    case 'Q': return WACS_D_HLINE;
    case 'X': return WACS_D_VLINE;
    case 'L': return WACS_D_ULCORNER;
    case 'K': return WACS_D_URCORNER;
    case 'M': return WACS_D_LLCORNER;
    case 'J': return WACS_D_LRCORNER;
    case 'q': return WACS_HLINE;
    case 'x': return WACS_VLINE;
    case 'l': return WACS_ULCORNER;
    case 'k': return WACS_URCORNER;
    case 'm': return WACS_LLCORNER;
    default: return WACS_LRCORNER;
  }
}

attr_t cursesAttr(Attr a) {
  attr_t r = A_NORMAL;
  if (a & attr::Bold) r |= A_BOLD;
  if (a & attr::Reverse) r |= A_REVERSE;
  if (a & attr::Dim) r |= A_DIM;
  if (a & attr::Underline) r |= A_UNDERLINE;
  return r;
}

Key translate(int rc, wint_t wc) {
  if (rc == KEY_CODE_YES) {
    switch (wc) {
      case KEY_UP: return key::Up;
      case KEY_DOWN: return key::Down;
      case KEY_LEFT: return key::Left;
      case KEY_RIGHT: return key::Right;
      case KEY_HOME: return key::Home;
      case KEY_END: return key::End;
      case KEY_PPAGE: return key::PgUp;
      case KEY_NPAGE: return key::PgDn;
      case KEY_IC: return key::Ins;
      case KEY_DC: return key::Del;
      case KEY_BACKSPACE: return key::Backspace;
      case KEY_BTAB: return key::BackTab;
      case KEY_ENTER: return key::Enter;
      default:
        if (wc >= KEY_F(1) && wc <= KEY_F(12)) return key::F(static_cast<int>(wc - KEY_F0));
        return key::None;
    }
  }
  switch (wc) {
    case 27: return key::Esc;
    case 9: return key::Tab;
    case 10:
    case 13: return key::Enter;
    case 8:
    case 127: return key::Backspace;
    default: break;
  }
  if (wc >= 1 && wc <= 26) return Key(key::kCtrl + static_cast<int>(wc));
  if (wc < 0x20) return key::None;
  auto b = toCodePage(static_cast<char32_t>(wc));
  return b ? Key::ch(*b) : key::None;
}

}  // namespace

std::unique_ptr<CursesTerminal> CursesTerminal::open(Clock& clock, int minRows, int minCols) {
  std::setlocale(LC_CTYPE, "");
  if (!utf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
  fromCodePage(0);  // the converter must work before the screen is taken over
  // newterm, unlike initscr, reports a missing or unknown terminal instead of exiting.
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    const char* term = std::getenv("TERM");
    throw Error(err::kTerminalStart,
                "Terminalul nu poate fi pornit '" + std::string(term ? term : "") + "'", "newterm");
  }
  set_term(screen);
  int rows = LINES, cols = COLS;
  if (rows < minRows || cols < minCols) {
    endwin();
    delscreen(screen);
    throw Error(err::kScreenTooSmall,
                "Ecranul este prea mic '" + std::to_string(rows) + "x" + std::to_string(cols) +
                    "': sunt necesare cel putin " + std::to_string(minRows) + " randuri si " +
                    std::to_string(minCols) + " coloane",
                "open terminal");
  }
  // Raw input: Ctrl+C, Ctrl+Z and Ctrl+S are keys like the others, so that no key stops the
  // program in the middle of writing a table.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(50);
  return std::unique_ptr<CursesTerminal>(new CursesTerminal(rows, cols, clock, screen));
}

CursesTerminal::CursesTerminal(int rows, int cols, Clock& clock, SCREEN* screen)
    : Terminal(rows, cols, clock), screen_(screen) {}

CursesTerminal::~CursesTerminal() {
  wclear(stdscr);
  wrefresh(stdscr);
  endwin();
  delscreen(screen_);
}

void CursesTerminal::present(const std::vector<Cell>& cells, int cursorRow, int cursorCol,
                             bool shown) {
  last_ = cells;
  for (int r = 0; r < rows(); ++r) {
    for (int c = 0; c < cols(); ++c) {
      // The last cell of the screen is written too; curses may scroll on it, so it is inserted.
      const Cell& cell = cells[static_cast<size_t>(r) * cols() + c];
      cchar_t cc;
      if (cell.attr & attr::Line) {
        cc = *framePiece(cell.ch);
        cc.attr = (cc.attr & A_ALTCHARSET) | cursesAttr(cell.attr);
      } else {
        wchar_t w[2] = {static_cast<wchar_t>(shownChar(static_cast<unsigned char>(cell.ch))), 0};
        setcchar(&cc, w, cursesAttr(cell.attr), 0, nullptr);
      }
      if (r == rows() - 1 && c == cols() - 1)
        mvwins_wch(stdscr, r, c, &cc);
      else
        mvwadd_wch(stdscr, r, c, &cc);
    }
  }
  if (shown) {
    curs_set(1);
    wmove(stdscr, cursorRow, cursorCol);
  } else {
    curs_set(0);
  }
  wrefresh(stdscr);
}

Key CursesTerminal::waitKey(std::optional<Clock::duration> deadline) {
  for (;;) {
    if (deadline) {
      auto left = *deadline - clock().now();
      if (left.count() <= 0) return key::Timeout;
      wtimeout(stdscr, static_cast<int>(std::min<long long>(left.count(), 1000)));
    } else {
      wtimeout(stdscr, -1);
    }
    wint_t wc = 0;
    int rc = wget_wch(stdscr, &wc);
    if (rc == ERR) continue;  // time ran out (checked above) or an interrupted read
    if (rc == KEY_CODE_YES && wc == KEY_RESIZE) {
      clearok(curscr, TRUE);
      present(last_, cursorRow(), cursorCol(), cursorShown());
      continue;
    }
    Key k = translate(rc, wc);
    if (k != key::None) return k;
  }
}

void CursesTerminal::ring() { ::beep(); }

}  // namespace kempa::screen
