// Pick lists (single and with marks), file lists, radio and push buttons, dialogs, the pager
// and help pages.
#include <gtest/gtest.h>

#include "platform/screen/buttons.h"
#include "platform/screen/dialog.h"
#include "platform/screen/encoding.h"
#include "platform/screen/help.h"
#include "platform/screen/list.h"
#include "platform/screen/pager.h"
#include "platform/screen/radio.h"
#include "platform/screen/scripted_terminal.h"
#include "testkit/testkit.h"

namespace kempa::screen {
namespace {

// Plays scripted keys into the screen controls and checks how each one ended, what it chose and
// what the terminal displayed. Keys are queued first, then the control's blocking call (choose,
// run or openFile) reads them until one ends it, and keys left over wait for the next call.
// Controls keep their state between calls on the same object, so several tests go on from where
// the previous call stopped. The result says by which key the control was left, and a Dialog uses
// that to pass the focus between controls. Two kinds of question are put to the terminal: shows()
// asks about the present screen, showed() about anything displayed so far.
class ListTest : public ::testing::Test {
 protected:
  static std::vector<std::string> numbered(int n) {
    std::vector<std::string> v;
    // The texts count from 1 while the lists count from 0: "linia 7" has index 6.
    for (int i = 1; i <= n; ++i) v.push_back("linia " + std::to_string(i));
    return v;
  }
  ManualClock clock_;
  ScriptedTerminal t_{clock_};
};

TEST_F(ListTest, SingleChoiceScrollsAndChoosesWithEnter) {
  PickList list(t_, Rect{2, 2, 7, 30}, "Alegere:ENTER", numbered(20));  // five lines in view
  EXPECT_TRUE(t_.shows("linia 5"));
  EXPECT_FALSE(t_.shows("linia 6"));
  // Six Downs from index 0 pass the five lines in view, so the list must scroll to keep index 6
  // visible.
  t_.press(key::Down, 6).press(key::Enter);
  ListResult r = list.choose();
  EXPECT_EQ(r.how, Exit::Enter);
  EXPECT_EQ(r.index, 6);
  EXPECT_TRUE(t_.shows("linia 7"));
  EXPECT_FALSE(t_.shows("linia 2\n"));
  t_.press(key::End).press(key::Enter);
  EXPECT_EQ(list.choose().index, 19);
  // The highlight is still on 19 from the call before, and a page is the five lines in view: 19 -
  // 5 = 14.
  t_.press(key::PgUp).press(key::Enter);
  EXPECT_EQ(list.choose().index, 14);
  // Up on the first line stays there; this list does not wrap round.
  t_.press(key::Home).press(key::Up).press(key::Enter);
  EXPECT_EQ(list.choose().index, 0);
  t_.press(key::Esc);
  EXPECT_EQ(list.choose().how, Exit::Esc);
  t_.press(key::Tab);
  EXPECT_EQ(list.choose().how, Exit::Tab);
  EXPECT_TRUE(t_.shows("Alegere:ENTER"));  // the list stays while the object lives
}

TEST_F(ListTest, MarksToggleWithInsF2MarksAllEmptyEnterIsRefused) {
  PickList list(t_, Rect{2, 2, 8, 40}, "Alegere ordonator", numbered(4));
  list.multi().refuseEmpty({"Atentie! Nu ati selectat nici un ordonator !Tastati ENTER"}, "");
  // Enter with nothing marked: the notice, Enter closes it, the list stays.
  t_.press(key::Enter).press(key::Enter);
  // Ins marks without moving the highlight: index 1 is marked, index 2 is marked and unmarked
  // again, index 3 is marked, which leaves {1, 3}.
  t_.press(key::Down).press(key::Ins).press(key::Down).press(key::Ins).press(key::Ins)
      .press(key::Down).press(key::Ins).press(key::Enter);
  // A single call covers the refused Enter too: the notice is shown and closed inside choose(),
  // which goes on reading keys.
  ListResult r = list.choose();
  EXPECT_TRUE(t_.showed("Atentie! Nu ati selectat nici un ordonator !Tastati ENTER"));
  EXPECT_EQ(t_.beeps(), 1);
  EXPECT_EQ(r.how, Exit::Enter);
  EXPECT_EQ(list.markedLines(), (std::vector<int>{1, 3}));
  EXPECT_TRUE(t_.shows("linia 2"));
  EXPECT_NE(t_.row(4).find(" v"), std::string::npos);  // line 2 carries the mark
  t_.press(key::F2).press(key::Tab);
  EXPECT_EQ(list.choose().how, Exit::Tab);
  EXPECT_EQ(list.markedLines(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(ListTest, TabAndEscLeaveAMarkedListWithoutTheTest) {
  PickList list(t_, Rect{2, 2, 8, 40}, "", numbered(3));
  list.multi();
  t_.press(key::Esc);
  EXPECT_EQ(list.choose().how, Exit::Esc);
  t_.press(key::Tab);
  EXPECT_EQ(list.choose().how, Exit::Tab);
  // From here Enter may leave with nothing marked, and no beep may have sounded in any of the
  // three calls.
  list.allowEmpty();
  t_.press(key::Enter);
  EXPECT_EQ(list.choose().how, Exit::Enter);
  EXPECT_EQ(t_.beeps(), 0);
}

TEST_F(ListTest, ATestOnTabRefusesTabAndEnterWithNothingMarkedAndLetsEscPass) {
  PickList list(t_, Rect{2, 2, 8, 40}, "", numbered(3));
  list.multi(kMarkByte).testOnTab().refuseEmpty({"Atentie! Nu ati selectat nici o coloana !Tastati ENTER"}, "");
  t_.press(key::Tab).press(key::Enter);    // refused, the notice closed
  t_.press(key::Enter).press(key::Enter);  // Enter is tested as Tab is
  t_.press(key::Ins).press(key::Tab);
  ListResult r = list.choose();
  EXPECT_EQ(r.how, Exit::Tab);
  EXPECT_EQ(t_.beeps(), 2);
  EXPECT_EQ(list.markedLines(), (std::vector<int>{0}));
  // The list covers columns 2 to 41 with its frame on the last, so column 40 is the last one
  // inside; row 3 is the first line under the top frame.
  EXPECT_EQ(t_.cellAt(3, 40).ch, kMarkByte);  // the mark byte stands in the cell
  // Takes the mark off again so that Esc is tried on a list with nothing marked, where Tab and
  // Enter would be refused.
  list.setMark(0, false);
  t_.press(key::Esc);
  EXPECT_EQ(list.choose().how, Exit::Esc);
  EXPECT_EQ(t_.beeps(), 2);
}

TEST(ShownChar, TheMarkIsAPointerAndNoControlByteReachesTheTerminal) {
  EXPECT_EQ(shownChar(16), U'\u25BA');
  // These codes would act on a terminal instead of printing (27 starts an escape sequence), so a
  // question mark stands in for each.
  for (unsigned char b : {0, 7, 9, 13, 27, 31, 127}) EXPECT_EQ(shownChar(b), U'?') << int(b);
  EXPECT_EQ(shownChar('A'), U'A');
  EXPECT_EQ(shownChar(0xE3), U'\u0103');  // a with breve in Windows-1250
}

TEST_F(ListTest, EmptyListCanStillBeLeft) {
  PickList list(t_, Rect{2, 2, 5, 20}, "", {});
  // Enter has no line to choose and does not end the call; only Esc does, and the index is then
  // -1.
  t_.press(key::Enter).press(key::Down).press(key::Esc);
  ListResult r = list.choose();
  EXPECT_EQ(r.how, Exit::Esc);
  EXPECT_EQ(r.index, -1);
}

TEST_F(ListTest, FileListsMatchWithoutRegardToCase) {
  test::TempDir dir;
  for (const char* n : {"LOT0102.DBF", "lot0302.dbf", "Lot9910.Dbf", "lot0102.cdx", "nomind.dbf"})
    test::writeFile(dir.path() / n, "x");
  // The name fits the pattern, but a directory is not a file and must be left out.
  std::filesystem::create_directory(dir.path() / "lot99.dbf");
  // The order ignores case as well: by plain byte values "Lot9910.Dbf" would come before
  // "lot0302.dbf".
  EXPECT_EQ(matchingFiles(dir.path(), "LOT*.DBF"),
            (std::vector<std::string>{"LOT0102.DBF", "lot0302.dbf", "Lot9910.Dbf"}));
}

TEST_F(ListTest, FileOpenDialogFiltersByExtensionAndEntersDirectories) {
  test::TempDir dir;
  test::writeFile(dir.path() / "a.csv", "x");
  test::writeFile(dir.path() / "b.TXT", "x");
  test::writeFile(dir.path() / "sub" / "t0010203.TXT", "x");
  // Lines: [..], [sub], b.TXT.
  t_.press(key::Down).press(key::Enter).press(key::Down).press(key::Enter);
  // The first Enter falls on [sub] and opens it. Its list starts again at the top line [..], so
  // one Down reaches the file that the second Enter chooses.
  auto chosen = openFile(t_, dir.path(), "txt", "Fisier trezorerie");
  EXPECT_EQ(chosen, dir.path() / "sub" / "t0010203.TXT");
  EXPECT_TRUE(t_.showed("b.TXT"));
  EXPECT_FALSE(t_.showed("a.csv"));
  t_.press(key::Esc);
  // Giving up with Esc is reported as an empty path.
  EXPECT_TRUE(openFile(t_, dir.path(), "txt", "Fisier").empty());
}

TEST_F(ListTest, FileOpenDialogWithCaptionAndButtonChoosesAsEnterDoes) {
  test::TempDir dir;
  test::writeFile(dir.path() / "a.txt", "x");
  test::writeFile(dir.path() / "b.TXT", "x");
  test::writeFile(dir.path() / "sub" / "c.txt", "x");
  // Lines: [..], [sub], a.txt, b.TXT; in sub: [..], c.txt.
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::string chosen;  // relative to the directory; empty: given up
  };
  // Tab moves from the list to the button, which acts on the line still highlighted. After the
  // button has entered a directory the focus is back in the list: in that case the next Down moves
  // from [..] to c.txt before Tab is pressed again.
  const Case cases[] = {
      {"the button on a file", {key::Down, key::Down, key::Down, key::Tab, key::Enter}, "b.TXT"},
      {"the space bar on the button", {key::Down, key::Down, key::Tab, key::ch(' ')}, "a.txt"},
      {"Enter in the list", {key::Down, key::Down, key::Enter}, "a.txt"},
      {"the button on a directory enters it", {key::Down, key::Tab, key::Enter, key::Down, key::Tab, key::Enter}, "sub/c.txt"},
      {"back to the list from the button", {key::Tab, key::BackTab, key::Down, key::Down, key::Down, key::Enter}, "b.TXT"},
      {"Esc in the list", {key::Down, key::Esc}, ""},
      {"Esc on the button", {key::Down, key::Down, key::Tab, key::Esc}, ""},
  };
  for (const Case& c : cases) {
    for (Key k : c.keys) t_.press(k);
    auto got = openFile(t_, dir.path(), "txt", "Alege", "Nume fisier:", "Import");
    // Giving up is compared with a truly empty path, since joining an empty name to the directory
    // would still yield a path.
    EXPECT_EQ(got, c.chosen.empty() ? std::filesystem::path() : dir.path() / c.chosen) << c.what;
    // A key left unread would spill into the next case and make it fail for the wrong reason.
    EXPECT_EQ(t_.pending(), 0u) << c.what;
  }
  // The caption names the highlighted file, nothing for a directory; the button stands under it.
  EXPECT_TRUE(t_.showed("Nume fisier: b.TXT"));
  EXPECT_FALSE(t_.showed("Nume fisier: [sub]"));
  EXPECT_TRUE(t_.showed("< Import >"));
  EXPECT_TRUE(t_.showed("Alege"));
  EXPECT_EQ(t_.screenText().find("Nume fisier:"), std::string::npos);  // closed with the dialog
}

TEST_F(ListTest, RadioButtonsMoveSelectAndEnd) {
  RadioGroup r(t_.screen(), 5, 10, {"TRIM-QEN", "TRIM-JUDETE", "LUNAR", "IESIRE"});
  EXPECT_TRUE(t_.shows("(*) TRIM-QEN"));
  EXPECT_TRUE(t_.shows("( ) LUNAR"));
  // Selecting does not end the choice; Esc ends it with the selection kept.
  r.endOnSelect(false);
  // Down moves the highlight alone; Enter turns it into the selection, here index 2.
  t_.press(key::Down).press(key::Down).press(key::Enter).press(key::Esc);
  RadioResult res = r.run();
  EXPECT_EQ(res.how, Exit::Esc);
  EXPECT_EQ(res.selected, 2);
  EXPECT_TRUE(t_.shows("(*) LUNAR"));
  // Selecting ends it.
  r.endOnSelect(true).select(0);
  // select(0) moved the highlight too, so Up wraps from the first button to the last, index 3.
  // From the old position 2 it would have given 1. The space bar selects as Enter does and is
  // reported as Enter.
  t_.press(key::Up).press(key::ch(' '));
  res = r.run();
  EXPECT_EQ(res.how, Exit::Enter);
  EXPECT_EQ(res.selected, 3);
  t_.press(key::Tab);
  EXPECT_EQ(r.run().how, Exit::Tab);
}

TEST_F(ListTest, AHotLetterPushesItsButtonInEitherCase) {
  ButtonRow buttons(t_.screen(), 10, 5, {"Afisare", "Listare", "Iesire"});
  buttons.hot("ALI");
  EXPECT_TRUE(t_.shows("< Afisare >   < Listare >   < Iesire >"));
  // "< Afisare >" takes 11 columns from column 5 and the gap takes 3, so the second button starts
  // at 19 and its letter stands at 21.
  EXPECT_TRUE(t_.cellAt(10, 21).attr & attr::Underline);  // the L of Listare
  t_.press(key::ch('l'));
  EXPECT_EQ(buttons.run().pushed, 1);
  t_.press(key::ch('x')).press(key::ch('I'));  // a letter of no button does nothing
  EXPECT_EQ(buttons.run().pushed, 2);
  ButtonRow plain(t_.screen(), 12, 5, {"Afisare"});
  t_.press(key::ch('a')).press(key::Enter);  // without hot letters, letters do nothing
  ButtonResult r = plain.run();
  EXPECT_EQ(r.how, Exit::Enter);
  EXPECT_EQ(t_.pending(), 0u);
}

TEST_F(ListTest, PushButtonsAndTabBetweenControls) {
  PickList list(t_, Rect{2, 2, 6, 30}, "ORDONATOR", numbered(3));
  list.multi();
  ButtonRow buttons(t_.screen(), 10, 5, {"GENERARE", "IESIRE"});
  EXPECT_TRUE(t_.shows("< GENERARE >   < IESIRE >"));
  Dialog d;
  int listStep = d.add([&] { return list.choose().how; });
  // The dialog learns just how a control was left, so the number of the pushed button is carried
  // out through this variable, overwritten at each visit to the buttons.
  int pushed = -1;
  int buttonStep = d.add([&] {
    ButtonResult b = buttons.run();
    pushed = b.pushed;
    return b.how;
  });
  // Mark line 1, Tab to the buttons, Tab to IESIRE, Tab past it back to the list, BackTab to
  // the buttons (they start again on GENERARE), Right, Enter.
  t_.press(key::Ins).press(key::Tab).press(key::Tab).press(key::Tab).press(key::BackTab)
      .press(key::Right).press(key::Enter);
  DialogResult r = d.run();
  EXPECT_EQ(r.control, buttonStep);
  EXPECT_EQ(r.how, Exit::Enter);
  EXPECT_EQ(pushed, 1);
  // The mark set on the first visit to the list is still there after the second.
  EXPECT_EQ(list.markedLines(), std::vector<int>{0});
  (void)listStep;
  t_.press(key::Esc);
  EXPECT_EQ(buttons.run().how, Exit::Esc);
}

TEST_F(ListTest, PagerScrollsAndLeavesWithEsc) {
  std::vector<std::string> lines = Pager::splitLines("rand 1\r\nrand 2\n\frand 3\n" + std::string(200, 'x') + "\n");
  // The form feed becomes a line of its own, and the last newline adds no empty line: rand 1, rand
  // 2, the form feed, rand 3 and the line of x.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "\f");
  // Starts at 6 because five lines are there already, so from here on "rand i" stands at index i -
  // 1.
  for (int i = 6; i <= 100; ++i) lines.push_back("rand " + std::to_string(i));
  Pager p(t_, Rect{0, 0, 12, 60}, "Previzualizare", lines);  // ten lines in view
  t_.press(key::PgDn).press(key::Down).press(key::Esc);
  EXPECT_EQ(p.run(), key::Esc);
  // A page of ten and one line more put index 11, "rand 12", at the top.
  EXPECT_EQ(p.topLine(), 11);
  EXPECT_TRUE(t_.shows("rand 13"));
  t_.press(key::End).press(key::F10);
  // The F10 queued above is not read before run(), so naming it as an exit key here is early
  // enough.
  p.exitOn(key::F10);
  EXPECT_EQ(p.run(), key::F10);
  EXPECT_TRUE(t_.shows("rand 100"));
  t_.press(key::Home).press(key::Right).press(key::Esc);
  p.run();
  // One Right shifts the text by ten columns.
  EXPECT_EQ(p.firstColumn(), 10);
  EXPECT_FALSE(t_.shows("rand 1\n"));
}

TEST_F(ListTest, HelpPagesEachWaitForEnter) {
  KeyTrap f1(t_, key::F1, [&] {
    showHelp(t_, "Explicatii suplimentare", {{"pagina unu"}, {"pagina doi"}}, "  Tastati ENTER");
  });
  // F1 opens the help from inside getKey(); "x" does not turn the page, the two Enters pass one
  // page each, and Esc is left for getKey() to return.
  t_.press(key::F1).press(key::ch('x')).press(key::Enter).press(key::Enter).press(key::Esc);
  EXPECT_EQ(t_.getKey(), key::Esc);
  EXPECT_TRUE(t_.showed("pagina unu"));
  EXPECT_TRUE(t_.showed("pagina doi"));
  EXPECT_TRUE(t_.showed("  Tastati ENTER"));
  EXPECT_FALSE(t_.shows("pagina"));
  // The first two lines are exactly 12 characters long, which still fits; "before values" would be
  // 13 and is broken.
  EXPECT_EQ(wrapText("batches must be generated before values", 12),
            (std::vector<std::string>{"batches must", "be generated", "before", "values"}));
}

}  // namespace
}  // namespace kempa::screen
