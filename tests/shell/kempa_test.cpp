#include "shell/kempa.h"

#include <gtest/gtest.h>

#include "common/registry.h"
#include "platform/screen/scripted_terminal.h"
#include "shell/menus.h"
#include "testkit/testkit.h"

namespace kempa::shell {
namespace {

namespace key = screen::key;

class Shell : public test::RunFixture {
 protected:
  Shell() : term_(clock_) {
    run_.terminal = &term_;
    run_.modules = &modules_;
    run_.settings.setCode(Role::administrator, "admin");
    run_.settings.setCode(Role::restricted_operator, "restr");
    run_.settings.setCode(Role::general_user, "gen");
    run_.settings.setCalesrv(data_.string() + "/");
  }
  // Registers a module that records its name when it runs.
  void record(const std::string& name, std::function<void(kempa::Run&)> also = {}) {
    modules_.add(name, [this, name, also](kempa::Run& r) {
      started_.push_back(name);
      if (also) also(r);
    });
  }
  screen::ScriptedTerminal term_;
  Registry modules_;
  std::vector<std::string> started_;
};

TEST_F(Shell, LoginAcceptsTheCodeInAnyCaseAndWithBlanksAndRefusesTheRest) {
  struct Case { const char* typed; bool in; } cases[] = {
      {"admin", true}, {"ADMIN", true}, {" Admin", true}, {"adm", false}, {"admin1", false}, {"", false},
  };
  for (auto& c : cases) {
    screen::ScriptedTerminal t(clock_);
    run_.terminal = &t;
    run_.parol.reset();
    t.line(c.typed);
    if (!c.in) t.press(key::Enter);  // the refusal waits for a key
    EXPECT_EQ(kempar(run_), c.in) << c.typed;
    EXPECT_EQ(run_.parol.has_value(), c.in) << c.typed;
    if (!c.in) {
      EXPECT_EQ(t.beeps(), 2);
      EXPECT_TRUE(t.showed("Nu aveti acces! Tastati ENTER"));
    }
  }
  // Esc at the code is a refusal too, and there is one attempt only: the program ends.
  screen::ScriptedTerminal t(clock_);
  run_.terminal = &t;
  t.press(key::Esc).press(key::Enter);
  KEMPA(run_);
  EXPECT_FALSE(run_.parol);
  EXPECT_FALSE(t.showed("Lucrati in retea"));
  EXPECT_EQ(t.pending(), 0u);
}

TEST_F(Shell, ModeQuestionSetsTheDataPathAndEscEndsBeforeAnyMenu) {
  for (const char* answer : {"d", "D", "n", "N"}) {
    screen::ScriptedTerminal t(clock_);
    run_.terminal = &t;
    t.type("x").type(answer);  // "x" is refused, the field waits; the answer leaves it
    ASSERT_TRUE(modeQuestion(run_)) << answer;
    bool net = answer[0] == 'd' || answer[0] == 'D';
    EXPECT_EQ(run_.network(), net);
    EXPECT_EQ(run_.cale, net ? data_.string() + "/" : "");
  }
  run_.terminal = &term_;
  term_.line("admin").press(key::Esc);
  KEMPA(run_);
  EXPECT_TRUE(term_.showed("Alegeti modul de lucru"));
  EXPECT_FALSE(term_.showed("KEMPA mono"));
  EXPECT_FALSE(term_.showed("KEMPA retea"));
}

TEST_F(Shell, NetworkModeWithoutADataPathIsToldOnceAndAskedAgain) {
  run_.settings.setCalesrv("");
  term_.type("d").press(key::Enter).type("n");
  ASSERT_TRUE(modeQuestion(run_));
  EXPECT_FALSE(run_.network());
  bool seen = false;
  for (const std::string& picture : term_.history()) {
    if (picture.find("Calea de retea (calesrv) nu este setata.") == std::string::npos) continue;
    seen = true;
    size_t first = picture.find("Tastati ENTER");
    ASSERT_NE(first, std::string::npos) << picture;
    EXPECT_EQ(picture.find("Tastati ENTER", first + 1), std::string::npos) << picture;
  }
  EXPECT_TRUE(seen);
}

TEST_F(Shell, MenusLoopUntilTheirExitAndStartModulesByName) {
  record("actsursa");
  record("corel");
  term_.line("admin").type("n");
  term_.press(key::Esc);                            // Esc shows the main menu again
  term_.type("A").type("C").press(key::Esc).type("I");  // submenu: a module, Esc, exit
  term_.type("B");                                  // the correlation editor
  term_.type("C").press(key::Enter);                // not built yet: a notice, then back
  term_.type("s");
  KEMPA(run_);
  EXPECT_EQ(started_, (std::vector<std::string>{"actsursa", "corel"}));
  EXPECT_TRUE(term_.showed("-------KEMPA mono--------"));
  EXPECT_TRUE(term_.showed("NOMENCLATOARE"));
  EXPECT_TRUE(term_.showed("Modulul 'genlot1' nu este inca disponibil"));
  EXPECT_EQ(term_.pending(), 0u);
}

// A module that reuses the heap as it runs: a dispatcher that kept a reference into a menu
// list made for the call reads garbage (or crashes) after it.
void churnHeap(kempa::Run&) {
  std::vector<std::vector<char>> blocks;
  for (size_t n = 16; n <= 16384; n += 16) blocks.emplace_back(n, '\x7f');
}

TEST_F(Shell, DispatchersKeepTheChosenBarWhileItsModuleRuns) {
  record("cul", churnHeap);
  record("f12_calcul");
  record("actsursa", churnHeap);
  std::vector<Bar> cul = popculBars();
  for (size_t i = 0; i < cul.size(); ++i)
    if (cul[i].starts == "cul") culexc(run_, static_cast<int>(i));
  std::vector<Bar> nom = popnomBars();
  for (size_t i = 0; i < nom.size(); ++i)
    if (nom[i].starts == "actsursa") nomexc(run_, static_cast<int>(i));
  EXPECT_EQ(started_, (std::vector<std::string>{"cul", "f12_calcul", "actsursa"}));
}

TEST_F(Shell, RestrictedOperatorCannotChooseCaptureOrVerification) {
  record("act_sortds");
  record("fords");
  record("centrds");
  record("f79_calcul");
  term_.line("restr").type("d").type("E").type("F").type("G").type("s");
  KEMPA(run_);
  EXPECT_EQ(started_, (std::vector<std::string>{"centrds", "f79_calcul"}));
  EXPECT_TRUE(term_.showed("-------KEMPA retea------"));
}

TEST_F(Shell, BarPOpensAfterPreparationAndFusionAndClosesAfterCapture) {
  int prep = 0, fusion = 0;
  record("centrds", [&](kempa::Run& r) { r.bifa1 = prep; r.bifa2 = fusion; });
  record("f79_calcul");
  record("ecr");
  record("act_sortds");
  auto visit = [&](const std::string& keys) {
    screen::ScriptedTerminal t(clock_);
    run_.terminal = &t;
    t.line("gen").type("n");
    for (char k : keys) t.type(std::string(1, k));
    t.type("s");
    started_.clear();
    KEMPA(run_);
  };
  prep = 1;
  fusion = 0;
  visit("PGP");  // closed at start, still closed after G with one flag only
  EXPECT_EQ(started_, (std::vector<std::string>{"centrds", "f79_calcul"}));
  prep = fusion = 1;
  visit("GPEP");  // opened by G, closed again by E
  EXPECT_EQ(started_, (std::vector<std::string>{"centrds", "f79_calcul", "ecr", "act_sortds"}));
}

TEST_F(Shell, BarsSharingAHotLetterAreBothReached) {
  record("creuficons");
  record("cencap");
  record("cencap_s4");
  // Main menu: O moves to the first O bar, O again to the second; Enter chooses.
  term_.line("admin").type("d").type("O").type("O").press(key::Enter);
  // Calculations: C to the first; then, from the bar last chosen, C to the next one.
  term_.type("H").type("C").press(key::Enter).type("C").press(key::Enter).type("I");
  term_.type("s");
  KEMPA(run_);
  EXPECT_EQ(started_, (std::vector<std::string>{"creuficons", "cencap", "cencap_s4"}));
}

TEST_F(Shell, PeriodChoice) {
  record("creufisect_local");
  record("creufisect");
  record("creufisect_luna");
  // IESIRE runs nothing.
  term_.press(key::Down, 3).press(key::Enter).press(key::Esc);
  periodChoice(run_);
  EXPECT_TRUE(started_.empty());
  EXPECT_TRUE(term_.showed("ALEGERE PERIOADA si TIP BENEFICIAR - TRIM./LUNA"));
  // "n" shows the choice again with the first button selected; then LUNAR, "d".
  term_.press(key::Down).press(key::Enter).press(key::Esc).type("n");
  term_.press(key::Esc).type("d");
  periodChoice(run_);
  EXPECT_EQ(started_, (std::vector<std::string>{"creufisect_local"}));
}

}  // namespace
}  // namespace kempa::shell
