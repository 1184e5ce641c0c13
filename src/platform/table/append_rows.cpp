#include "platform/table/append_rows.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/table/table_impl.h"

namespace kempa::table {

namespace {

bool sameFile(const File& a, const File& b) {
  struct stat x {}, y {};
  if (::fstat(a.fd(), &x) != 0 || ::fstat(b.fd(), &y) != 0) return true;  // unknown: not taken as two
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// A table that rows can be written to in blocks: exclusive, writable, not shared, its index whole.
bool writableAlone(const Table::Impl& d) {
  return d.opt.access == Access::Exclusive && !d.opt.readOnly && !d.share.multi && !d.cutShort && !d.staleIndex &&
         !d.indexAbsent && !d.pendingIndex;
}

// Rows [first, first + n) of `s` as they now are into `out`: from the file, those appended and
// not yet written from its buffer, those replaced and not yet written from its queue. Returns the
// rows given, fewer when the file ends short of its count.
long standingRows(Table::Impl& s, long first, long n, char* out) {
  const size_t len = s.recLen;
  const long disk = std::clamp(s.onDisk() - first + 1, 0L, n);
  long rows = 0;
  if (disk > 0)
    rows = static_cast<long>(s.dbf.readAt(out, static_cast<size_t>(disk) * len,
                                          s.headerLen + static_cast<uint64_t>(first - 1) * len) / len);
  if (rows == disk) {
    for (long i = disk; i < n; ++i)
      std::memcpy(out + static_cast<size_t>(i) * len,
                  s.appendBuf.data() + static_cast<size_t>(first + i - s.appendFirst) * len, len);
    rows = n;
  }
  s.overlayRewrites(out, first, rows);
  return rows;
}

// The row in hand must not point into the append buffer that is about to grow.
void keepHandOutOfBuffer(Table::Impl& d) {
  const char* from = d.appendBuf.data();
  if (!d.appendBuf.empty() && d.cur >= from && d.cur < from + d.appendBuf.size()) d.flushAppends();
}

// No edit in hand before rows go into the append buffer as they are.
void blankEdit(Table::Impl& d) {
  d.edit = d.blank;
  d.cur = d.edit.data();
  d.dirty = d.isNew = false;
  d.cursor = {};
}

// The rows written start for the disk at once, while the next ones are made: a whole-table
// write that syncs them at its end then waits for little.
void flushStarted(Table::Impl& d, std::vector<char>* written = nullptr) {
  if (d.appendBuf.empty()) return;
  const uint64_t at = d.headerLen + static_cast<uint64_t>(d.appendFirst - 1) * d.recLen;
  const size_t bytes = d.appendBuf.size();
  d.flushAppends(written);
  ::sync_file_range(d.dbf.fd(), static_cast<off_t>(at), static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);
}

}  // namespace

bool rowsCopyAsTheyLie(Table& dst, Table& src) {
  const Table::Impl& d = Table::Impl::of(dst);
  const Table::Impl& s = Table::Impl::of(src);
  if (d.fields.empty() || d.recLen != s.recLen || d.nullFlagsAt >= 0 || s.nullFlagsAt >= 0) return false;
  if (d.offsets.back() + d.fields.back().width != d.recLen) return false;
  for (size_t i = 0; i < d.fields.size(); ++i) {
    const int f = src.findField(d.fields[i].name);
    if (f < 0) return false;
    const Field& a = d.fields[i];
    const Field& b = s.fields[static_cast<size_t>(f)];
    if (a.type != b.type || a.width != b.width || a.decimals != b.decimals || a.type == FieldType::Memo ||
        s.offsets[static_cast<size_t>(f)] != d.offsets[i])
      return false;
  }
  if (!writableAlone(d)) return false;
  // Keys inserted row by row take the normal road.
  if (d.cdx && !d.cdx->tags().empty() && !d.deferKeys && d.count != 0) return false;
  if (s.share.multi || s.tag >= 0 || s.filter || s.pendingIndex) return false;
  return !sameFile(d.dbf, s.dbf);
}

long appendRowsAsTheyLie(Table& dst, Table& src, const std::function<bool(const Table&)>& test, long last) {
  Table::Impl& d = Table::Impl::of(dst);
  Table::Impl& s = Table::Impl::of(src);
  s.commit();  // as a walk from the top does
  d.commit();
  keepHandOutOfBuffer(d);
  const size_t len = d.recLen;
  const long per = std::max<long>(1, static_cast<long>(kAppendBytes / len));
  const long end = std::min(last, s.count);
  bool ready = false, seen = false;
  // What an append asks before its first row.
  auto prepare = [&] {
    if (d.cdx)
      for (const auto& t : d.cdx->tags()) d.checkTag(t);
    if (d.count == 0 && !d.deferKeys && d.cdx && !d.cdx->tags().empty()) d.deferIndex();
    blankEdit(d);
    ready = true;
  };
  long n = 0;
  size_t counted = d.appendBuf.size();  // bytes of the buffer that are rows of the table
  try {
    for (long r = 1; r <= end;) {
      const long want = std::min(per, end - r + 1);
      d.appendBuf.resize(counted + static_cast<size_t>(want) * len);
      char* block = d.appendBuf.data() + counted;
      const long rows = standingRows(s, r, want, block);
      for (long i = 0; i < rows; ++i, ++r) {
        char* row = block + static_cast<size_t>(i) * len;
        if (s.hideDeleted && row[0] == '*') continue;
        seen = true;
        if (test) {
          s.recno = r;
          s.cur = row;
          s.eof = s.bof = false;
          if (!test(src)) continue;
        }
        if (!ready) prepare();
        char* to = d.appendBuf.data() + counted;
        if (to != row) std::memmove(to, row, len);
        to[0] = to[0] == '*' ? '*' : ' ';
        if (counted == 0) d.appendFirst = d.count + 1;
        counted += len;
        ++d.count;
        ++n;
        d.headerDirty = true;
      }
      s.cur = s.blank.data();
      d.appendBuf.resize(counted);
      if (rows < want) fail(err::kTableDamaged, "Fisier deteriorat", fileName(s.path), "citire");
      if (d.appendBuf.size() >= kAppendBytes) {
        flushStarted(d);
        counted = 0;
      }
    }
  } catch (...) {
    d.appendBuf.resize(counted);
    s.setEof();
    if (ready) d.setEof();
    throw;
  }
  s.setEof();
  s.bof = !seen;
  if (n > 0) {
    flushStarted(d);
    d.recno = d.count;
    d.cur = d.fetch(d.count);
    d.eof = d.bof = false;
  }
  return n;
}

void readRows(Table& src, long first, long n, char* out) {
  Table::Impl& s = Table::Impl::of(src);
  s.commit();
  if (n <= 0) return;
  if (first < 1 || first + n - 1 > s.count || standingRows(s, first, n, out) < n)
    fail(err::kTableDamaged, "Fisier deteriorat", fileName(s.path), "citire");
}

bool takesRowImages(Table& dst) {
  const Table::Impl& d = Table::Impl::of(dst);
  if (!writableAlone(d) || !d.memoEdits.empty()) return false;
  return !(d.cdx && !d.cdx->tags().empty() && !d.deferKeys);
}

RowImages::RowImages(Table& dst, TagKeys* keys) : dst_(&dst), keys_(keys) {
  Table::Impl& d = Table::Impl::of(dst);
  d.commit();
  keepHandOutOfBuffer(d);
  blankEdit(d);
  d.appendBuf.reserve(kAppendBytes + d.recLen + 1);  // rows given stay where they are
}

RowImages::~RowImages() {
  if (done_) return;
  try {
    finish();
  } catch (...) {
  }
}

// The rows held go to the keys' threads whole, not copied: the flush hands the written rows
// over, and the table's buffer is the room the keys give back.
void RowImages::flush() {
  Table::Impl& d = Table::Impl::of(*dst_);
  if (!keys_ || d.appendBuf.empty()) return flushStarted(d);
  const long first = d.appendFirst, n = static_cast<long>(d.appendBuf.size() / d.recLen);
  std::vector<char> rows;
  flushStarted(d, &rows);
  keys_->take(rows, first, n);
  rows.clear();
  d.appendBuf.swap(rows);
}

char* RowImages::add() {
  Table::Impl& d = Table::Impl::of(*dst_);
  if (d.appendBuf.size() + d.recLen > kAppendBytes) flush();
  if (d.appendBuf.empty()) d.appendFirst = d.count + 1;
  d.appendBuf.insert(d.appendBuf.end(), d.blank.begin(), d.blank.end());
  ++d.count;
  ++rows_;
  d.headerDirty = true;
  return d.appendBuf.data() + d.appendBuf.size() - d.recLen;
}

void RowImages::add(std::vector<char>& rows) {
  Table::Impl& d = Table::Impl::of(*dst_);
  const long n = static_cast<long>(rows.size() / d.recLen);
  if (n <= 0) return;
  flush();  // the rows of add() first, in their order
  d.appendBuf.swap(rows);
  rows.clear();
  d.appendFirst = d.count + 1;
  d.count += n;
  rows_ += n;
  d.headerDirty = true;
  flush();
}

void RowImages::finish() {
  done_ = true;
  Table::Impl& d = Table::Impl::of(*dst_);
  flush();
  if (rows_ == 0) return d.setEof();
  d.recno = d.count;
  d.cur = d.fetch(d.count);
  d.eof = d.bof = false;
}

}  // namespace kempa::table
