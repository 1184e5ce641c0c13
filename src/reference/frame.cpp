#include "reference/frame.h"

#include <stdexcept>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/screen/menu.h"
#include "platform/screen/message.h"
#include "platform/screen/window.h"
#include "reference/frame_impl.h"
#include "platform/base/text.h"

namespace kempa::reference {

namespace tb = kempa::table;

std::vector<std::string> modifyRefusal() { return {ft::kBlocked, ft::kModifyNotDone, ft::kRetry}; }
std::vector<std::string> deleteRefusal() { return {ft::kBlocked, ft::kDeleteNotDone, ft::kRetry}; }

void TableCursor::skip(long n) {
  // From the end a step back lands on the last row, whatever the engine does at the end.
  if (n < 0 && t_.eof()) {
    t_.goBottom();
    if (t_.eof()) return;
    ++n;
    if (n == 0) return;
  }
  t_.skip(n);
}

// ---- Frame

Frame::Frame(Run& run, const Maintainer& m) : run_(run), def_(m), impl_(std::make_unique<Impl>()) {}

Frame::~Frame() { closeTables(); }

const TableUse& Frame::use(const std::string& alias) const {
  for (const auto& u : def_.tables)
    if (u.alias == alias) return u;
  throw std::out_of_range("no table of alias " + alias);
}

tb::Table& Frame::t(const std::string& alias) {
  use(alias);
  return impl_->tables[alias];
}

std::filesystem::path Frame::path(const std::string& alias) const {
  return run_.shared(use(alias).file);
}

namespace {
std::string openText(const Run& run, const TableUse& u, tb::Access access) {
  std::string s = "use " + run.cale + u.file + " alias " + u.alias;
  if (!u.tag.empty()) s += " order " + u.tag;
  s += access == tb::Access::Exclusive ? " exclusive" : " shared";
  return s;
}
}  // namespace

bool Frame::reopen(const std::string& alias, tb::Access access) {
  const TableUse& u = use(alias);
  tb::Table& table = impl_->tables[alias];
  Step s(run_);
  s.run(u.file, "use in " + alias, [&] {
    if (table.isOpen()) table.close();
  });
  return s.open(u.file, openText(run_, u, access), [&] {
    tb::OpenOptions o;
    o.access = access;
    table = tb::Table::open(run_.shared(u.file), o);
    if (!u.tag.empty()) table.setOrder(u.tag);
  });
}

bool Frame::openTables() {
  bool ok = true;
  for (const auto& u : def_.tables)
    ok = reopen(u.alias, u.exclusive ? tb::Access::Exclusive : tb::Access::Shared) && ok;
  return ok && run_.varer == 0;
}

void Frame::closeTables() {
  for (auto& [alias, table] : impl_->tables) {
    try {
      if (table.isOpen()) table.close();
    } catch (const Error& e) {
      raise(run_, e, "use in " + alias);
    }
  }
}

// ---- Entry screen

screen::Surface& Frame::entry() {
  if (!impl_->entry) {
    impl_->entry = std::make_unique<screen::Window>(term(), screen::Rect{kEntryTop, kEntryLeft, kEntryRows, kEntryCols},
                                                    def_.title);
  }
  return *impl_->entry;
}

void Frame::redraw() {
  screen::Surface& s = entry();
  s.clear();
  for (const auto& l : def_.labels) s.put(l.row, l.col, l.text);
  int row = s.rows() - static_cast<int>(def_.foot.size()) - 1;
  for (const auto& f : def_.foot) s.put(++row, 1, f);
  impl_->foot.clear();
}

void Frame::setFoot(const std::string& text) {
  screen::Surface& s = entry();
  int row = s.rows() - static_cast<int>(def_.foot.size()) - 2;
  s.putField(row, 1, text, s.cols() - 2);
  impl_->foot = text;
}

void Frame::put(int row, int col, const std::string& text, int width) {
  entry().putField(row, col, text, width);
}

screen::FieldResult Frame::input(int row, int col, int width, screen::Picture pic,
                                 const std::string& value, screen::Field::Validator check, bool again) {
  screen::Field f(entry(), row, col, "", width);
  f.picture(std::move(pic)).value(value).reentered(again);
  if (check) f.validate(std::move(check));
  screen::FieldResult r = f.read();
  f.draw();
  return r;
}

screen::Answer Frame::confirm(int row, int col, const std::string& prompt, const std::string& allowed,
                              char preset) {
  screen::Confirm c(entry(), row, col, prompt, allowed, preset);
  return c.ask();
}

// ---- Dialogs

void Frame::message(const std::vector<std::string>& lines, bool beep, const std::string& prompt) {
  screen::MessageBox box(term(), lines);
  box.prompt(prompt);
  if (beep) box.beep();
  box.waitEnter();
}

screen::Answer Frame::ask(const std::vector<std::string>& lines, const std::string& prompt,
                          const std::string& allowed, char preset) {
  return screen::confirmBox(term(), lines, prompt, allowed, preset);
}

// ---- Adds

bool Frame::underLock(const std::string& alias, const std::function<void()>& fn) {
  if (!def_.keepAddLock) return underTableLock(run_, t(alias), use(alias).file, def_.lockTries, fn);
  tb::Table& table = t(alias);
  if (!table.tableLocked() &&
      !acquireOrAsk(run_, use(alias).file, "flock()", [&] { return table.lockTable(def_.lockTries); }))
    return false;
  fn();
  return true;
}

Frame::AddResult Frame::lockedAdd(const std::string& alias, const std::string& key,
                                  const std::string& shownKey,
                                  const std::function<void(tb::Table&)>& write) {
  tb::Table& table = t(alias);
  const std::string file = use(alias).file;
  AddResult result = AddResult::declined;
  underLock(alias, [&] {
    Step s(run_);
    bool found = false;
    if (!s.run(file, "seek " + rtrim(key), [&] { found = table.seek(key, tb::Match::Whole); })) return;
    if (found) {
      if (!def_.keepAddLock) s.run(file, "unlock", [&] { table.unlock(); });
      message({ft::kDuplicate + shownKey});
      result = AddResult::duplicate;
      return;
    }
    if (s.attempt(file, OpKind::binding, "append blank", [&] {
          write(table);
          table.flush();
        }))
      result = AddResult::stored;
  });
  return result;
}

bool Frame::append(const std::string& alias, const std::function<void(tb::Table&)>& fill) {
  tb::Table& table = t(alias);
  const std::string file = use(alias).file;
  Step s(run_);
  bool ok = s.open(file, "append blank", [&] {
    if (!table.appendLocked(def_.lockTries))
      throw Error(tb::err::kTableLocked, "Fisier blocat de alta statie " + quote(table.path().filename().string()));
  });
  if (!ok) return false;
  ok = s.run(file, "replace", [&] {
    fill(table);
    table.flush();
  });
  if (!ok) {
    // A row that could not be filled is not left behind blank.
    s.run(file, "delete", [&] { table.markDeleted(); });
  }
  s.run(file, "unlock", [&] { table.unlock(); });
  return ok;
}

// ---- Moves

bool Frame::search(const std::string& alias, const std::string& key, const std::function<void()>& show) {
  bool r = false;
  Step s(run_);
  s.run(use(alias).file, "seek " + rtrim(key), [&] {
    TableCursor c(t(alias));
    r = navSearch(c, key, show);
  });
  return r;
}

bool Frame::previous(const std::string& alias, const std::function<void()>& show) {
  bool r = false;
  Step s(run_);
  s.run(use(alias).file, "skip -1", [&] {
    TableCursor c(t(alias));
    r = navPrevious(c, show);
  });
  return r;
}

bool Frame::next(const std::string& alias, const std::function<void()>& show) {
  bool r = false;
  Step s(run_);
  s.run(use(alias).file, "skip", [&] {
    TableCursor c(t(alias));
    r = navNext(c, show);
  });
  return r;
}

bool Frame::purge(const std::string& alias) {
  Step s(run_);
  return s.run(use(alias).file, "pack", [&] { t(alias).pack(); });
}

// ---- The maintainer's run

void runMaintainer(Run& run, const Maintainer& m) {
  screen::Terminal& term = *run.terminal;
  term.screen().clear();
  Frame f(run, m);
  f.redraw();

  run.varer = 0;
  HandlerScope handler(run, erori, m.module);
  if (!f.openTables()) {
    f.closeTables();
    term.screen().clear();
    return;
  }

  std::unique_ptr<screen::KeyTrap> f1;
  if (!m.help.empty()) f1 = std::make_unique<screen::KeyTrap>(term, screen::key::F1, [&f] { f.help(); });

  screen::PopupMenu menu(term, kMenuTop, kMenuLeft);
  for (const auto& item : m.menu) {
    switch (item.kind) {
      case MenuItem::Kind::heading: menu.add(screen::Bar::heading(item.text)); break;
      case MenuItem::Kind::separator: menu.add(screen::Bar::separator(item.text)); break;
      case MenuItem::Kind::bar:
        menu.add(screen::Bar::choice(item.text, item.hot, [&run, &item] { return !choosable(item, run); }));
        break;
    }
  }
  menu.onEsc(screen::OnEsc::ShowAgain);

  for (;;) {
    int chosen = menu.choose();
    if (chosen < 0) continue;
    const MenuItem& item = m.menu[static_cast<size_t>(chosen)];
    if (item.step == step::kExit) break;
    auto it = m.steps.find(item.step);
    if (it != m.steps.end()) it->second(f);
    if (f.leaving()) break;
  }

  f1.reset();
  term.screen().clear();
  f.closeTables();
}

}  // namespace kempa::reference
