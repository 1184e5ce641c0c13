// Search, previous and next of the maintainers: they move the row pointer by whole keys of the
// controlling tag. The rules are written once over a cursor, so that they run on an open table
// (TableCursor) and on a plain sorted list of keys (KeyCursor, for checking the rules).
//
// A cursor offers: eof() (past the last row), bof() (a step back went before the first row),
// skip(n), seek(key) (the first row of exactly that key; at the end when none), key() (the
// current row's key) and top().
#pragma once

#include <string>
#include <vector>

#include "platform/table/table.h"

namespace kempa::reference {

// A sorted list of keys, one per row, standing for a table in tag order.
class KeyCursor {
 public:
  explicit KeyCursor(std::vector<std::string> keys, long pos = 0) : keys_(std::move(keys)), pos_(pos) {}
  bool eof() const { return pos_ >= static_cast<long>(keys_.size()); }
  bool bof() const { return bof_; }
  void skip(long n);
  bool seek(const std::string& key);
  void top() { pos_ = 0; bof_ = false; }
  std::string key() const { return eof() ? std::string() : keys_[pos_]; }
  long pos() const { return pos_; }  // 0-based row; size() at the end

 private:
  std::vector<std::string> keys_;  // the rows' keys in order
  long pos_;                       // current row
  bool bof_ = false;               // the last step back went before the first row
};

// An open table in the order of its controlling tag, keys compared whole.
class TableCursor {
 public:
  explicit TableCursor(table::Table& t) : t_(t) {}
  bool eof() const { return t_.eof(); }
  bool bof() const { return t_.bof(); }
  void skip(long n);
  bool seek(const std::string& key) { return t_.seek(key, table::Match::Whole); }
  void top() { t_.goTop(); }
  std::string key() const { return t_.key(); }

 private:
  table::Table& t_;
};

// "cautare": seeks `key`; found, `show` is called on its first row and the pointer stays there.
// Returns whether it was found (not found: the pointer is at the end).
template <class Cursor, class Show>
bool navSearch(Cursor& c, const std::string& key, Show show) {
  if (!c.seek(key)) return false;
  show();
  return true;
}

// "precedentul": from the end, one row back (nothing more when the table is empty); then the
// key at the pointer is sought, the pointer steps back one row and, when that row exists, its
// key is sought and shown, the pointer staying on its first row. Returns whether a code was
// shown.
template <class Cursor, class Show>
bool navPrevious(Cursor& c, Show show) {
  if (c.eof()) {
    c.skip(-1);
    if (c.bof() || c.eof()) return false;
  }
  c.seek(c.key());
  c.skip(-1);
  if (c.bof()) return false;
  c.seek(c.key());
  show();
  return true;
}

// "urmatorul": when the pointer is not at the end, the code at the pointer is shown and the
// pointer moves past every row with the same key. Returns whether a code was shown.
template <class Cursor, class Show>
bool navNext(Cursor& c, Show show) {
  if (c.eof()) return false;
  std::string k = c.key();
  show();
  while (!c.eof() && c.key() == k) c.skip(1);
  return true;
}

}  // namespace kempa::reference
