// Scrolling pick lists in their own window. choose() lets the operator move through the lines
// and returns how the list was left and on which line. A list may carry marks: INS toggles the
// mark of the highlighted line, F2 marks every line, and Enter (or Tab, when asked) is refused
// while nothing is marked (with the caller's message); Esc leaves without that test. The mark
// kMarkByte (encoding.h) is drawn by the terminal as a pointer. The window stays on
// the screen while the object lives, so the list remains in view while other controls run.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/exit.h"
#include "platform/screen/key.h"
#include "platform/screen/window.h"

namespace kempa::screen {

struct ListResult {
  Exit how = Exit::Esc;  // Enter, Esc, Tab, BackTab or Key (an exit key the caller added)
  int index = -1;        // the highlighted line when the list was left; -1 for an empty list
  Key key;               // the key that left the list
};

class PickList {
 public:
  // A list of `lines` (Windows-1250) in a window over `outer`, titled `title`.
  PickList(Terminal& t, Rect outer, std::string title, std::vector<std::string> lines,
           Window::Frame frame = Window::Frame::Single);

  // Turns on marks, shown as `mark` after each marked line.
  PickList& multi(char mark = 'v');
  // Enter with nothing marked shows `lines` (beep, "Tastati ENTER", or the prompt the lines
  // already hold when `prompt` is empty) and the list stays. Without this call such an Enter
  // is refused silently. Only for lists with marks.
  PickList& refuseEmpty(std::vector<std::string> lines, std::string prompt = "Tastati ENTER");
  // Moves the test to Tab: Tab (and Enter, which then leaves as Tab does) with nothing marked
  // shows the refuseEmpty lines and the list stays; Esc still leaves without the test.
  PickList& testOnTab();
  // Lets Enter leave a list with marks even when nothing is marked.
  PickList& allowEmpty();
  // A further key that leaves the list (Exit::Key).
  PickList& exitOn(Key k);
  // Replaces the lines (marks are cleared).
  PickList& setLines(std::vector<std::string> lines);
  // Highlights line `i`.
  PickList& highlight(int i);
  // Calls `f` with the highlighted line each time choose() moves the highlight.
  PickList& onMove(std::function<void(int)> f);

  ListResult choose();
  // Draws the list without waiting.
  void draw(bool focused = false);

  int size() const { return static_cast<int>(lines_.size()); }
  int current() const { return cur_; }
  const std::string& line(int i) const { return lines_[static_cast<size_t>(i)]; }
  bool marked(int i) const { return marks_[static_cast<size_t>(i)]; }
  void setMark(int i, bool on) { marks_[static_cast<size_t>(i)] = on; }
  // Indexes of the marked lines, in list order.
  std::vector<int> markedLines() const;
  Window& window() { return *win_; }

 private:
  void scrollTo(int i);

  Terminal& term_;
  std::unique_ptr<Window> win_;
  std::vector<std::string> lines_;
  std::vector<bool> marks_;      // one per line
  bool multi_ = false;
  char mark_ = 'v';
  bool allowEmpty_ = false;
  bool testTab_ = false;         // the empty test is on Tab, not on Enter
  std::vector<std::string> emptyMessage_;  // shown on Enter with nothing marked
  std::string emptyPrompt_;
  std::vector<Key> exits_;
  std::function<void(int)> onMove_;  // told of each move of the highlight
  int cur_ = 0;                  // highlighted line
  int top_ = 0;                  // first line in view
};

// The names of the entries of `dir` that match `pattern` (with * and ?) without regard to
// case, sorted.
std::vector<std::string> matchingFiles(const std::filesystem::path& dir, const std::string& pattern);

// A file-open dialog: the subdirectories of `dir` ("[..]" and "[name]") and its files whose
// extension is `ext` (without regard to case, e.g. "txt"); Enter on a directory enters it, on a
// file chooses it; Esc gives up (empty path). A `caption` stands under the list followed by the
// highlighted file's name; a `button` under it does what Enter on the highlighted line does.
// With either, Tab (BackTab) moves between the list and the button; Esc gives up from both.
std::filesystem::path openFile(Terminal& t, const std::filesystem::path& dir,
                               const std::string& ext, const std::string& title,
                               const std::string& caption = {}, const std::string& button = {});

}  // namespace kempa::screen
