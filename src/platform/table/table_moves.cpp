// Moves over the rows, in record order or along a tag.
#include "platform/table/table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/table/codec.h"
#include "platform/table/lock.h"
#include "platform/table/table_impl.h"

namespace kempa::table {

// ---- moves ----------------------------------------------------------------------------------

bool Table::Impl::visible() {
  if (hideDeleted && cur[0] == '*') return false;
  return !filter || filter(*self);
}

void Table::Impl::moveTo(long r) {
  // A tag's entry for a row the table does not have is a damaged index.
  if (r < 1 || r > count)
    fail(tag >= 0 ? err::kIndexDamaged : err::kTableDamaged, tag >= 0 ? "Fisier index deteriorat" : "Fisier deteriorat",
         fileName(tag >= 0 ? cdxPath : path), "citire");
  recno = r;
  cur = fetch(r);
  eof = bof = false;
}

void Table::Impl::setEof() {
  recno = count + 1;
  cur = blank.data();
  eof = true;
  cursor = {};
}

IndexFile::Tag& Table::Impl::currentTag() { return cdx->tags()[tag]; }

// Puts the cursor on the current row's entry; false when the row is not in the tag, the cursor
// then standing on the entry after where it would be.
bool Table::Impl::syncCursor() {
  IndexFile::Tag& t = currentTag();
  if (cursor.leaf != IndexFile::kNone && cursor.stamp == t.stamp &&
      cdx->entryRec(t, cursor) == static_cast<uint32_t>(recno))
    return true;
  checkTag(t);
  std::string key;
  bool in = IndexFile::included(t, cur, recno);
  if (in) IndexFile::makeKey(t, cur, key, recno);
  else key.assign(t.keyLen, t.fill());
  if (!cdx->lowerBound(t, key.data(), t.keyLen, static_cast<uint32_t>(recno), cursor)) {
    cursor = {};
    return false;
  }
  return in && cdx->entryRec(t, cursor) == static_cast<uint32_t>(recno);
}

void Table::Impl::top(bool fromEnd) {
  commit();
  if (pendingIndex || tag >= 0) finishIndex();  // a walk in record order lets waiting keys wait
  reading([&] { topRead(fromEnd); });
}

void Table::Impl::topRead(bool fromEnd) {
  bof = false;
  if (tag < 0) {
    for (long r = fromEnd ? count : 1; r >= 1 && r <= count; r += fromEnd ? -1 : 1) {
      moveTo(r);
      if (visible()) return;
    }
    setEof();
    bof = true;
    return;
  }
  IndexFile::Tag& t = currentTag();
  checkTag(t);
  IndexFile::Cursor c;
  for (bool ok = fromEnd ? cdx->last(t, c) : cdx->first(t, c); ok; ok = fromEnd ? cdx->prev(t, c) : cdx->next(t, c)) {
    moveTo(cdx->entryRec(t, c));
    cursor = c;
    if (visible()) return;
  }
  setEof();
  bof = true;
}

void Table::Impl::step(long n) {
  commit();
  if (pendingIndex || tag >= 0) finishIndex();
  reading([&] { stepRead(n); });
}

void Table::Impl::stepRead(long n) {
  if (n == 0) {
    if (!eof) cur = fetch(recno);
    return;
  }
  bool back = n < 0;
  long todo = back ? -n : n;
  if (back) bof = false;
  else if (eof) return;
  if (eof && back) {
    topRead(true);
    if (eof) return;
    --todo;
  }
  long start = recno;
  IndexFile::Cursor startCursor = cursor;
  while (todo-- > 0) {
    bool moved = false;
    if (tag < 0) {
      for (long r = recno + (back ? -1 : 1); r >= 1 && r <= count; r += back ? -1 : 1) {
        moveTo(r);
        if (visible()) {
          moved = true;
          break;
        }
      }
    } else {
      IndexFile::Tag& t = currentTag();
      bool on = syncCursor();
      IndexFile::Cursor c = cursor;
      bool ok;
      if (c.leaf == IndexFile::kNone) {
        ok = back ? cdx->last(t, c) : false;
      } else if (back) {
        ok = cdx->prev(t, c);
      } else {
        ok = on ? cdx->next(t, c) : true;
      }
      for (; ok; ok = back ? cdx->prev(t, c) : cdx->next(t, c)) {
        moveTo(cdx->entryRec(t, c));
        cursor = c;
        if (visible()) {
          moved = true;
          break;
        }
      }
    }
    if (!moved) {
      if (back) {
        // Before the first row: the pointer stays on the row it was on.
        moveTo(start);
        cursor = startCursor;
        bof = true;
      } else {
        setEof();
      }
      return;
    }
    start = recno;
    startCursor = cursor;
  }
}

}  // namespace kempa::table
