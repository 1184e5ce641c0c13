// A small program of widgets shaped like a module of the system, run under the scripted
// terminal from start to end: a login window, a mode question, a menu shown again after Esc,
// a step that asks, confirms and tells, and the exit.
#include <gtest/gtest.h>

#include "platform/screen/screen.h"
#include "platform/screen/scripted_terminal.h"

namespace kempa::screen {
namespace {

struct Outcome {
  bool admitted = false;
  std::string mode;
  std::vector<std::string> stored;  // what the step stored
  int menus = 0;                    // showings of the menu
};

// The program: everything it knows of the outside is the terminal.
Outcome program(Terminal& t) {
  Outcome out;
  t.screen().clear();
  {
    Window login(t, centered(t, 3, 40), " K E M P A  Access utilizator ");
    Field code(login, 0, 1, "Parola d-voastra:", 10);
    code.noEcho();
    FieldResult r = code.read();
    std::string typed = r.trimmed();
    if (r.how == Exit::Esc || typed != "secret") {
      t.beep();
      t.beep();
      MessageBox(t, {" Nu aveti acces! Tastati ENTER "}).prompt("").waitKey();
      return out;
    }
  }
  out.admitted = true;
  {
    Window mode(t, centered(t, 3, 40), "Alegeti modul de lucru");
    Field f(mode, 0, 1, "Lucrati in retea (d,n,<ESC>):", 1);
    f.picture(Picture::oneOf("dDnN"));
    FieldResult r = f.read();
    if (r.how == Exit::Esc) return out;
    out.mode = r.text;
  }
  PopupMenu menu(t, 2, 30, "-------KEMPA mono--------");
  int add = menu.add(Bar::choice("-A. adaugare", 'A'));
  menu.add(Bar::separator(std::string(20, '=')));
  int quit = menu.add(Bar::choice("  Iesire", 's'));
  menu.onEsc(OnEsc::ShowAgain);
  KeyTrap help(t, key::F1, [&] { showHelp(t, "Ajutor", {{"Explicatii"}}); });
  for (;;) {
    ++out.menus;
    int bar = menu.choose();
    if (bar == quit) break;
    if (bar != add) continue;
    Window w(t, Rect{5, 5, 6, 60}, "ADAUGARE");
    Field sit(w, 0, 1, "SIT:", 4), name(w, 1, 1, "DENUMIRE:", 30);
    sit.picture(Picture::digits().notBlank());
    name.validate([](const std::string& s) {
      return s.find_first_not_of(' ') == std::string::npos ? Verdict::refuse({"Denumire lipsa"})
                                                           : Verdict::ok();
    });
    Form form;
    form.add(sit);
    form.add(name);
    for (;;) {
      FormResult r = form.read();
      if (r.how == Exit::Esc) break;
      Answer a = Confirm(w, 3, 1, "CORECT?(d/n) ").ask();
      if (a.no()) continue;  // asked again
      out.stored.push_back(sit.trimmed() + "/" + name.trimmed());
      notify(t, {"S-a memorat situatia"}, std::chrono::seconds(3));
      break;
    }
  }
  t.screen().clear();
  return out;
}

TEST(ProgramTest, RunsFromLoginToExit) {
  ManualClock clock;
  ScriptedTerminal t(clock);
  t.line("SECRET").press(key::Esc);  // wrong code for this program (case kept): refused
  t.press(key::Enter);
  Outcome o = program(t);
  EXPECT_FALSE(o.admitted);
  EXPECT_EQ(t.beeps(), 2);
  EXPECT_TRUE(t.showed(" Nu aveti acces! Tastati ENTER "));
  EXPECT_FALSE(t.showed("SECRET"));
  EXPECT_EQ(t.pending(), 1u);
}

TEST(ProgramTest, StepsAskConfirmAndTell) {
  ManualClock clock;
  ScriptedTerminal t(clock);
  t.line("secret").type("x").type("n");              // login; the mode takes only d/n
  t.press(key::Esc).press(key::F1).press(key::Enter);  // Esc shows the menu again; help
  t.type("a");                                         // the step
  t.line("12").press(key::Enter).press(key::Enter);    // blank name refused, message closed
  t.line("Bilant").type("n");                          // "n" asks again
  t.press(key::Enter).press(key::Home).type("Bilant lunar").press(key::Enter).type("d");
  t.pause(std::chrono::seconds(3));                    // the notice goes by itself
  t.type("s");
  Outcome o = program(t);
  EXPECT_TRUE(o.admitted);
  EXPECT_EQ(o.mode, "n");
  EXPECT_EQ(o.stored, (std::vector<std::string>{"12/Bilant lunar"}));
  EXPECT_EQ(o.menus, 2);  // Esc kept the first showing open
  EXPECT_TRUE(t.showed("Denumire lipsa"));
  EXPECT_TRUE(t.showed("Explicatii"));
  EXPECT_TRUE(t.showed("S-a memorat situatia"));
  EXPECT_TRUE(t.showed("CORECT?(d/n) n"));
  EXPECT_EQ(clock.now(), std::chrono::seconds(3));
  EXPECT_EQ(t.pending(), 0u);
  EXPECT_EQ(t.screenText(), std::string(34, '\n'));
}

TEST(ProgramTest, EscAtTheModeQuestionEndsBeforeTheMenu) {
  ManualClock clock;
  ScriptedTerminal t(clock);
  t.line("secret").press(key::Esc);
  Outcome o = program(t);
  EXPECT_TRUE(o.admitted);
  EXPECT_EQ(o.menus, 0);
  EXPECT_FALSE(t.showed("KEMPA mono"));
}

}  // namespace
}  // namespace kempa::screen
