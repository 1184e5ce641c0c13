#include "platform/screen/grid.h"

#include <algorithm>

#include "platform/base/error.h"
#include "platform/screen/message.h"

namespace kempa::screen {

namespace tb = kempa::table;

namespace {
bool numeric(tb::FieldType t) {
  return t == tb::FieldType::Numeric || t == tb::FieldType::Float;
}
// Types whose text is the stored text and can be typed over; the binary ones are shown only.
bool typable(tb::FieldType t) {
  return t == tb::FieldType::Character || numeric(t) || t == tb::FieldType::Date ||
         t == tb::FieldType::Logical;
}
constexpr int kHead = 2;  // heading and rule rows above the data
}  // namespace

BrowseGrid::BrowseGrid(Terminal& t, tb::Table& table, Rect outer, std::string title)
    : term_(t), table_(table), outer_(outer), title_(std::move(title)) {}

BrowseGrid& BrowseGrid::column(GridColumn c) {
  int fi = table_.field(c.field);
  const tb::Field& f = table_.fields()[static_cast<size_t>(fi)];
  std::string head = c.heading.empty() ? c.field : c.heading;
  fieldIndex_.push_back(fi);
  int w = f.width;
  switch (f.type) {
    case tb::FieldType::Memo: w = 20; break;
    case tb::FieldType::Integer: w = 11; break;
    case tb::FieldType::Double:
    case tb::FieldType::Currency: w = 20; break;
    case tb::FieldType::DateTime: w = 8; break;
    default: break;
  }
  width_.push_back(std::max(w, static_cast<int>(head.size())));
  columns_.push_back(std::move(c));
  return *this;
}

BrowseGrid& BrowseGrid::column(std::string field, std::string heading, bool readOnly) {
  GridColumn c;
  c.field = std::move(field);
  c.heading = std::move(heading);
  c.readOnly = readOnly;
  return column(std::move(c));
}

BrowseGrid& BrowseGrid::frozen(int columns) {
  frozen_ = std::max(columns, 0);
  return *this;
}
BrowseGrid& BrowseGrid::readOnly() {
  readOnly_ = true;
  return *this;
}
BrowseGrid& BrowseGrid::markWithF2() {
  markF2_ = true;
  return *this;
}
BrowseGrid& BrowseGrid::markWith(Key k) {
  markF2_ = true;
  markKey_ = k;
  return *this;
}
BrowseGrid& BrowseGrid::leaveOn(Key k) {
  leave_.push_back(k);
  return *this;
}
BrowseGrid& BrowseGrid::lockRows(tb::Retry retry) {
  lock_ = retry;
  return *this;
}
BrowseGrid& BrowseGrid::keepShown() {
  keep_ = true;
  return *this;
}

bool BrowseGrid::isLeave(Key k) const {
  if (leave_.empty()) return k == key::Esc || k == key::ctrl('w');
  return std::find(leave_.begin(), leave_.end(), k) != leave_.end();
}

void BrowseGrid::collectRows() {
  rows_.clear();
  table_.goTop();
  while (!table_.eof()) {
    rows_.push_back(table_.recno());
    table_.skip(1);
  }
}

std::vector<int> BrowseGrid::place() const {
  int n = static_cast<int>(columns_.size());
  std::vector<int> x(static_cast<size_t>(n), -1);
  int at = markF2_ ? 2 : 0;
  int fixed = std::min(frozen_, n);
  for (int i = 0; i < fixed; ++i) {
    x[static_cast<size_t>(i)] = at;
    at += width_[static_cast<size_t>(i)] + 1;
  }
  for (int i = std::max(left_, fixed); i < n; ++i) {
    // The first scrolling column is shown even when it is cut by the frame.
    if (at + width_[static_cast<size_t>(i)] > win_->cols() && i > std::max(left_, fixed)) break;
    if (at >= win_->cols()) break;
    x[static_cast<size_t>(i)] = at;
    at += width_[static_cast<size_t>(i)] + 1;
  }
  return x;
}

std::string BrowseGrid::cellText(long recno, int col) {
  table_.go(recno);
  int fi = fieldIndex_[static_cast<size_t>(col)];
  switch (table_.fields()[static_cast<size_t>(fi)].type) {
    case tb::FieldType::Memo: {
      std::string m = table_.memo(fi);
      return m.substr(0, m.find_first_of("\r\n"));
    }
    case tb::FieldType::Date: return table_.date(fi);
    case tb::FieldType::Integer:
    case tb::FieldType::Double:
    case tb::FieldType::Currency: return table_.num(fi).toString();
    case tb::FieldType::DateTime: return table_.date(fi);
    default: return table_.str(fi);
  }
}

bool BrowseGrid::lastInView(const std::vector<int>& x) const {
  if (columns_.empty()) return true;
  const int at = x.back();
  return at >= 0 && at + width_.back() <= win_->cols();
}

void BrowseGrid::draw(const std::vector<int>& x, bool editingCell, bool cursor) {
  Window& w = *win_;
  w.clear();
  int body = w.rows() - kHead;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (x[i] < 0) continue;
    const GridColumn& c = columns_[i];
    w.putField(0, x[i], c.heading.empty() ? c.field : c.heading, width_[i], attr::Bold);
    w.fill(1, x[i], 1, width_[i], '-');
  }
  for (int r = 0; r < body && first_ + r < static_cast<int>(rows_.size()); ++r) {
    long rec = rows_[static_cast<size_t>(first_ + r)];
    bool current = cursor && first_ + r == row_;
    if (markF2_) {
      table_.go(rec);
      if (table_.deleted()) w.put(kHead + r, 0, "*");
    }
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (x[i] < 0) continue;
      Attr a = attr::Plain;
      if (current && (readOnly_ || static_cast<int>(i) == col_)) a = attr::Reverse;
      if (current && editingCell && static_cast<int>(i) == col_) continue;  // the field draws it
      w.putField(kHead + r, x[i], cellText(rec, static_cast<int>(i)), width_[i], a);
    }
  }
}

bool BrowseGrid::write(long recno, int col, const std::string& text) {
  int fi = fieldIndex_[static_cast<size_t>(col)];
  const tb::Field& f = table_.fields()[static_cast<size_t>(fi)];
  bool locked = false;
  try {
    if (lock_) {
      if (!table_.lockRow(recno, *lock_, false)) {
        tell(term_, {"Inregistrare blocata de alta statie", "Modificare neefectuata"});
        return false;
      }
      locked = true;
    }
    table_.go(recno);
    if (numeric(f.type))
      table_.setNum(fi, Decimal::parse(text));
    else if (f.type == tb::FieldType::Date)
      table_.setDate(fi, text);
    else if (f.type == tb::FieldType::Logical)
      table_.setLogical(fi, text.find_first_of("TtYy") == 0);
    else
      table_.setStr(fi, text);
    table_.flush();
  } catch (const Error& e) {
    // The row keeps what it held: the buffered edit is taken back before anything writes it.
    try {
      table_.go(recno);
    } catch (const Error&) {
    }
    if (locked) table_.unlockRow(recno);
    tell(term_, {e.message().substr(0, static_cast<size_t>(std::max(term_.cols() - 6, 10))), "Modificare neefectuata"});
    return false;
  }
  if (locked) table_.unlockRow(recno);
  ++written_;
  return true;
}

GridResult BrowseGrid::run() {
  collectRows();
  written_ = 0;
  win_ = std::make_unique<Window>(term_, outer_, title_);
  const int n = static_cast<int>(columns_.size());
  const int body = std::max(win_->rows() - kHead, 1);
  int enteredRow = -1, enteredCol = -1;
  auto finish = [&](Key k) {
    GridResult r{k, rows_.empty() ? 0 : rows_[static_cast<size_t>(row_)], written_};
    if (keep_) draw(place(), false, false);
    else win_.reset();
    if (!rows_.empty()) table_.go(rows_[static_cast<size_t>(row_)]);
    term_.hideCursor();
    return r;
  };
  auto moveRow = [&](int d) {
    row_ = std::clamp(row_ + d, 0, std::max(static_cast<int>(rows_.size()) - 1, 0));
  };
  auto nextCell = [&] {
    if (col_ + 1 < n) {
      ++col_;
    } else if (row_ + 1 < static_cast<int>(rows_.size())) {
      ++row_;
      col_ = 0;
    }
  };
  auto prevCell = [&] {
    if (col_ > 0) {
      --col_;
    } else if (row_ > 0) {
      --row_;
      col_ = n - 1;
    }
  };
  auto toggleMark = [&] {
    long rec = rows_[static_cast<size_t>(row_)];
    try {
      table_.go(rec);
      if (table_.deleted())
        table_.recall();
      else
        table_.markDeleted();
      table_.flush();
    } catch (const Error& e) {
      tell(term_, {e.message().substr(0, static_cast<size_t>(std::max(term_.cols() - 6, 10)))});
    }
  };

  row_ = std::clamp(row_, 0, std::max(static_cast<int>(rows_.size()) - 1, 0));
  col_ = std::clamp(col_, 0, std::max(n - 1, 0));
  std::string offered;   // the text offered in the cell being edited
  bool reoffer = false;  // the cell is edited again after a refusal
  for (;;) {
    if (row_ < first_) first_ = row_;
    if (row_ >= first_ + body) first_ = row_ - body + 1;
    std::vector<int> x = place();
    if (n > 0 && !readOnly_ && col_ >= frozen_) {
      if (col_ < left_) left_ = col_;
      x = place();
      while (x[static_cast<size_t>(col_)] < 0 && left_ < col_) {
        ++left_;
        x = place();
      }
    }
    const bool haveCell = n > 0 && !rows_.empty();
    const GridColumn* c = haveCell ? &columns_[static_cast<size_t>(col_)] : nullptr;
    const int fi = haveCell ? fieldIndex_[static_cast<size_t>(col_)] : -1;
    const tb::Field* fd = haveCell ? &table_.fields()[static_cast<size_t>(fi)] : nullptr;
    const bool editable = haveCell && !readOnly_ && !c->readOnly && typable(fd->type);
    draw(x, editable);
    if (!haveCell) {
      Key k = term_.getKey();
      if (isLeave(k)) return finish(k);
      continue;
    }
    long rec = rows_[static_cast<size_t>(row_)];
    std::string stored = cellText(rec, col_);
    if (enteredRow != row_ || enteredCol != col_) {
      enteredRow = row_, enteredCol = col_;
      reoffer = false;
      if (c->onEnter) {
        table_.go(rec);
        c->onEnter(GridCell{table_, rec, col_, stored});
      }
    }

    if (!editable) {
      term_.hideCursor();
      Key k = term_.getKey();
      if (isLeave(k)) return finish(k);
      if (k == key::Down) moveRow(1);
      else if (k == key::Up) moveRow(-1);
      else if (k == key::PgDn) moveRow(body);
      else if (k == key::PgUp) moveRow(-body);
      else if (k == key::Home) row_ = 0;
      else if (k == key::End) moveRow(static_cast<int>(rows_.size()));
      else if (readOnly_ && (k == key::Right || k == key::Tab)) {
        if (!lastInView(x) && std::max(left_, frozen_) + 1 < n) left_ = std::max(left_, frozen_) + 1;
      } else if (readOnly_ && (k == key::Left || k == key::BackTab)) {
        left_ = std::max(std::max(left_, frozen_) - 1, frozen_);
      } else if (k == key::Right || k == key::Tab || k == key::Enter) col_ = std::min(col_ + 1, n - 1);
      else if (k == key::Left || k == key::BackTab) col_ = std::max(col_ - 1, 0);
      else if (k == markKey_ && markF2_ && !readOnly_) toggleMark();
      continue;
    }

    if (!reoffer) offered = stored;
    Field f(*win_, kHead + row_ - first_, x[static_cast<size_t>(col_)], "", fd->width);
    Picture pic = c->picture ? *c->picture
                             : numeric(fd->type) ? Picture::number(fd->decimals) : Picture::any();
    f.picture(pic).value(offered).escRestores();
    for (Key k : leave_.empty() ? std::vector<Key>{key::ctrl('w')} : leave_)
      if (k != key::Esc) f.exitOn(k);
    if (markF2_) f.exitOn(markKey_);
    FieldResult r = f.read();

    if (r.how == Exit::EscChanged) {  // the edit is abandoned: the stored value stands
      reoffer = false;
      continue;
    }
    if (r.how == Exit::Esc) {
      if (reoffer) {  // Esc on a refused value abandons the edit and stays in the cell
        reoffer = false;
        continue;
      }
      if (isLeave(key::Esc)) return finish(key::Esc);
      continue;
    }
    std::string typed = r.text;
    if (typed != stored && (r.changed || reoffer)) {
      Verdict v;
      if (c->onLeave) {
        table_.go(rec);
        v = c->onLeave(GridCell{table_, rec, col_, stored}, typed);
      }
      if (!v.accepted) {
        if (!v.message.empty()) tell(term_, v.message);
        offered = typed;
        reoffer = true;
        continue;
      }
      if (!write(rec, col_, typed)) {
        offered = typed;
        reoffer = true;
        continue;
      }
    }
    reoffer = false;
    switch (r.how) {
      case Exit::Enter:
      case Exit::Tab: nextCell(); break;
      case Exit::BackTab: prevCell(); break;
      case Exit::Down: moveRow(1); break;
      case Exit::Up: moveRow(-1); break;
      case Exit::PgDn: moveRow(body); break;
      case Exit::PgUp: moveRow(-body); break;
      case Exit::Key:
        if (r.key == markKey_ && markF2_) {
          toggleMark();
          break;
        }
        if (isLeave(r.key)) return finish(r.key);
        break;
      default: break;
    }
  }
}

TableLines linesOf(tb::Table& table, const std::function<std::string(const tb::Table&)>& line) {
  TableLines out;
  long back = table.eof() ? 0 : table.recno();
  table.goTop();
  while (!table.eof()) {
    out.lines.push_back(line(table));
    out.recnos.push_back(table.recno());
    table.skip(1);
  }
  if (back > 0) table.go(back);
  return out;
}

}  // namespace kempa::screen
