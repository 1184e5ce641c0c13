// The cell grid, windows, the scripted terminal, key traps and the code page conversion.
#include <gtest/gtest.h>

#include "platform/screen/encoding.h"
#include "platform/screen/screen.h"
#include "platform/screen/message.h"
#include "platform/screen/pace.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/screen/window.h"

namespace kempa::screen {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  ManualClock clock_;
  ScriptedTerminal t_{clock_, 34, 110};
};

TEST_F(ScreenTest, WindowsCoverAndRestoreInAnyOrder) {
  t_.screen().put(5, 10, "SUB FERESTRE");
  {
    Window a(t_, Rect{4, 8, 4, 20}, "A");
    a.put(0, 0, "in a");
    EXPECT_FALSE(t_.shows("SUB FERESTRE"));
    EXPECT_EQ(t_.row(4).substr(8, 20), "+--------A---------+");
    EXPECT_EQ(t_.row(5).substr(8, 7), "|in a  ");
    auto b = std::make_unique<Window>(t_, Rect{5, 20, 3, 10});
    b->put(0, 0, "in b");
    b.reset();
    EXPECT_TRUE(t_.shows("in a"));
  }
  EXPECT_TRUE(t_.shows("SUB FERESTRE"));
  EXPECT_EQ(t_.screenText().find('+'), std::string::npos);
}

TEST_F(ScreenTest, LowerWindowClosedFirstKeepsTheUpperOne) {
  auto lower = std::make_unique<Window>(t_, Rect{2, 2, 5, 30}, "JOS");
  lower->put(0, 0, "jos");
  Window upper(t_, Rect{3, 10, 3, 12}, "SUS");
  upper.put(0, 0, "sus");
  lower.reset();
  EXPECT_TRUE(t_.shows("sus"));
  EXPECT_FALSE(t_.shows("jos"));
  EXPECT_FALSE(t_.shows("JOS"));
  upper.hide();
  EXPECT_FALSE(t_.shows("sus"));
  upper.show();
  EXPECT_TRUE(t_.shows("sus"));
}

TEST_F(ScreenTest, DrawingIsClippedToTheSurface) {
  Window w(t_, Rect{0, 100, 3, 10});
  w.put(0, 5, "abcdefghij");
  w.put(-1, 0, "x");
  EXPECT_EQ(t_.row(1).substr(101), "     abc|");
  t_.screen().put(33, 105, "0123456789");
  EXPECT_EQ(t_.row(33).substr(105), "01234");
}

TEST_F(ScreenTest, AttributesAndBeepsAreKept) {
  t_.screen().put(1, 1, "gras", attr::Bold | attr::Reverse);
  EXPECT_EQ(t_.cellAt(1, 1).attr, attr::Bold | attr::Reverse);
  EXPECT_EQ(t_.cellAt(1, 5).attr, attr::Plain);
  t_.beep();
  t_.beep();
  EXPECT_EQ(t_.beeps(), 2);
}

TEST_F(ScreenTest, RunningOutOfKeysFailsWithTheScreenText) {
  t_.screen().put(3, 3, "Parola d-voastra:");
  t_.type("ab");
  EXPECT_EQ(t_.getKey(), key::ch('a'));
  EXPECT_EQ(t_.getKey(), key::ch('b'));
  try {
    t_.getKey();
    FAIL() << "no exception";
  } catch (const ScriptExhausted& e) {
    EXPECT_NE(std::string(e.what()).find("Parola d-voastra:"), std::string::npos);
    EXPECT_NE(e.screen().find("Parola d-voastra:"), std::string::npos);
  }
}

TEST_F(ScreenTest, TimedWaitsUseTheClockAndNeverSleep) {
  // A pause shorter than the wait: the key after it still counts.
  t_.pause(std::chrono::milliseconds(2999)).press(key::Enter);
  EXPECT_EQ(t_.getKey(std::chrono::seconds(3)), key::Enter);
  EXPECT_EQ(clock_.now(), std::chrono::milliseconds(2999));
  // A pause past the deadline: the wait times out and the key stays for the next wait.
  t_.pause(std::chrono::seconds(4)).press(key::Esc);
  EXPECT_EQ(t_.getKey(std::chrono::seconds(3)), key::Timeout);
  EXPECT_EQ(t_.getKey(), key::Esc);
  // An empty script lets the whole time pass.
  auto before = clock_.now();
  EXPECT_EQ(t_.getKey(std::chrono::seconds(6)), key::Timeout);
  EXPECT_EQ(clock_.now() - before, std::chrono::seconds(6));
}

TEST_F(ScreenTest, PacedProgressIsShownAFewTimesASecondAndAtTheEnd) {
  Pace pace(t_);
  auto unit = [&](const char* text) {
    t_.screen().put(8, 2, text);
    pace.tick();
  };
  // Whether a refresh has presented `text`.
  auto presented = [&](const char* text) {
    for (const std::string& h : t_.history())
      if (h.find(text) != std::string::npos) return true;
    return false;
  };
  unit("unit 1");
  EXPECT_TRUE(presented("unit 1"));
  clock_.advance(Pace::kInterval - std::chrono::milliseconds(1));
  unit("unit 2");
  EXPECT_FALSE(presented("unit 2"));
  clock_.advance(std::chrono::milliseconds(1));
  unit("unit 3");
  EXPECT_TRUE(presented("unit 3"));
  unit("unit 4");
  EXPECT_FALSE(presented("unit 4"));
  pace.now();
  EXPECT_TRUE(presented("unit 4"));
}

TEST_F(ScreenTest, NoticeDisappearsAfterItsTimeOrAKey) {
  t_.pause(std::chrono::seconds(3));
  t_.press(key::ch('x'));
  notify(t_, {"S-a creat fisierul lista.txt"}, std::chrono::seconds(3));
  EXPECT_TRUE(t_.showed("S-a creat fisierul lista.txt"));
  EXPECT_FALSE(t_.shows("S-a creat fisierul lista.txt"));
  EXPECT_EQ(clock_.now(), std::chrono::seconds(3));
  EXPECT_EQ(t_.pending(), 1u);  // the key was not taken by the notice
  Key k = MessageBox(t_, {"Alt mesaj"}).notice(std::chrono::seconds(6));
  EXPECT_EQ(k, key::ch('x'));
  EXPECT_EQ(clock_.now(), std::chrono::seconds(3));
}

TEST_F(ScreenTest, MessageWaitsForEnterOnly) {
  t_.press(key::ch('a')).press(key::Esc).press(key::Enter);
  tell(t_, {"Fisier blocat de alta statie", "Reluati!"});
  EXPECT_EQ(t_.pending(), 0u);
  EXPECT_EQ(t_.beeps(), 1);
  EXPECT_TRUE(t_.showed("Fisier blocat de alta statie"));
  EXPECT_TRUE(t_.showed("Tastati ENTER"));
  EXPECT_FALSE(t_.shows("Reluati!"));
  t_.press(key::ch('q'));
  EXPECT_EQ(MessageBox(t_, {" Nu aveti acces! Tastati ENTER "}).prompt("").waitKey(), key::ch('q'));
}

TEST_F(ScreenTest, KeyTrapsRunWhileInstalledAndInnermostWins) {
  int outer = 0, inner = 0;
  KeyTrap a(t_, key::F1, [&] { ++outer; });
  t_.press(key::F1).press(key::Enter);
  EXPECT_EQ(t_.getKey(), key::Enter);
  EXPECT_EQ(outer, 1);
  {
    KeyTrap b(t_, key::F1, [&] {
      ++inner;
      // The trap's own key is not trapped again while its action runs.
      EXPECT_EQ(t_.getKey(), key::F1);
    });
    t_.press(key::F1).press(key::F1).press(key::ch('z'));
    EXPECT_EQ(t_.getKey(), key::ch('z'));
    EXPECT_EQ(inner, 1);
  }
  t_.press(key::F1).press(key::ch('y'));
  EXPECT_EQ(t_.getKey(), key::ch('y'));
  EXPECT_EQ(outer, 2);
}

TEST_F(ScreenTest, TrapWindowsCloseBackToTheScreen) {
  t_.screen().put(0, 0, "ECRAN");
  KeyTrap help(t_, key::F1, [&] {
    Window w(t_, Rect{0, 0, 10, 40}, "AJUTOR");
    w.put(0, 0, "pagina");
    while (t_.getKey() != key::Enter) {
    }
  });
  t_.press(key::F1).press(key::Enter).press(key::Esc);
  EXPECT_EQ(t_.getKey(), key::Esc);
  EXPECT_TRUE(t_.showed("pagina"));
  EXPECT_TRUE(t_.shows("ECRAN"));
}

// A double frame, and a title placed by leading blanks that leave the frame line under them.
TEST_F(ScreenTest, DoubleFramesAndTitlesPlacedByBlanks) {
  Window w(t_, Rect{0, 0, 5, 40}, std::string(20, ' ') + "TITLU ", Window::Frame::Double);
  Window s(t_, Rect{6, 0, 5, 40}, " Simplu ");
  EXPECT_EQ(t_.row(0).substr(0, 40), "#" + std::string(25, '=') + " TITLU " + std::string(6, '=') + "#");
  EXPECT_EQ(t_.row(1).substr(0, 1), "|");
  EXPECT_EQ(t_.row(4).substr(0, 40), "#" + std::string(38, '=') + "#");
  EXPECT_EQ(t_.row(6).substr(0, 40), "+" + std::string(15, '-') + " Simplu " + std::string(15, '-') + "+");
}

// Help pages wait for Enter; a help made so closes at Esc on any page.
TEST_F(ScreenTest, HelpPagesWaitForEnterAndEscClosesWhereAsked) {
  t_.press(key::Esc).press(key::Enter).press(key::Enter);
  showHelp(t_, "Ajutor", {{"unu"}, {"doi"}}, "Tastati Enter!");
  EXPECT_EQ(t_.pending(), 0u);
  t_.press(key::Esc);
  showHelp(t_, "Ajutor", {{"unu"}, {"doi"}}, "Tastati Enter!", {Window::Frame::Double, true});
  EXPECT_EQ(t_.pending(), 0u);
  EXPECT_FALSE(t_.shows("Ajutor"));
}

TEST(Encoding, CodePageRoundTripsThroughUtf8) {
  // s-comma, t-comma, a-breve, a-circumflex, i-circumflex and their capitals.
  std::string cp = "\xBA\xFE\xE3\xE2\xEE\xAA\xDE\xC3\xC2\xCE";
  std::string utf = toUtf8(cp);
  EXPECT_EQ(utf, "\xC5\x9F\xC5\xA3\xC4\x83\xC3\xA2\xC3\xAE\xC5\x9E\xC5\xA2\xC4\x82\xC3\x82\xC3\x8E");
  EXPECT_EQ(fromUtf8(utf), cp);
  EXPECT_EQ(fromUtf8("abc \xE2\x82\xAC"), std::string("abc \x80"));  // the euro sign
  EXPECT_EQ(fromUtf8("\xE4\xB8\xAD"), "?");                         // not in the code page
  EXPECT_EQ(fromUtf8("\xC5"), "?");                                 // cut short
  EXPECT_EQ(toCodePage(U'A'), 'A');
  EXPECT_FALSE(toCodePage(U'\u4E2D').has_value());
}

}  // namespace
}  // namespace kempa::screen
