#include "platform/screen/pager.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/base/error.h"

namespace kempa::screen {

Pager::Pager(Terminal& t, Rect outer, std::string title, std::vector<std::string> lines)
    : term_(t), win_(std::make_unique<Window>(t, outer, std::move(title))),
      lines_(std::move(lines)) {}

Pager::Pager(Terminal& t, std::string title, std::vector<std::string> lines)
    : Pager(t, Rect{0, 0, t.rows(), t.cols()}, std::move(title), std::move(lines)) {}

std::vector<std::string> Pager::splitLines(std::string_view text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(std::move(line));
      line.clear();
    } else if (c == '\f') {
      if (!line.empty()) out.push_back(std::move(line));
      line.clear();
      out.emplace_back("\f");
    } else {
      line += c;
    }
  }
  if (!line.empty()) {
    if (line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
  }
  return out;
}

std::vector<std::string> Pager::readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error(err::kFileRead, "Fisierul nu poate fi citit '" + file.string() + "'", "read");
  std::ostringstream ss;
  ss << in.rdbuf();
  return splitLines(ss.str());
}

Pager& Pager::exitOn(Key k) {
  exits_.push_back(k);
  return *this;
}

void Pager::draw() {
  Window& w = *win_;
  w.clear();
  for (int r = 0; r < w.rows() && top_ + r < static_cast<int>(lines_.size()); ++r) {
    const std::string& l = lines_[static_cast<size_t>(top_ + r)];
    if (l == "\f" || static_cast<int>(l.size()) <= left_) continue;
    w.put(r, 0, std::string_view(l).substr(static_cast<size_t>(left_)));
  }
}

Key Pager::run() {
  term_.hideCursor();
  int h = std::max(win_->rows(), 1);
  int n = static_cast<int>(lines_.size());
  int widest = 0;
  for (const auto& l : lines_) widest = std::max(widest, static_cast<int>(l.size()));
  int maxTop = std::max(0, n - h);
  int maxLeft = std::max(0, widest - win_->cols());
  for (;;) {
    draw();
    Key k = term_.getKey();
    if (k == key::Esc || std::find(exits_.begin(), exits_.end(), k) != exits_.end()) return k;
    if (k == key::Down) top_ = std::min(top_ + 1, maxTop);
    else if (k == key::Up) top_ = std::max(top_ - 1, 0);
    else if (k == key::PgDn) top_ = std::min(top_ + h, maxTop);
    else if (k == key::PgUp) top_ = std::max(top_ - h, 0);
    else if (k == key::Home) top_ = 0, left_ = 0;
    else if (k == key::End) top_ = maxTop;
    else if (k == key::Right) left_ = std::min(left_ + 10, maxLeft);
    else if (k == key::Left) left_ = std::max(left_ - 10, 0);
  }
}

}  // namespace kempa::screen
