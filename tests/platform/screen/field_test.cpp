// Entry fields, entry screens of several fields and one-character confirmations.
#include <gtest/gtest.h>

#include "platform/screen/confirm.h"
#include "platform/screen/field.h"
#include "platform/screen/form.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/screen/window.h"

namespace kempa::screen {
namespace {

class FieldTest : public ::testing::Test {
 protected:
  ManualClock clock_;
  ScriptedTerminal t_{clock_};
};

// One script per row: the keys typed into a fresh field and what read() gives back.
struct FieldCase {
  const char* name;
  Picture pic;
  int width;
  const char* initial;
  std::vector<Key> keys;
  const char* text;  // the field's text after read(), trailing blanks cut
  Exit how;
  bool changed;
};

std::vector<Key> keys(std::string_view typed, std::vector<Key> after = {}) {
  std::vector<Key> out;
  for (char c : typed) out.push_back(Key::ch(c));
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

TEST_F(FieldTest, ExitKeysAndPictures) {
  const Key E = key::Enter;
  const std::vector<FieldCase> cases = {
      {"enter keeps the typed text", Picture::any(), 10, "", keys("abc", {E}), "abc", Exit::Enter, true},
      {"esc with nothing typed gives the offered text back", Picture::any(), 10, "vechi",
       {key::Esc}, "vechi", Exit::Esc, false},
      {"esc after moving only is still esc", Picture::any(), 10, "vechi",
       {key::Right, key::Left, key::Esc}, "vechi", Exit::Esc, false},
      {"esc after a change confirms the input", Picture::any(), 10, "vechi", keys("n", {key::Esc}),
       "nechi", Exit::EscChanged, true},
      {"up", Picture::any(), 5, "", {key::Up}, "", Exit::Up, false},
      {"down", Picture::any(), 5, "", keys("x", {key::Down}), "x", Exit::Down, true},
      {"page up", Picture::any(), 5, "", {key::PgUp}, "", Exit::PgUp, false},
      {"page down", Picture::any(), 5, "", {key::PgDn}, "", Exit::PgDn, false},
      {"tab", Picture::any(), 5, "", {key::Tab}, "", Exit::Tab, false},
      {"a full field waits for Enter", Picture::any(), 3, "", keys("abc", {E}), "abc", Exit::Enter, true},
      {"a key beyond a full field changes nothing", Picture::any(), 3, "", keys("abcd", {E}), "abc",
       Exit::Enter, true},
      {"an insert into a full field changes nothing", Picture::any(), 3, "abc",
       keys("", {key::Ins, Key::ch('x'), E}), "abc", Exit::Enter, false},
      {"del past the end changes nothing", Picture::any(), 3, "", keys("abc", {key::Del, E}), "abc",
       Exit::Enter, true},
      {"backspace past the end takes the last character", Picture::any(), 3, "",
       keys("abc", {key::Backspace, Key::ch('z'), E}), "abz", Exit::Enter, true},
      {"digits refuse letters silently", Picture::digits(), 4, "", keys("1a2b", {E}), "12", Exit::Enter, true},
      {"upper case", Picture::uppercase(), 6, "", keys("ab1c", {E}), "AB1C", Exit::Enter, true},
      {"allowed set dDnN", Picture::oneOf("dDnN"), 1, "", keys("xyD", {E}), "D", Exit::Enter, true},
      {"fixed length waits until full", Picture::digits().mustFill(), 2, "", keys("1", {E, Key::ch('2'), E}),
       "12", Exit::Enter, true},
      {"fixed length lets esc out when nothing typed", Picture::digits().mustFill(), 2, "", {key::Esc}, "",
       Exit::Esc, false},
      {"required refuses a blank text", Picture::any().notBlank(), 4, "", keys("", {E, Key::ch('z'), E}), "z",
       Exit::Enter, true},
      {"backspace and delete", Picture::any(), 8, "", keys("abcd", {key::Backspace, key::Home, key::Del, E}),
       "bc", Exit::Enter, true},
      {"overwrite is the default, Ins inserts", Picture::any(), 8, "xyz",
       keys("a", {key::Ins, Key::ch('b'), E}), "abyz", Exit::Enter, true},
      {"a number is replaced by what is typed and right-aligned", Picture::number(2), 10, "      1.50",
       keys("12.5", {E}), "     12.50", Exit::Enter, true},
      {"a number takes a sign", Picture::number(0), 6, "", keys("-7", {E}), "    -7", Exit::Enter, true},
      {"an offered number wider than the picture leaves untouched", Picture::number(2), 10, "1.2345", {E},
       "      1.23", Exit::Enter, false},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (Key k : c.keys) t_.press(k);
    Field f(t_.screen(), 2, 0, "Camp:", c.width);
    f.picture(c.pic).value(c.initial);
    FieldResult r = f.read();
    std::string text = r.text;
    text.erase(text.find_last_not_of(' ') + 1);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(static_cast<int>(r.text.size()), c.width);
    EXPECT_EQ(exitName(r.how), std::string(exitName(c.how)));
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(t_.pending(), 0u);
  }
}

// How a field is left around a refusal of its check: each refusal starts a new entry, in which
// Esc with nothing typed leaves with the offered text and anything typed makes Esc confirm.
TEST_F(FieldTest, ExitRulesAroundARefusal) {
  auto fourDigits = [](const std::string& s) {
    return s.find(' ') == 4 ? Verdict::ok() : Verdict::refuse({"Capitol= 4 caractere!!"});
  };
  const Key E = key::Enter;
  const std::vector<FieldCase> cases = {
      {"esc after a refusal leaves with the offered text", Picture::digits(), 14, "",
       keys("123", {E, E, key::Esc}), "", Exit::Esc, false},
      {"esc after a refusal of an offered text gives it back", Picture::digits(), 14, "12",
       keys("", {E, E, key::Esc}), "12", Exit::Esc, false},
      {"a change after the refusal makes esc confirm, checked again", Picture::digits(), 14, "",
       keys("123", {E, E, Key::ch('4'), key::Esc}), "1234", Exit::EscChanged, true},
      {"enter on the refused text unchanged is refused again", Picture::digits(), 14, "",
       keys("12345", {E, E, E, E, key::Backspace, E}), "1234", Exit::Enter, true},
      {"the refused text stays and the cursor after it", Picture::digits(), 14, "",
       keys("123", {E, E, Key::ch('9'), E}), "1239", Exit::Enter, true},
      {"an emptied field after a refusal leaves with esc", Picture::digits(), 14, "",
       keys("123", {E, E, key::Backspace, key::Backspace, key::Backspace, key::Esc}), "", Exit::Esc, false},
      {"an exit key runs the check too", Picture::digits(), 14, "",
       keys("12", {key::Down, E, Key::ch('3'), Key::ch('4'), key::Down}), "1234", Exit::Down, true},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (Key k : c.keys) t_.press(k);
    Field f(t_.screen(), 2, 0, "Cod indicator:", c.width);
    f.picture(c.pic).value(c.initial).validate(fourDigits);
    FieldResult r = f.read();
    EXPECT_EQ(r.trimmed(), c.text);
    EXPECT_EQ(exitName(r.how), std::string(exitName(c.how)));
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(t_.pending(), 0u);
  }
}

TEST_F(FieldTest, AKeyBeyondAFullFieldBeepsAndAFieldMadeToEndWhenFullLeaves) {
  t_.type("12345").press(key::Enter);
  Field code(t_.screen(), 1, 0, "Cod:", 2);
  EXPECT_EQ(code.read().text, "12");
  EXPECT_EQ(t_.beeps(), 3);

  t_.type("secret1234x");
  Field access(t_.screen(), 2, 0, "Parola d-voastra:", 10);
  access.noEcho().endWhenFull();
  FieldResult r = access.read();
  EXPECT_EQ(r.text, "secret1234");
  EXPECT_EQ(r.how, Exit::Enter);
  EXPECT_EQ(t_.pending(), 1u);  // the "x" is left for whatever asks next
}

TEST_F(FieldTest, AFieldEnteredAgainAfterARefusalOutsideItKeepsItsTextAndTheCursorAfterIt) {
  t_.type("99").press(key::Enter);
  Field f(t_.screen(), 1, 0, "Cod:", 10);
  f.picture(Picture::digits()).value("1234567").reentered();
  EXPECT_EQ(f.read().trimmed(), "123456799");
  t_.press(key::Esc);
  EXPECT_EQ(f.reentered().read().how, Exit::Esc);
}

TEST_F(FieldTest, EscCanBeMadeToAbandonAnEdit) {
  t_.type("1.2.").press(key::Esc);
  Field f(t_.screen(), 1, 0, "", 10);
  f.picture(Picture::number(2)).value("      3.00").escRestores();
  FieldResult r = f.read();
  EXPECT_EQ(r.how, Exit::EscChanged);
  EXPECT_EQ(r.text, "      3.00");
  EXPECT_FALSE(t_.showed("Valoare numerica incorecta"));
}

TEST_F(FieldTest, ExtraExitKeysLeaveTheFieldAndAreNamed) {
  t_.type("12").press(key::Home);
  Field f(t_.screen(), 1, 0, "indicator:", 14);
  f.exitOn(key::Home).exitOn(key::F9);
  FieldResult r = f.read();
  EXPECT_EQ(r.how, Exit::Key);
  EXPECT_EQ(r.key, key::Home);
  EXPECT_EQ(r.trimmed(), "12");
}

TEST_F(FieldTest, PromptAndTextAreDrawnNoEchoHidesTheCode) {
  t_.type("Secret").press(key::Enter);
  Window w(t_, Rect{5, 5, 4, 40}, " K E M P A  Access utilizator ");
  Field f(w, 1, 1, "Parola d-voastra:", 10);
  f.noEcho();
  FieldResult r = f.read();
  EXPECT_EQ(r.trimmed(), "Secret");
  EXPECT_TRUE(t_.shows("Parola d-voastra:"));
  EXPECT_FALSE(t_.showed("Secret"));
  EXPECT_TRUE(t_.shows(" K E M P A  Access utilizator "));
  // The input begins right after the prompt.
  EXPECT_EQ(f.inputCol(), 1 + 17);
}

TEST_F(FieldTest, CursorStandsInTheFieldWhileEditing) {
  Field f(t_.screen(), 3, 10, "Cod:", 5);
  t_.type("ab");
  try {
    f.read();
  } catch (const ScriptExhausted&) {
  }
  EXPECT_EQ(t_.cursor(), std::make_pair(3, 16));
}

TEST_F(FieldTest, ValidationRefusesWithAMessageAndKeepsTheCursor) {
  // The check of a column code: above "00" and below "16".
  int calls = 0;
  auto check = [&](const std::string& s) {
    ++calls;
    if (s > "00" && s < "16") return Verdict::ok();
    return Verdict::refuse({"Coloana incorecta"});
  };
  t_.type("16").press(key::Enter, 2);  // refused: message, Enter closes it
  t_.press(key::Home).type("15").press(key::Enter);  // typed over and left
  Field f(t_.screen(), 1, 0, "Coloana lot:", 2);
  f.picture(Picture::digits()).validate(check);
  FieldResult r = f.read();
  EXPECT_EQ(r.text, "15");
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(t_.showed("Coloana incorecta"));
  EXPECT_EQ(t_.beeps(), 1);
}

TEST_F(FieldTest, SilentRefusalAsksAgainWithoutAMessage) {
  auto pattern = [](const std::string& s) {
    return s.find_first_not_of("*cCt 0123456789") == std::string::npos ? Verdict::ok()
                                                                       : Verdict::refuse();
  };
  t_.type("5x").press(key::Enter).press(key::Home).press(key::Right).press(key::Del).press(key::Enter);
  Field f(t_.screen(), 1, 0, "INDICATOR:", 14);
  f.validate(pattern);
  EXPECT_EQ(f.read().trimmed(), "5");
  EXPECT_EQ(t_.beeps(), 0);
}

TEST_F(FieldTest, EscWithNothingTypedSkipsTheChecks) {
  t_.press(key::Esc);
  Field f(t_.screen(), 1, 0, "Numar LOT:", 2);
  f.picture(Picture::digits().mustFill()).validate([](const std::string&) { return Verdict::refuse({"x"}); });
  EXPECT_EQ(f.read().how, Exit::Esc);
}

TEST_F(FieldTest, BadNumberIsToldAndTheFieldStays) {
  t_.type("-").press(key::Enter).press(key::Enter);  // "-" alone: message, closed with Enter
  t_.type("3").press(key::Enter);   // the cursor stayed after the "-"
  Field f(t_.screen(), 1, 0, "val01:", 17);
  f.picture(Picture::number(2));
  FieldResult r = f.read();
  EXPECT_TRUE(t_.showed("Valoare numerica incorecta '-'"));
  EXPECT_EQ(r.trimmed(), "-3.00");
}

// An amount is never changed in silence: a comma or a third decimal is refused aloud and the
// text stays in the field for correction.
TEST_F(FieldTest, ACommaOrAThirdDecimalIsRefusedAndTheTextStays) {
  struct Case {
    const char* typed;
    const char* told;
  } cases[] = {{"1,5", "Valoare numerica incorecta '1,5'"}, {"1.234", "Valoare numerica incorecta '1.234'"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ManualClock clock;
    ScriptedTerminal t(clock);
    // Refused, the message closed with Enter; the refused text is still there to be mended.
    t.type(c.typed).press(key::Enter).press(key::Enter);
    std::string kept;
    KeyTrap look(t, key::F10, [&] { kept = t.row(1); });
    t.press(key::F10).press(key::Backspace, 5).type("1.25").press(key::Enter);
    Field f(t.screen(), 1, 0, "val01:", 17);
    f.picture(Picture::number(2));
    FieldResult r = f.read();
    EXPECT_TRUE(t.showed(c.told));
    EXPECT_NE(kept.find(c.typed), std::string::npos) << kept;
    EXPECT_EQ(r.trimmed(), "1.25");
  }
  // Two decimals, or fewer, pass as typed.
  t_.type("1.2").press(key::Enter);
  Field f(t_.screen(), 1, 0, "val01:", 17);
  f.picture(Picture::number(2));
  EXPECT_EQ(f.read().trimmed(), "1.20");
  EXPECT_FALSE(t_.showed("Valoare numerica incorecta"));
}

TEST_F(FieldTest, FormMovesBetweenFieldsInOrder) {
  Field sit(t_.screen(), 1, 0, "SIT:", 4), cap(t_.screen(), 1, 10, "CAP:", 3),
      ant(t_.screen(), 1, 20, "ANT:", 3);
  cap.picture(Picture::digits());
  ant.picture(Picture::digits());
  Form form;
  form.add(sit);
  form.add(cap);
  form.add(ant);
  // Typed: SIT, then CAP and Enter moves on, Up goes back to CAP, Enter twice ends.
  t_.line("12").line("101").press(key::Up).press(key::Enter).type("00").press(key::Enter);
  FormResult r = form.read();
  EXPECT_EQ(r.how, Exit::Enter);
  EXPECT_EQ(r.field, 2);
  EXPECT_EQ(sit.text(), "12  ");
  EXPECT_EQ(cap.text(), "101");
  EXPECT_EQ(ant.text(), "00 ");
  EXPECT_TRUE(r.changed);

  // Esc in the middle field ends the form there; PgDn too.
  t_.press(key::Enter).press(key::Esc);
  r = form.read();
  EXPECT_EQ(r.how, Exit::Esc);
  EXPECT_EQ(r.field, 1);
  t_.press(key::PgDn);
  r = form.read(2);
  EXPECT_EQ(r.how, Exit::PgDn);
  EXPECT_EQ(r.field, 2);
  // Up on the first field stays there.
  t_.press(key::Up).press(key::Esc);
  EXPECT_EQ(form.read().field, 0);
}

TEST_F(FieldTest, ConfirmationTakesOnlyTheAllowedAnswers) {
  struct Case {
    const char* name;
    std::string allowed;
    char preset;
    std::vector<Key> keys;
    char answer;
    Exit how;
  };
  const std::vector<Case> cases = {
      {"typed answer leaves at once", "dDnN", ' ', {key::ch('x'), key::ch('n')}, 'n', Exit::Enter},
      {"case is kept", "dDnN", ' ', {key::ch('D')}, 'D', Exit::Enter},
      {"enter takes the preset", "dDnN", 'd', {key::Enter}, 'd', Exit::Enter},
      {"esc keeps a blank preset", "dDnN", ' ', {key::Esc}, ' ', Exit::Esc},
      {"esc keeps an n preset", "dDnN", 'n', {key::Esc}, 'n', Exit::Esc},
      {"only d and n", "dn", ' ', {key::ch('D'), key::ch('N'), key::ch('d')}, 'd', Exit::Enter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Key k : c.keys) t_.press(k);
    Answer a = Confirm(t_.screen(), 30, 0, "CORECT?(d/n) ", c.allowed, c.preset).ask();
    EXPECT_EQ(a.ch, c.answer);
    EXPECT_EQ(a.how, c.how);
    EXPECT_EQ(t_.pending(), 0u);
  }
  EXPECT_TRUE(t_.shows("CORECT?(d/n) d"));
}

TEST_F(FieldTest, ConfirmBoxAsksUnderItsLines) {
  t_.press(key::ch('d'));
  Answer a = confirmBox(t_, {"Fisier blocat de alta statie"}, "Reluati d,n:");
  EXPECT_TRUE(a.yes());
  EXPECT_TRUE(t_.showed("Fisier blocat de alta statie"));
  EXPECT_TRUE(t_.showed("Reluati d,n:"));
  EXPECT_FALSE(t_.shows("Reluati d,n:"));
}

}  // namespace
}  // namespace kempa::screen
