#include "shell/kempa.h"

#include "common/registry.h"
#include "platform/base/fsname.h"
#include "platform/screen/confirm.h"
#include "platform/screen/field.h"
#include "platform/screen/menu.h"
#include "platform/screen/message.h"
#include "platform/screen/radio.h"
#include "platform/screen/terminal.h"
#include "platform/screen/window.h"
#include "shell/menus.h"

namespace kempa::shell {

namespace {

constexpr const char* kLoginTitle = " K E M P A  Access utilizator ";
constexpr const char* kLoginPrompt = "Parola d-voastra:";
constexpr const char* kNoAccess = " Nu aveti acces! Tastati ENTER ";
constexpr const char* kModeTitle = "Alegeti modul de lucru";
constexpr const char* kModePrompt = "Lucrati in retea (d,n,<ESC>):";
constexpr const char* kNoDataPath = "Calea de retea (calesrv) nu este setata.";  // tell() asks for Enter
constexpr const char* kPeriodHeading = "ALEGERE PERIOADA si TIP BENEFICIAR - TRIM./LUNA ";
constexpr const char* kPeriodHint = "Dupa alegere tastati ESC";
constexpr const char* kCorrect = "CORECT?(d/n) ";
constexpr const char* kRecoverVisit = "recover_visit";

screen::Terminal& term(Run& run) { return *run.terminal; }


// A pop-up menu of `bars`, whose rules are evaluated each time it is shown.
screen::PopupMenu buildMenu(Run& run, const std::vector<Bar>& bars, const std::string& title,
                            int top, int left) {
  screen::PopupMenu m(term(run), top, left, title);
  for (const Bar& b : bars) {
    if (b.kind == Bar::Kind::separator) {
      m.add(screen::Bar::separator(barText(b)));
    } else {
      auto rule = b.open;
      m.add(screen::Bar::choice(barText(b), b.hot, [&run, rule] { return !rule(run); }));
    }
  }
  m.onEsc(screen::OnEsc::ShowAgain);
  return m;
}

// Runs a submenu until its exit bar.
void submenu(Run& run, const std::vector<Bar>& bars, const std::string& title,
             void (*handler)(Run&, int)) {
  screen::PopupMenu m = buildMenu(run, bars, title, 4, 30);
  for (;;) {
    int i = m.choose();
    if (i < 0) continue;
    if (bars[static_cast<size_t>(i)].kind == Bar::Kind::exit) return;
    handler(run, i);
  }
}

}  // namespace

bool kempar(Run& run) {
  auto& t = term(run);
  std::string typed;
  {
    screen::Window w(t, screen::centered(t, 3, 40), kLoginTitle);
    screen::Field f(w, 0, 2, kLoginPrompt, 10);
    f.noEcho().endWhenFull();
    typed = f.read().text;
  }
  if (auto role = run.settings.roleForCode(typed)) {
    run.parol = role;
    return true;
  }
  t.beep();
  t.beep();
  screen::MessageBox(t, {kNoAccess}).prompt("").waitKey();
  return false;
}

bool modeQuestion(Run& run) {
  auto& t = term(run);
  for (;;) {
    screen::Window w(t, screen::centered(t, 3, 40), kModeTitle);
    screen::Field f(w, 0, 2, kModePrompt, 1);
    f.picture(screen::Picture::oneOf("dDnN").notBlank()).endWhenFull();
    auto r = f.read();
    if (r.how == screen::Exit::Esc) return false;
    char c = r.text[0];
    if (c != 'd' && c != 'D' && c != 'n' && c != 'N') continue;
    if ((c == 'd' || c == 'D') && run.settings.calesrv().empty()) {
      screen::tell(t, {kNoDataPath});
      continue;
    }
    run.retea = std::string(1, c);
    run.cale = run.network() ? run.settings.calesrv() : std::string();
    run.cales.clear();
    return true;
  }
}

void periodChoice(Run& run) {
  auto& t = term(run);
  static const char* const modules[] = {"creufisect_local", "creufisect", "creufisect_luna"};
  char preset = ' ';
  for (;;) {
    t.screen().clear();
    t.screen().put(2, 30, kPeriodHeading, screen::attr::Bold);
    t.screen().put(3, 30, kPeriodHint);
    screen::RadioGroup g(t.screen(), 6, 40, {"TRIM-QEN", "TRIM-JUDETE", "LUNAR", "IESIRE"});
    g.select(0).endOnSelect(false);
    screen::RadioResult r;
    do r = g.run();
    while (r.how != screen::Exit::Esc);
    if (r.selected == 3) {
      t.screen().clear();
      return;
    }
    screen::Answer a = screen::Confirm(t.screen(), 12, 40, kCorrect, "dDnN", preset).ask();
    if (a.no()) {
      preset = a.ch;
      continue;
    }
    t.screen().clear();
    startModule(run, modules[r.selected]);
    return;
  }
}

bool kemexc(Run& run, int index) {
  const Bar bar = kempBars()[static_cast<size_t>(index)];
  if (bar.kind == Bar::Kind::exit) return false;
  if (bar.starts == kPopnom) {
    submenu(run, popnomBars(), kTitlePopnom, nomexc);
  } else if (bar.starts == kPopcul) {
    submenu(run, popculBars(), kTitlePopcul, culexc);
  } else if (bar.starts == kPeriodChoice) {
    periodChoice(run);
  } else {
    startModule(run, bar.starts);
    if (bar.starts == "act_sortds") {
      run.bifa = run.bifa1 = run.bifa2 = 0;
    } else if (bar.starts == "centrds") {
      run.bifa = (run.bifa1 == 1 && run.bifa2 == 1) ? 1 : 0;
      startModule(run, "f79_calcul");
    }
  }
  return true;
}

void nomexc(Run& run, int index) { startModule(run, popnomBars()[static_cast<size_t>(index)].starts); }

void culexc(Run& run, int index) {
  // A copy: the bar list is made for this call, and the module may outlive nothing of it.
  const std::string name = popculBars()[static_cast<size_t>(index)].starts;
  startModule(run, name);
  if (name == "cul") startModule(run, "f12_calcul");
}

void KEMPA(Run& run) {
  auto& t = term(run);
  t.screen().clear();
  run.bifa = run.bifa1 = run.bifa2 = run.varer = 0;
  run.parol.reset();
  if (!kempar(run)) {
    t.screen().clear();
    return;
  }
  run.retea.clear();
  run.cale.clear();
  run.cales.clear();
  if (!modeQuestion(run)) {
    t.screen().clear();
    return;
  }
  screen::PopupMenu menu = buildMenu(run, kempBars(), kempTitle(run), 1, 25);
  for (;;) {
    // A visit of the central base killed before its copy back is mended before any bar runs.
    if (run.modules && run.modules->has(kRecoverVisit)) run.modules->start(kRecoverVisit, run);
    t.screen().clear();
    int i = menu.choose();
    if (i < 0) continue;
    if (!kemexc(run, i)) break;
  }
  t.screen().clear();
  run.onerror = nullptr;
}

}  // namespace kempa::shell
