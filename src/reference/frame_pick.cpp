// Pick lists, radio buttons and the help page of the maintainers.
#include <algorithm>

#include "platform/screen/help.h"
#include "platform/screen/list.h"
#include "platform/screen/radio.h"
#include "reference/frame.h"
#include "reference/frame_impl.h"

namespace kempa::reference {

namespace sk = kempa::screen;

int Frame::pick(const std::string& title, const std::vector<std::string>& lines, int preset) {
  size_t width = title.size() + 2;
  for (const auto& l : lines) width = std::max(width, l.size());
  width = std::min<size_t>(width, static_cast<size_t>(term().cols() - 4));
  int rows = std::clamp(static_cast<int>(lines.size()), 1, kPickRows);
  int top = std::min(def_.picksBeside ? kMenuTop : kPickTop, term().rows() - rows - 2);
  int left = std::min(def_.picksBeside ? kMenuLeft : kPickLeft, term().cols() - static_cast<int>(width) - 2);
  sk::PickList list(term(), sk::Rect{top, left, rows + 2, static_cast<int>(width) + 2}, title, lines);
  if (!lines.empty()) list.highlight(std::clamp(preset, 0, static_cast<int>(lines.size()) - 1));
  // Enter leaves even an empty list: the caller tells the operator that nothing was picked.
  list.exitOn(sk::key::Enter);
  sk::ListResult r = list.choose();
  if (r.how == sk::Exit::Enter || (r.how == sk::Exit::Key && r.key == sk::key::Enter))
    return r.index < 0 ? -2 : r.index;
  return -1;
}

int Frame::buttons(int row, int col, const std::vector<std::string>& labels, int preset) {
  sk::RadioGroup g(entry(), row, col, labels, sk::RadioGroup::Layout::Horizontal);
  g.select(preset).endOnSelect(true);
  sk::RadioResult r = g.run();
  if (r.how == sk::Exit::Esc) return -1;
  return r.selected;
}

void Frame::help() {
  if (def_.help.empty()) return;
  sk::showHelp(term(), def_.helpTitle, {def_.help}, ft::kPressEnter);
}

}  // namespace kempa::reference
