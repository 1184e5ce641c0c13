#include "platform/screen/help.h"

#include "platform/screen/window.h"

namespace kempa::screen {

void showHelp(Terminal& t, const std::string& title, const std::vector<HelpPage>& pages,
              const std::string& prompt, const HelpStyle& style) {
  Rect r{1, 2, t.rows() - 2, t.cols() - 4};
  for (const HelpPage& page : pages) {
    Window w(t, r, title, style.frame);
    int last = w.rows() - 1;
    for (int i = 0; i < static_cast<int>(page.size()) && i < last; ++i)
      w.put(i, 1, page[static_cast<size_t>(i)]);
    w.put(last, 1, prompt, attr::Bold);
    w.placeCursor(last, 1 + static_cast<int>(prompt.size()));
    Key k;
    do {
      k = t.getKey();
    } while (k != key::Enter && !(style.escCloses && k == key::Esc));
    t.hideCursor();
    if (k == key::Esc) return;
  }
}

std::vector<std::string> wrapText(const std::string& text, int width) {
  std::vector<std::string> out;
  std::string line, word;
  auto flushWord = [&] {
    if (word.empty()) return;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      out.push_back(line);
      line.clear();
    }
    while (static_cast<int>(word.size()) > width) {
      if (!line.empty()) out.push_back(line), line.clear();
      out.push_back(word.substr(0, static_cast<size_t>(width)));
      word.erase(0, static_cast<size_t>(width));
    }
    if (!word.empty()) line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char c : text) {
    if (c == '\n') {
      flushWord();
      out.push_back(line);
      line.clear();
    } else if (c == ' ') {
      flushWord();
    } else {
      word += c;
    }
  }
  flushWord();
  if (!line.empty()) out.push_back(line);
  return out;
}

}  // namespace kempa::screen
