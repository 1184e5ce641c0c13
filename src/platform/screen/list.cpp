#include "platform/screen/list.h"

#include <algorithm>
#include <system_error>

#include "platform/base/fsname.h"
#include "platform/screen/buttons.h"
#include "platform/screen/encoding.h"
#include "platform/screen/message.h"

namespace kempa::screen {

PickList::PickList(Terminal& t, Rect outer, std::string title, std::vector<std::string> lines,
                   Window::Frame frame)
    : term_(t), win_(std::make_unique<Window>(t, outer, std::move(title), frame)),
      lines_(std::move(lines)), marks_(lines_.size(), false) {
  draw();
}

PickList& PickList::multi(char mark) {
  multi_ = true;
  mark_ = mark;
  draw();
  return *this;
}

PickList& PickList::refuseEmpty(std::vector<std::string> lines, std::string prompt) {
  emptyMessage_ = std::move(lines);
  emptyPrompt_ = std::move(prompt);
  return *this;
}

PickList& PickList::testOnTab() {
  testTab_ = true;
  return *this;
}

PickList& PickList::allowEmpty() {
  allowEmpty_ = true;
  return *this;
}

PickList& PickList::exitOn(Key k) {
  exits_.push_back(k);
  return *this;
}

PickList& PickList::setLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  marks_.assign(lines_.size(), false);
  cur_ = top_ = 0;
  draw();
  return *this;
}

PickList& PickList::highlight(int i) {
  scrollTo(i);
  draw();
  return *this;
}

PickList& PickList::onMove(std::function<void(int)> f) {
  onMove_ = std::move(f);
  return *this;
}

std::vector<int> PickList::markedLines() const {
  std::vector<int> out;
  for (int i = 0; i < size(); ++i)
    if (marks_[static_cast<size_t>(i)]) out.push_back(i);
  return out;
}

void PickList::scrollTo(int i) {
  if (lines_.empty()) {
    cur_ = top_ = 0;
    return;
  }
  cur_ = std::clamp(i, 0, size() - 1);
  int h = std::max(win_->rows(), 1);
  if (cur_ < top_) top_ = cur_;
  if (cur_ >= top_ + h) top_ = cur_ - h + 1;
}

void PickList::draw(bool focused) {
  Window& w = *win_;
  w.clear();
  int textWidth = multi_ ? w.cols() - 2 : w.cols();
  for (int r = 0; r < w.rows() && top_ + r < size(); ++r) {
    int i = top_ + r;
    Attr a = i == cur_ ? (focused ? attr::Reverse : attr::Bold) : attr::Plain;
    std::string text = lines_[static_cast<size_t>(i)];
    w.putField(r, 0, text, textWidth, a);
    if (multi_) w.putField(r, textWidth, std::string(" ") + (marks_[static_cast<size_t>(i)] ? mark_ : ' '), 2, a);
  }
}

ListResult PickList::choose() {
  term_.hideCursor();
  for (;;) {
    draw(true);
    Key k = term_.getKey();
    const int before = cur_;
    int h = std::max(win_->rows(), 1);
    if (std::find(exits_.begin(), exits_.end(), k) != exits_.end()) {
      draw();
      return ListResult{Exit::Key, lines_.empty() ? -1 : cur_, k};
    }
    if (multi_ && testTab_ && (k == key::Tab || k == key::Enter)) {
      if (!allowEmpty_ && markedLines().empty()) {
        if (!emptyMessage_.empty()) MessageBox(term_, emptyMessage_).beep().prompt(emptyPrompt_).waitEnter();
        continue;
      }
      draw();
      return ListResult{Exit::Tab, lines_.empty() ? -1 : cur_, k};
    }
    if (k == key::Esc || k == key::Tab || k == key::BackTab) {
      draw();
      Exit how = k == key::Esc ? Exit::Esc : k == key::Tab ? Exit::Tab : Exit::BackTab;
      return ListResult{how, lines_.empty() ? -1 : cur_, k};
    }
    if (lines_.empty()) continue;
    if (k == key::Down) {
      scrollTo(cur_ + 1);
    } else if (k == key::Up) {
      scrollTo(cur_ - 1);
    } else if (k == key::PgDn) {
      top_ = std::min(std::max(size() - h, 0), top_ + h);
      scrollTo(cur_ + h);
    } else if (k == key::PgUp) {
      top_ = std::max(0, top_ - h);
      scrollTo(cur_ - h);
    } else if (k == key::Home) {
      scrollTo(0);
    } else if (k == key::End) {
      scrollTo(size() - 1);
    } else if (multi_ && k == key::Ins) {
      marks_[static_cast<size_t>(cur_)] = !marks_[static_cast<size_t>(cur_)];
    } else if (multi_ && k == key::F2) {
      marks_.assign(lines_.size(), true);
    } else if (k == key::Enter) {
      if (multi_ && !allowEmpty_ && markedLines().empty()) {
        if (!emptyMessage_.empty()) MessageBox(term_, emptyMessage_).beep().prompt(emptyPrompt_).waitEnter();
        continue;
      }
      draw();
      return ListResult{Exit::Enter, cur_, k};
    }
    if (onMove_ && cur_ != before) onMove_(cur_);
  }
}

std::vector<std::string> matchingFiles(const std::filesystem::path& dir, const std::string& pattern) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& name : listNoCase(dir, pattern))
    if (std::filesystem::is_regular_file(dir / name, ec)) out.push_back(name);
  return out;
}

namespace {

struct FileEntry {
  std::filesystem::path target;
  bool isDir;
};

// The entries of `dir` as the dialog lists them: "[..]", the subdirectories, the files of `ext`.
void listDirectory(const std::filesystem::path& dir, const std::string& ext,
                   std::vector<FileEntry>& entries, std::vector<std::string>& lines) {
  namespace fs = std::filesystem;
  std::vector<std::string> dirs, files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (it->is_directory(ec)) {
      dirs.push_back(name);
    } else if (it->is_regular_file(ec)) {
      std::string e = it->path().extension().string();
      if (!e.empty() && equalNoCase(e.substr(1), ext)) files.push_back(name);
    }
  }
  std::sort(dirs.begin(), dirs.end());
  std::sort(files.begin(), files.end());
  // Names on disk are UTF-8; the list shows them in the program's code page.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    entries.push_back({dir.parent_path(), true});
    lines.push_back("[..]");
  }
  for (const auto& d : dirs) {
    entries.push_back({dir / d, true});
    lines.push_back("[" + fromUtf8(d) + "]");
  }
  for (const auto& f : files) {
    entries.push_back({dir / f, false});
    lines.push_back(fromUtf8(f));
  }
}

}  // namespace

std::filesystem::path openFile(Terminal& t, const std::filesystem::path& start,
                               const std::string& ext, const std::string& title,
                               const std::string& caption, const std::string& button) {
  namespace fs = std::filesystem;
  fs::path dir = start;
  const Rect r = centered(t, std::min(t.rows() - 4, 22), 60);
  if (caption.empty() && button.empty()) {
    for (;;) {
      std::vector<FileEntry> entries;
      std::vector<std::string> lines;
      listDirectory(dir, ext, entries, lines);
      PickList list(t, r, title, lines);
      ListResult res = list.choose();
      if (res.how == Exit::Esc || res.index < 0) return {};
      if (res.how != Exit::Enter) continue;
      const FileEntry& e = entries[static_cast<size_t>(res.index)];
      if (!e.isDir) return e.target;
      dir = e.target;
    }
  }
  // The frame holds the list, a blank line, the caption line and the button line.
  Window frame(t, r, title);
  const int captionRow = frame.rows() - 2, buttonRow = frame.rows() - 1;
  const Rect listArea{r.top + 1, r.left + 1, frame.rows() - 3, frame.cols()};
  std::unique_ptr<ButtonRow> push;
  if (!button.empty())
    push = std::make_unique<ButtonRow>(frame, buttonRow, (frame.cols() - static_cast<int>(button.size()) - 4) / 2,
                                       std::vector<std::string>{button});
  for (;;) {
    std::vector<FileEntry> entries;
    std::vector<std::string> lines;
    listDirectory(dir, ext, entries, lines);
    const auto showName = [&](int i) {
      if (caption.empty()) return;
      const bool file = i >= 0 && i < static_cast<int>(entries.size()) && !entries[static_cast<size_t>(i)].isDir;
      frame.putField(captionRow, 1, caption + " " + (file ? lines[static_cast<size_t>(i)] : std::string()),
                     frame.cols() - 2);
    };
    PickList list(t, listArea, {}, lines, Window::Frame::None);
    list.onMove(showName);
    showName(0);
    int chosen = -1;
    bool onButton = false;
    while (chosen < 0) {
      if (!onButton) {
        ListResult res = list.choose();
        if (res.how == Exit::Esc) return {};
        if (res.how == Exit::Enter) chosen = res.index;
        else onButton = push != nullptr;
      } else {
        ButtonResult res = push->run();
        if (res.how == Exit::Esc) return {};
        if (res.how == Exit::Enter) chosen = list.size() > 0 ? list.current() : -1;
        else onButton = false;
      }
    }
    const FileEntry& e = entries[static_cast<size_t>(chosen)];
    if (!e.isDir) return e.target;
    dir = e.target;
  }
}

}  // namespace kempa::screen
