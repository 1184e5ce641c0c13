// A small program of a menu and a field on the curses terminal, driven from tmux by the
// screen tests. Its texts carry Windows-1250 letters to prove the conversion at the edge.
#include <iostream>

#include "platform/base/error.h"
#include "platform/screen/curses_terminal.h"
#include "platform/screen/field.h"
#include "platform/screen/help.h"
#include "platform/screen/menu.h"
#include "platform/screen/message.h"
#include "platform/screen/window.h"

using namespace kempa;
using namespace kempa::screen;

int main() {
  SystemClock clock;
  std::unique_ptr<CursesTerminal> term;
  try {
    term = CursesTerminal::open(clock);
  } catch (const Error& e) {
    std::cout << e.message() << std::endl;
    return 2;
  }
  Terminal& t = *term;
  // "Proba ecranului" with s-cedilla (0xBA) and t-cedilla (0xFE) of the code page.
  t.screen().put(0, 0, "Proba ecranului \xBA\xFE", attr::Bold);
  KeyTrap help(t, key::F1, [&] { showHelp(t, "Ajutor", {{"Pagina de ajutor"}}, "Tastati Enter!"); });
  PopupMenu menu(t, 3, 5, "MENIU");
  int a = menu.add(Bar::choice("-A. Nume", 'A'));
  menu.add(Bar::separator("----------"));
  int exitBar = menu.add(Bar::choice("  Iesire", 's'));
  menu.onEsc(OnEsc::ShowAgain);
  for (;;) {
    int bar = menu.choose();
    if (bar == exitBar) break;
    if (bar == a) {
      Window w(t, Rect{10, 10, 5, 50}, "Date");
      Field f(w, 1, 1, "Nume:", 20);
      FieldResult r = f.read();
      t.screen().clearRow(20);
      t.screen().put(20, 0, "Ati tastat: [" + r.trimmed() + "] " + exitName(r.how));
    }
  }
  return 0;
}
