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

namespace {

constexpr size_t kBlockBytes = 128 * 1024;        // read-ahead of a sequential walk
constexpr size_t kAppendBytes = 1024 * 1024;      // appended rows held before one write
constexpr uint8_t kLdid1250 = 0xC8;               // code page mark of Windows-1250
constexpr int kIndexMarkByte = 14;                 // header byte set while index writes are pending
constexpr int kCounterBytes = 16;                  // header bytes 16-19: change counter of shared work

std::string lower(std::string s) { return lowerAscii(std::move(s)); }

std::string fileName(const fs::path& p) { return p.filename().string(); }

[[noreturn]] void fail(int number, const std::string& what, const std::string& part,
                       const char* op) {
  throw Error(number, what + " " + quote(part), op);
}

bool knownVersion(uint8_t v) {
  switch (v) {
    case 0x03: case 0x30: case 0x31: case 0x32: case 0x83: case 0x8B: case 0xF5: case 0x04:
      return true;
    default: return false;
  }
}

bool memoVersion(uint8_t v) { return v == 0x83 || v == 0x8B || v == 0xF5; }
bool visualFox(uint8_t v) { return v == 0x30 || v == 0x31 || v == 0x32; }

int codePageOf(uint8_t ldid) {
  switch (ldid) {
    case 0xC8: return 1250;
    case 0xC9: return 1251;
    case 0x03: return 1252;
    case 0x64: return 852;
    case 0x01: return 437;
    case 0x02: return 850;
    case 0x57: return 1252;
    default: return 0;
  }
}

fs::path withExtension(const fs::path& file) {
  fs::path p = file;
  if (!p.has_extension()) p += ".dbf";
  return p;
}

// The file `file` as found without regard to case (or as given, lower-cased, when absent).
fs::path locate(const fs::path& file) {
  fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::string name = fileName(file);
  if (auto f = findNoCase(dir, name)) return file.has_parent_path() ? *f : fs::path(f->filename());
  return file.has_parent_path() ? dir / lower(name) : fs::path(lower(name));
}

fs::path sibling(const fs::path& dbf, const char* ext) {
  fs::path p = dbf;
  p.replace_extension(ext);
  return locate(p);
}

}  // namespace


Table::Impl::~Impl() = default;

// ---- header ---------------------------------------------------------------------------------

std::vector<char> Table::Impl::headerBytes(uint8_t version, std::span<const Field> fields,
                                           uint8_t flags, uint8_t ldid, long count) {
  size_t hl = 32 + 32 * fields.size() + 1;
  std::vector<char> h(hl, 0);
  h[0] = static_cast<char>(version);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  h[1] = static_cast<char>(tm.tm_year);
  h[2] = static_cast<char>(tm.tm_mon + 1);
  h[3] = static_cast<char>(tm.tm_mday);
  putLe32(h.data() + 4, static_cast<uint32_t>(count));
  putLe16(h.data() + 8, static_cast<uint16_t>(hl));
  int rl = 1;
  for (const auto& f : fields) rl += f.width;
  putLe16(h.data() + 10, static_cast<uint16_t>(rl));
  h[28] = static_cast<char>(flags);
  h[29] = static_cast<char>(ldid);
  int off = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    char* d = h.data() + 32 + 32 * i;
    std::string n = upperAscii(fields[i].name);
    std::memcpy(d, n.data(), std::min<size_t>(n.size(), 10));
    d[11] = static_cast<char>(fields[i].type);
    putLe32(d + 12, static_cast<uint32_t>(off));
    d[16] = static_cast<char>(fields[i].width);
    d[17] = static_cast<char>(fields[i].decimals);
    off += fields[i].width;
  }
  h[hl - 1] = 0x0D;
  return h;
}

void Table::Impl::readHeader() {
  std::string name = fileName(path);
  unsigned char h[32];
  uint64_t size = dbf.size();
  if (dbf.readAt(h, 32, 0) != 32) fail(err::kTableDamaged, "Fisier deteriorat", name, "deschidere");
  version = h[0];
  if (!knownVersion(version)) fail(err::kTableVariant, "Tip de fisier necunoscut", name, "deschidere");
  count = static_cast<long>(getLe32(h + 4));
  headerLen = getLe16(h + 8);
  recLen = getLe16(h + 10);
  flags = h[28];
  ldid = h[29];
  if (headerLen < 33 || headerLen > size || recLen < 1)
    fail(err::kTableDamaged, "Fisier deteriorat", name, "deschidere");
  std::vector<unsigned char> d(headerLen - 32);
  dbf.readExact(d.data(), d.size(), 32, err::kTableDamaged);
  fields.clear();
  offsets.clear();
  shapes.clear();
  int off = 1;
  for (size_t p = 0; p + 32 <= d.size() && d[p] != 0x0D; p += 32) {
    const unsigned char* fd = d.data() + p;
    char type = static_cast<char>(fd[11]);
    int width = fd[16], dec = fd[17];
    std::string fname(reinterpret_cast<const char*>(fd), strnlen(reinterpret_cast<const char*>(fd), 11));
    if (type == '0') {  // the hidden null-flags field of later variants
      off += width;
      continue;
    }
    Field f;
    f.name = lower(fname);
    f.width = width;
    f.decimals = dec;
    switch (type) {
      case 'C': case 'V': f.type = FieldType::Character; f.decimals = 0; break;
      case 'N': f.type = FieldType::Numeric; break;
      case 'F': f.type = FieldType::Float; break;
      case 'M': case 'G': case 'P': f.type = FieldType::Memo; f.decimals = 0; break;
      case 'L': f.type = FieldType::Logical; break;
      case 'D': f.type = FieldType::Date; break;
      case 'I': f.type = FieldType::Integer; break;
      case 'B': f.type = visualFox(version) ? FieldType::Double : FieldType::Numeric; break;
      case 'O': f.type = FieldType::Double; break;
      case 'Y': f.type = FieldType::Currency; break;
      case 'T': case '@': f.type = FieldType::DateTime; break;
      case 'Q': case 'W': f.type = FieldType::Character; break;
      default: fail(err::kTableVariant, "Tip de fisier necunoscut", name, "deschidere");
    }
    if (width <= 0 || f.name.empty()) fail(err::kTableDamaged, "Fisier deteriorat", name, "deschidere");
    fields.push_back(f);
    offsets.push_back(off);
    shapes.emplace_back(f.width, f.decimals);
    off += width;
  }
  if (off != recLen) fail(err::kTableDamaged, "Fisier deteriorat", name, "deschidere");
  byName.clear();
  for (size_t i = 0; i < fields.size(); ++i) byName.emplace(fields[i].name, static_cast<int>(i));
  blank.assign(recLen, ' ');
  for (size_t i = 0; i < fields.size(); ++i) {
    FieldType t = fields[i].type;
    bool binary = t == FieldType::Integer || t == FieldType::Double || t == FieldType::Currency ||
                  t == FieldType::DateTime || (t == FieldType::Memo && fields[i].width == 4);
    if (binary) std::memset(blank.data() + offsets[i], 0, fields[i].width);
  }
  // The records beyond the header's count that a killed writer may have left are not rows.
  uint64_t room = size > headerLen ? (size - headerLen) / recLen : 0;
  if (static_cast<uint64_t>(count) > room) count = static_cast<long>(room);
  indexMarked = false;
}

void Table::Impl::writeHeader() {
  unsigned char h[8];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  h[0] = version;
  h[1] = static_cast<unsigned char>(tm.tm_year);
  h[2] = static_cast<unsigned char>(tm.tm_mon + 1);
  h[3] = static_cast<unsigned char>(tm.tm_mday);
  putLe32(h + 4, static_cast<uint32_t>(onDisk()));
  dbf.writeAt(h, 8, 0);
  headerDirty = false;
}

void Table::Impl::markIndex() {
  if (indexMarked) return;
  char one = 1;
  dbf.writeAt(&one, 1, kIndexMarkByte);
  indexMarked = true;
}

void Table::Impl::clearIndexMark() {
  if (!indexMarked) return;
  char zero = 0;
  dbf.writeAt(&zero, 1, kIndexMarkByte);
  indexMarked = false;
}

// ---- rows -----------------------------------------------------------------------------------

const char* Table::Impl::fetch(long r) {
  if (!appendBuf.empty() && r >= appendFirst)
    return appendBuf.data() + static_cast<size_t>(r - appendFirst) * recLen;
  if (r >= blockFirst && r < blockFirst + blockCount)
    return block.data() + static_cast<size_t>(r - blockFirst) * recLen;
  long disk = onDisk();
  long per = std::max<long>(1, static_cast<long>(kBlockBytes / recLen));
  long first = r, n = 1;
  if (r == lastRead + 1) {
    n = std::min(per, disk - r + 1);
  } else if (r == lastRead - 1) {
    first = std::max(1L, r - per + 1);
    n = r - first + 1;
  }
  block.resize(static_cast<size_t>(n) * recLen);
  size_t got = dbf.readAt(block.data(), block.size(), headerLen + static_cast<uint64_t>(first - 1) * recLen);
  if (got < static_cast<size_t>(r - first + 1) * recLen)
    fail(err::kTableDamaged, "Fisier deteriorat", fileName(path), "citire");
  blockFirst = first;
  blockCount = static_cast<long>(got / recLen);
  lastRead = r;
  return block.data() + static_cast<size_t>(r - first) * recLen;
}

void Table::Impl::flushAppends() {
  if (appendBuf.empty()) return;
  appendBuf.push_back(0x1A);
  dbf.writeAt(appendBuf.data(), appendBuf.size(), headerLen + static_cast<uint64_t>(appendFirst - 1) * recLen);
  appendBuf.clear();
  headerDirty = true;
}

uint32_t Table::Impl::memoBlock(const char* rec, int f) const {
  const char* p = rec + offsets[f];
  int w = fields[f].width;
  if (w == 4) return getLe32(p);
  uint32_t v = 0;
  for (int i = 0; i < w; ++i)
    if (p[i] >= '0' && p[i] <= '9') v = v * 10 + static_cast<uint32_t>(p[i] - '0');
  return v;
}

void Table::Impl::setMemoBlock(char* rec, int f, uint32_t b) {
  char* p = rec + offsets[f];
  int w = fields[f].width;
  if (w == 4) {
    putLe32(p, b);
    return;
  }
  std::memset(p, ' ', w);
  if (b == 0) return;
  std::string s = std::to_string(b);
  std::memcpy(p + w - s.size(), s.data(), s.size());
}

void Table::Impl::requireWritable() const {
  if (opt.readOnly)
    fail(err::kReadOnly, "Tabela deschisa numai pentru citire", fileName(path), "scriere");
}

void Table::Impl::requireExclusive(const char* what) const {
  requireWritable();
  if (opt.access != Access::Exclusive)
    fail(err::kExclusiveNeeded, "Tabela nu este deschisa exclusiv", fileName(path), what);
}

void Table::Impl::requireTagWork(const char* what) const {
  requireWritable();
  if (opt.access != Access::Exclusive && !share.table)
    fail(err::kExclusiveNeeded, "Tabela nu este deschisa exclusiv", fileName(path), what);
}

void Table::Impl::checkTag(const IndexFile::Tag& t) const {
  if (staleIndex) fail(err::kIndexStale, "Index nepotrivit cu datele", fileName(cdxPath), "index");
  if (t.key.empty()) throw Error(t.compileError ? t.compileError : err::kExprSyntax, t.compileMessage, "index");
  // Unique and descending tags of other tools are kept in the file but not served: their order
  // and their rule for equal keys are not this engine's.
  if (t.descending || (t.options & 0x01))
    fail(err::kTagKind, "Cheie de index nesuportata", lowerAscii(t.def.name), "index");
}

void Table::Impl::beginEdit() {
  requireWritable();
  if (eof || recno < 1 || recno > count)
    fail(err::kNoRecord, "Inregistrare inexistenta", std::to_string(recno), "scriere");
  if (dirty) return;
  edit.assign(cur, cur + recLen);
  orig = edit;
  cur = edit.data();
  dirty = true;
  touched.assign(fields.size() + 1, 0);
}

void Table::Impl::commit() {
  if (!dirty) return;
  if (!share.multi) return writeRow();
  Section w(*this, true);
  auto discard = [&] {
    dirty = false;
    memoEdits.clear();
    cur = fetch(recno);
  };
  if (!share.table && !share.rows.count(recno) &&
      lock::busy(dbf.fd(), lock::Kind::Write, lock::kRowBase + recno)) {
    discard();
    fail(err::kRowLocked, "Inregistrare blocata de alta statie", std::to_string(recno), "scriere");
  }
  if (staleIndex && cdx) {
    discard();
    fail(err::kIndexStale, "Index nepotrivit cu datele", fileName(cdxPath), "scriere");
  }
  // The fields edited here go onto the row as it stands now, so that another process's changes
  // to its other fields are kept.
  const char* now = fetch(recno);
  orig.assign(now, now + recLen);
  std::vector<char> merged = orig;
  for (size_t f = 0; f < fields.size(); ++f)
    if (f < touched.size() && touched[f])
      std::memcpy(merged.data() + offsets[f], edit.data() + offsets[f], fields[f].width);
  if (!touched.empty() && touched.back()) merged[0] = edit[0];
  edit = std::move(merged);
  writeRow();
  publish();
}

void Table::Impl::writeRow() {
  // Keys first: an expression that fails leaves nothing written.
  struct Change {
    IndexFile::Tag* tag;
    std::string oldKey, newKey;
    bool oldIn, newIn;
  };
  std::vector<Change> changes;
  std::vector<char> next = edit;
  std::vector<std::pair<int, uint32_t>> memoBlocks;
  if (cdx) {
    for (auto& t : cdx->tags()) {
      checkTag(t);
      Change c{&t, {}, {}, false, false};
      c.newIn = IndexFile::included(t, next.data());
      if (c.newIn) IndexFile::makeKey(t, next.data(), c.newKey);
      if (!isNew) {
        c.oldIn = IndexFile::included(t, orig.data());
        if (c.oldIn) IndexFile::makeKey(t, orig.data(), c.oldKey);
      }
      if (c.oldIn != c.newIn || c.oldKey != c.newKey) changes.push_back(std::move(c));
    }
  }
  for (auto& [f, text] : memoEdits) {
    uint32_t old = isNew ? 0 : memoBlock(orig.data(), f);
    uint32_t b = memo->write(text, old);
    setMemoBlock(next.data(), f, b);
  }
  if (!memoEdits.empty()) std::memcpy(edit.data(), next.data(), recLen);
  if (!changes.empty()) {
    markIndex();
    for (auto& c : changes) {
      if (c.oldIn) cdx->remove(*c.tag, c.oldKey.data(), static_cast<uint32_t>(recno));
      if (c.newIn) cdx->insert(*c.tag, c.newKey.data(), static_cast<uint32_t>(recno));
    }
  }
  if (isNew) {
    if (appendBuf.empty()) appendFirst = recno;
    appendBuf.insert(appendBuf.end(), edit.begin(), edit.end());
    headerDirty = true;
  } else if (!appendBuf.empty() && recno >= appendFirst) {
    std::memcpy(appendBuf.data() + static_cast<size_t>(recno - appendFirst) * recLen, edit.data(), recLen);
  } else {
    dbf.writeAt(edit.data(), recLen, headerLen + static_cast<uint64_t>(recno - 1) * recLen);
    if (recno >= blockFirst && recno < blockFirst + blockCount)
      std::memcpy(block.data() + static_cast<size_t>(recno - blockFirst) * recLen, edit.data(), recLen);
  }
  dirty = false;
  isNew = false;
  memoEdits.clear();
  cur = fetch(recno);
  if (appendBuf.size() >= kAppendBytes) {
    flushAppends();
    cur = fetch(recno);
  }
  if (cdx) cdx->trim();
}

void Table::Impl::flushAll() {
  commit();
  if (share.multi) return;  // every write of shared work is published as it ends
  flushAppends();
  if (cdx) cdx->flush();
  if (headerDirty) writeHeader();
  clearIndexMark();
  if (recno >= 1 && recno <= count && !eof) cur = fetch(recno);
}


// ---- shared work ----------------------------------------------------------------------------

void Table::Impl::enter(bool write) {
  if (!share.multi) return;
  if (share.depth++ > 0) return;  // the outer section covers this one
  // A read in record order touches no index: the header is enough to see the others' writes.
  share.locked = write || tag >= 0;
  if (share.locked) {
    int fd = dbf.fd();
    lock::take(fd, lock::Kind::Write, lock::kTurnByte, 1, true);
    lock::take(fd, write ? lock::Kind::Write : lock::Kind::Read, lock::kWriteByte, 1, true);
    lock::release(fd, lock::kTurnByte);
  }
  share.writing = write;
  try {
    revalidate(write);
  } catch (...) {
    share.depth = 0;
    if (share.locked) lock::release(dbf.fd(), lock::kWriteByte);
    throw;
  }
}

void Table::Impl::leave() {
  if (!share.multi) return;
  if (--share.depth > 0) return;
  share.depth = 0;
  if (share.locked) lock::release(dbf.fd(), lock::kWriteByte);
}

// What another process wrote since this open last looked is read again: the row count, the
// cached rows and index nodes, the memo file's end.
void Table::Impl::revalidate(bool write) {
  unsigned char h[32];
  if (dbf.readAt(h, 32, 0) != 32) fail(err::kTableDamaged, "Fisier deteriorat", fileName(path), "citire");
  (void)write;
  revalidateFrom(h);
}

void Table::Impl::revalidateFrom(const unsigned char* h) {
  uint32_t counter = getLe32(h + kCounterBytes);
  long hc = static_cast<long>(getLe32(h + 4));
  std::memcpy(share.header, h, 32);
  if (counter != share.counter || hc != count || share.reload) {
    share.reload = false;
    share.counter = counter;
    uint64_t size = dbf.size();
    long room = static_cast<long>(size > headerLen ? (size - headerLen) / recLen : 0);
    count = std::min(hc, room);
    block.clear();
    blockFirst = blockCount = 0;
    lastRead = 0;
    if (cdx) {
      struct stat st;
      if (::stat(cdxPath.c_str(), &st) == 0 && st.st_ino != cdx->inode()) {
        // Re-indexed by another process: its new file took the old one's name.
        std::string order = tag >= 0 ? cdx->tags()[tag].def.name : std::string();
        cdx = IndexFile::open(cdxPath, !opt.readOnly, fields, cacheSize());
        tag = order.empty() ? -1 : cdx->findTag(order);
        staleIndex = false;
      } else {
        cdx->reload();
      }
    }
    cursor = {};
    // Another process may have added index nodes and memo blocks.
    if (cdx) cdx->refreshEnd();
    if (memo) memo->refresh();
  }
  // Under the lock no writer can be at work: a set mark is one that died mid-way.
  if (share.locked && h[kIndexMarkByte] == 1 && cdx && !indexMarked) staleIndex = true;
}

bool Table::Impl::beginOptimistic() {
  unsigned char h[32];
  if (dbf.readAt(h, 32, 0) != 32 || h[kIndexMarkByte] == 1) return false;  // a writer at work
  share.depth = 1;
  share.locked = false;
  share.writing = false;
  revalidateFrom(h);
  return true;
}

bool Table::Impl::endOptimistic() {
  share.depth = 0;
  unsigned char h[32];
  return dbf.readAt(h, 32, 0) == 32 && h[kIndexMarkByte] == 0 &&
         getLe32(h + kCounterBytes) == share.counter && static_cast<long>(getLe32(h + 4)) == count;
}

template <class F>
auto Table::Impl::reading(F&& op) -> decltype(op()) {
  if (!share.multi || share.depth > 0 || tag < 0) {
    Section s(*this, false);
    return op();
  }
  // The current row is kept aside, since a retry forgets the cached blocks it may point into.
  const long savedRecno = recno;
  const bool savedEof = eof, savedBof = bof, savedFound = found;
  const IndexFile::Cursor savedCursor = cursor;
  std::vector<char> row(cur, cur + recLen);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!beginOptimistic()) break;
    try {
      if constexpr (std::is_void_v<decltype(op())>) {
        op();
        if (endOptimistic()) return;
      } else {
        auto result = op();
        if (endOptimistic()) return result;
      }
    } catch (const Error&) {
      if (endOptimistic()) throw;  // the files did not change: a failure of its own
      // it may have read a half-written page: tried again
    }
    share.reload = true;
    recno = savedRecno;
    eof = savedEof;
    bof = savedBof;
    found = savedFound;
    cursor = savedCursor;
    edit = row;
    cur = eof ? blank.data() : edit.data();
  }
  Section s(*this, false);
  return op();
}

// Ends a write of shared work: index pages, then the header with the next change number.
void Table::Impl::publish() {
  flushAppends();
  if (cdx) cdx->flush();
  ++share.counter;
  unsigned char h[20];
  std::memcpy(h, share.header, 20);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  h[1] = static_cast<unsigned char>(tm.tm_year);
  h[2] = static_cast<unsigned char>(tm.tm_mon + 1);
  h[3] = static_cast<unsigned char>(tm.tm_mday);
  putLe32(h + 4, static_cast<uint32_t>(count));
  h[kIndexMarkByte] = 0;
  putLe32(h + kCounterBytes, share.counter);
  dbf.writeAt(h, 20, 0);
  std::memcpy(share.header, h, 20);
  indexMarked = false;
  headerDirty = false;
}

// A blank row written at once with its keys, so that no other process takes its number.
void Table::Impl::appendShared(bool lockIt, const Retry& retry, bool* locked) {
  Section w(*this, true);
  if (staleIndex && cdx) fail(err::kIndexStale, "Index nepotrivit cu datele", fileName(cdxPath), "adaugare");
  long r = count + 1;
  if (lockIt) {
    *locked = lock::take(dbf.fd(), lock::Kind::Read, lock::kTableByte, 1, retry) &&
              lock::take(dbf.fd(), lock::Kind::Write, lock::kRowBase + r, 1, retry);
    if (!*locked) {
      if (share.rows.empty() && !share.table) lock::release(dbf.fd(), lock::kTableByte);
      return;
    }
    share.tableRead = true;
    share.rows.insert(r);
  }
  std::vector<std::pair<IndexFile::Tag*, std::string>> keys;
  if (cdx) {
    for (auto& t : cdx->tags()) {
      checkTag(t);
      if (!IndexFile::included(t, blank.data())) continue;
      std::string k;
      IndexFile::makeKey(t, blank.data(), k);
      keys.emplace_back(&t, std::move(k));
    }
  }
  std::vector<char> rec = blank;
  rec.push_back(0x1A);
  dbf.writeAt(rec.data(), rec.size(), headerLen + static_cast<uint64_t>(r - 1) * recLen);
  if (!keys.empty()) {
    markIndex();
    for (auto& [t, k] : keys) cdx->insert(*t, k.data(), static_cast<uint32_t>(r));
  }
  count = r;
  publish();
  recno = r;
  cur = fetch(r);
  eof = bof = false;
  cursor = {};
}

// ---- moves ----------------------------------------------------------------------------------

bool Table::Impl::visible() {
  if (hideDeleted && cur[0] == '*') return false;
  return !filter || filter(*self);
}

void Table::Impl::moveTo(long r) {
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
  bool in = IndexFile::included(t, cur);
  if (in) IndexFile::makeKey(t, cur, key);
  else key.assign(t.keyLen, t.fill());
  if (!cdx->lowerBound(t, key.data(), t.keyLen, static_cast<uint32_t>(recno), cursor)) {
    cursor = {};
    return false;
  }
  return in && cdx->entryRec(t, cursor) == static_cast<uint32_t>(recno);
}

void Table::Impl::top(bool fromEnd) {
  commit();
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

// ---- index files ----------------------------------------------------------------------------

void Table::Impl::openIndex() {
  cdx.reset();
  cursor = {};
  fs::path p = sibling(path, ".cdx");
  cdxPath = p;
  if (!fs::exists(p)) {
    if ((flags & 0x01) && !opt.withoutIndex)
      fail(err::kIndexMissing, "Fisier index inexistent", fileName(p), "deschidere");
    return;
  }
  if (opt.withoutIndex) return;
  cdx = IndexFile::open(p, !opt.readOnly, fields, cacheSize());
}

namespace {

// Keys of one tag over every row, sorted by key and record number.
struct SortedKeys {
  int keyLen = 0;
  std::vector<char> keys;
  std::vector<uint32_t> recs;
  std::vector<uint32_t> order;
  size_t pos = 0;
};

}  // namespace

std::vector<IndexFile::BuildTag> Table::Impl::buildTags(const std::vector<TagSpec>& specs) {
  std::vector<IndexFile::BuildTag> out;
  for (const TagSpec& s : specs) {
    IndexFile::Tag t;
    t.def = s;
    t.key = Expr::compile(s.key, fields);
    if (!s.forExpr.empty()) {
      t.cond = Expr::compile(s.forExpr, fields);
      if (t.cond.kind() != Value::Kind::Logical)
        fail(err::kExprType, "Tipuri nepotrivite in expresie", s.forExpr, "index");
    }
    t.kind = t.key.kind();
    switch (t.kind) {
      case Value::Kind::Character: t.keyLen = t.key.width(); break;
      case Value::Kind::Logical: t.keyLen = 1; break;
      default: t.keyLen = 8; break;
    }
    if (t.keyLen <= 0 || t.keyLen > IndexFile::kMaxKey)
      fail(err::kKeyTooLong, "Cheie de index prea lunga", s.name, "index");
    auto sorted = std::make_shared<SortedKeys>();
    bool filled = false;
    IndexFile::BuildTag bt;
    bt.def = s;
    bt.keyLen = t.keyLen;
    bt.kind = t.kind;
    // Filled on the first pull, so that only one tag's keys are held at a time.
    bt.next = [this, t, sorted, filled](const char*& key, uint32_t& rec) mutable {
      if (!filled) {
        filled = true;
        SortedKeys& sk = *sorted;
        sk.keyLen = t.keyLen;
        sk.keys.reserve(static_cast<size_t>(count) * t.keyLen);
        std::string k;
        long per = std::max<long>(1, static_cast<long>(kBlockBytes / recLen));
        std::vector<char> buf;
        for (long r = 1; r <= count; r += per) {
          long n = std::min(per, count - r + 1);
          buf.resize(static_cast<size_t>(n) * recLen);
          dbf.readExact(buf.data(), buf.size(), headerLen + static_cast<uint64_t>(r - 1) * recLen,
                        err::kTableDamaged);
          for (long i = 0; i < n; ++i) {
            const char* rp = buf.data() + static_cast<size_t>(i) * recLen;
            if (!IndexFile::included(t, rp)) continue;
            IndexFile::makeKey(t, rp, k);
            sk.keys.insert(sk.keys.end(), k.begin(), k.end());
            sk.recs.push_back(static_cast<uint32_t>(r + i));
          }
        }
        size_t cnt = sk.recs.size();
        struct Item {
          uint64_t prefix;
          uint32_t idx;
        };
        std::vector<Item> items(cnt);
        int kl = sk.keyLen;
        for (size_t i = 0; i < cnt; ++i) {
          const unsigned char* kp = reinterpret_cast<const unsigned char*>(sk.keys.data() + i * kl);
          uint64_t p = 0;
          for (int b = 0; b < 8; ++b) p = (p << 8) | (b < kl ? kp[b] : 0);
          items[i] = {p, static_cast<uint32_t>(i)};
        }
        const char* base = sk.keys.data();
        std::sort(items.begin(), items.end(), [base, kl](const Item& a, const Item& b) {
          if (a.prefix != b.prefix) return a.prefix < b.prefix;
          if (kl > 8) {
            int c = std::memcmp(base + static_cast<size_t>(a.idx) * kl + 8, base + static_cast<size_t>(b.idx) * kl + 8, kl - 8);
            if (c != 0) return c < 0;
          }
          return a.idx < b.idx;
        });
        sk.order.resize(cnt);
        for (size_t i = 0; i < cnt; ++i) sk.order[i] = items[i].idx;
      }
      SortedKeys& sk = *sorted;
      if (sk.pos >= sk.order.size()) {
        sk = SortedKeys{};  // give the memory back before the next tag is filled
        sk.pos = SIZE_MAX;
        return false;
      }
      uint32_t i = sk.order[sk.pos++];
      key = sk.keys.data() + static_cast<size_t>(i) * sk.keyLen;
      rec = sk.recs[i];
      return true;
    };
    out.push_back(std::move(bt));
  }
  return out;
}

// Writes the index anew with `specs` built from the data; `orderAfter` is the tag to order by
// afterwards (-1 record order).
void Table::Impl::rebuild(std::vector<TagSpec> specs, int orderAfter) {
  flushAll();
  if (cdx)
    for (const auto& t : cdx->tags())
      if (t.descending || (t.options & 0x01))
        for (const auto& s : specs)
          if (equalNoCase(s.name, t.def.name))
            fail(err::kTagKind, "Cheie de index nesuportata", lowerAscii(t.def.name), "index");
  std::vector<IndexFile::BuildTag> bts = buildTags(specs);
  if (cdxPath.empty()) cdxPath = sibling(path, ".cdx");
  if (specs.empty() && !cdx) return;
  markIndex();
  cdx.reset();
  IndexFile::build(cdxPath, bts);
  if (!(flags & 0x01)) {
    flags |= 0x01;
    char b = static_cast<char>(flags);
    dbf.writeAt(&b, 1, 28);
  }
  cdx = IndexFile::open(cdxPath, true, fields, cacheSize());
  staleIndex = false;
  clearIndexMark();
  tag = orderAfter;
  cursor = {};
}

void Table::Impl::repairAfterCrash() {
  // Rows that reached the file count; the index is rebuilt from them.
  uint64_t size = dbf.size();
  long room = static_cast<long>(size > headerLen ? (size - headerLen) / recLen : 0);
  if (room > count) {
    count = room;
    headerDirty = true;
  }
  char eofMark = 0x1A;
  dbf.writeAt(&eofMark, 1, headerLen + static_cast<uint64_t>(count) * recLen);
  std::vector<TagSpec> specs;
  if (cdx)
    for (auto& t : cdx->tags()) specs.push_back(t.def);
  indexMarked = true;
  if (cdx) {
    rebuild(specs, -1);
  } else {
    clearIndexMark();
  }
  if (headerDirty) writeHeader();
}

// ---- Table: create, open, close -------------------------------------------------------------

Table::Table() = default;
Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->self = this; }
Table::Table(Table&& o) noexcept : impl_(std::move(o.impl_)) {
  if (impl_) impl_->self = this;
}
Table& Table::operator=(Table&& o) noexcept {
  if (this != &o) {
    try {
      close();
    } catch (...) {
    }
    impl_ = std::move(o.impl_);
    if (impl_) impl_->self = this;
  }
  return *this;
}
Table::~Table() {
  try {
    close();
  } catch (...) {
  }
}

namespace {
void checkFields(std::span<const Field> fields) {
  if (fields.empty() || fields.size() > 255) fail(err::kStructure, "Structura gresita", "", "creare");
  std::vector<std::string> seen;
  int rl = 1;
  for (const auto& f : fields) {
    std::string n = lower(f.name);
    bool ok = !n.empty() && n.size() <= 10 && ((n[0] >= 'a' && n[0] <= 'z') || n[0] == '_');
    for (char c : n) ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (std::find(seen.begin(), seen.end(), n) != seen.end()) ok = false;
    switch (f.type) {
      case FieldType::Character: ok = ok && f.width >= 1 && f.width <= 254 && f.decimals == 0; break;
      case FieldType::Numeric:
      case FieldType::Float:
        ok = ok && f.width >= 1 && f.width <= 20 && f.decimals >= 0 &&
             (f.decimals == 0 || f.decimals <= f.width - 2);
        break;
      case FieldType::Memo: ok = ok && f.width == 10; break;
      case FieldType::Logical: ok = ok && f.width == 1; break;
      case FieldType::Date: ok = ok && f.width == 8; break;
      default: ok = false;
    }
    if (!ok) fail(err::kStructure, "Structura gresita", f.name, "creare");
    seen.push_back(n);
    rl += f.width;
  }
  if (rl > 65535) fail(err::kStructure, "Structura gresita", fields.back().name, "creare");
}
}  // namespace

Table Table::create(const fs::path& file, std::span<const Field> fields, std::span<const TagSpec> tags) {
  checkFields(fields);
  std::vector<Field> fs2(fields.begin(), fields.end());
  for (auto& f : fs2) f.name = lower(f.name);
  bool hasMemo = std::any_of(fs2.begin(), fs2.end(), [](const Field& f) { return f.type == FieldType::Memo; });
  fs::path p = locate(withExtension(file));
  uint8_t version = hasMemo ? 0xF5 : 0x03;
  // Tags are checked before anything is written.
  {
    auto probe = std::make_unique<Impl>();
    probe->fields = fs2;
    for (const auto& t : tags) {
      if (t.name.empty() || t.name.size() > 10) fail(err::kTagName, "Nume de cheie gresit", t.name, "creare");
      Expr k = Expr::compile(t.key, fs2);
      if (k.kind() == Value::Kind::Character && (k.width() <= 0 || k.width() > IndexFile::kMaxKey))
        fail(err::kKeyTooLong, "Cheie de index prea lunga", t.name, "creare");
      if (!t.forExpr.empty() && Expr::compile(t.forExpr, fs2).kind() != Value::Kind::Logical)
        fail(err::kExprType, "Tipuri nepotrivite in expresie", t.forExpr, "creare");
    }
  }
  std::vector<char> h = Impl::headerBytes(version, fs2, 0, kLdid1250, 0);
  h.push_back(0x1A);
  {
    File f = File::create(p);
    f.writeAt(h.data(), h.size(), 0);
  }
  fs::path cdx = sibling(p, ".cdx"), fpt = sibling(p, ".fpt");
  std::error_code ec;
  fs::remove(cdx, ec);
  if (hasMemo) MemoFile::create(fpt);
  OpenOptions o;
  o.access = Access::Exclusive;
  Table t = open(p, o);
  if (!tags.empty()) {
    t.impl_->rebuild(std::vector<TagSpec>(tags.begin(), tags.end()), -1);
  }
  return t;
}

Table Table::createFrom(const fs::path& file, const Table& model, bool withTags) {
  std::vector<TagSpec> tags;
  if (withTags) tags = model.tags();
  return create(file, model.fields(), tags);
}

Table Table::open(const fs::path& file, OpenOptions options) {
  fs::path want = withExtension(file);
  fs::path p = locate(want);
  if (!fs::exists(p)) fail(err::kTableMissing, "Fisier inexistent", lower(fileName(want)), "deschidere");
  auto impl = std::make_unique<Impl>();
  impl->opt = options;
  impl->hideDeleted = options.hideDeleted;
  impl->path = p;
  bool exclusive = options.access == Access::Exclusive;
  impl->dbf = File::open(p, !options.readOnly || exclusive, err::kTableMissing);
  {
    // Held by another workstation, or open there against this kind of open: refused.
    struct stat st;
    ::fstat(impl->dbf.fd(), &st);
    int fd = impl->dbf.fd();
    std::string name = lower(fileName(p));
    if (!lock::heldHere(st.st_dev, st.st_ino) && lock::busy(fd, lock::Kind::Read, lock::kHoldByte))
      fail(err::kHeld, "Tabela retinuta de alta statie", name, "deschidere");
    if (!lock::take(fd, exclusive ? lock::Kind::Write : lock::Kind::Read, lock::kOpenByte, 1, false))
      fail(err::kOpenRefused, "Fisier folosit de alta statie", name, "deschidere");
  }
  impl->share.multi = !exclusive;
  impl->readHeader();
  {
    unsigned char h[32];
    impl->dbf.readAt(h, 32, 0);
    impl->share.counter = getLe32(h + kCounterBytes);
    std::memcpy(impl->share.header, h, 32);
  }
  bool needMemo = memoVersion(impl->version) ||
                  std::any_of(impl->fields.begin(), impl->fields.end(),
                              [](const Field& f) { return f.type == FieldType::Memo; });
  if (needMemo) {
    bool dbt = impl->version == 0x83 || impl->version == 0x8B;
    fs::path mp = sibling(p, dbt ? ".dbt" : ".fpt");
    impl->memoPath = mp;
    if (!fs::exists(mp)) {
      bool anyMemo = std::any_of(impl->fields.begin(), impl->fields.end(),
                                 [](const Field& f) { return f.type == FieldType::Memo; });
      if (anyMemo) fail(err::kMemoMissing, "Fisier memo inexistent", fileName(mp), "deschidere");
    } else {
      impl->memo = MemoFile::open(mp, impl->version == 0x83 ? MemoFile::Kind::DbtIII
                                      : impl->version == 0x8B ? MemoFile::Kind::DbtIV
                                                             : MemoFile::Kind::Fpt,
                                  !options.readOnly);
    }
  }
  impl->openIndex();
  char mark = 0;
  impl->dbf.readAt(&mark, 1, kIndexMarkByte);
  if (mark == 1) {
    // A writer died with index work unfinished. Repaired here when no other process has the
    // table open; until then its tags refuse to serve.
    bool alone = exclusive;
    if (!alone && !options.readOnly &&
        lock::take(impl->dbf.fd(), lock::Kind::Write, lock::kOpenByte, 1, false)) {
      alone = true;
    }
    if (alone && !options.readOnly) {
      bool wasMulti = impl->share.multi;
      impl->share.multi = false;
      impl->repairAfterCrash();
      impl->share.multi = wasMulti;
      if (wasMulti) {
        unsigned char h[32];
        impl->dbf.readAt(h, 32, 0);
        ++impl->share.counter;
        putLe32(h + kCounterBytes, impl->share.counter);
        impl->dbf.writeAt(h + kCounterBytes, 4, kCounterBytes);
        std::memcpy(impl->share.header, h, 32);
      }
      if (!exclusive) lock::take(impl->dbf.fd(), lock::Kind::Read, lock::kOpenByte, 1, false);
    } else if (alone) {
      impl->staleIndex = impl->cdx != nullptr;  // alone but read-only: it cannot repair
    }
    // Otherwise a writer of another process may be at work: the first section under the lock
    // tells a dead writer's mark from a live one's.
  }
  Table t(std::move(impl));
  t.impl_->setEof();
  t.impl_->bof = false;
  if (t.impl_->count > 0) t.impl_->top(false);
  return t;
}

void Table::close() {
  if (!impl_) return;
  std::unique_ptr<Impl> impl = std::move(impl_);
  if (!impl->opt.readOnly) impl->flushAll();
}

bool Table::isOpen() const { return impl_ != nullptr; }

namespace {
Table::Impl& need(const std::unique_ptr<Table::Impl>& p) {
  if (!p) throw Error(err::kNotOpen, "Tabela nedeschisa " + quote(""), "tabela");
  return *p;
}
}  // namespace

void Table::flush() {
  Impl& m = need(impl_);
  if (!m.opt.readOnly) m.flushAll();
}
const fs::path& Table::path() const { return need(impl_).path; }
std::string Table::name() const { return lower(need(impl_).path.stem().string()); }
bool Table::exclusive() const { return need(impl_).opt.access == Access::Exclusive; }
int Table::version() const { return need(impl_).version; }
int Table::codePage() const {
  int cp = codePageOf(need(impl_).ldid);
  return cp;
}

// ---- structure ------------------------------------------------------------------------------

const std::vector<Field>& Table::fields() const { return need(impl_).fields; }
int Table::fieldCount() const { return static_cast<int>(need(impl_).fields.size()); }
int Table::findField(std::string_view name) const {
  const Impl& m = need(impl_);
  auto it = m.byName.find(lower(std::string(name)));
  return it == m.byName.end() ? -1 : it->second;
}
int Table::field(std::string_view name) const {
  int f = findField(name);
  if (f < 0) fail(err::kFieldUnknown, "Camp inexistent", lower(std::string(name)), "camp");
  return f;
}

// ---- position -------------------------------------------------------------------------------

long Table::recordCount() const {
  Impl& m = need(impl_);
  return m.reading([&] { return m.count; });
}
long Table::recno() const { return need(impl_).recno; }
bool Table::bof() const { return need(impl_).bof; }
bool Table::eof() const { return need(impl_).eof; }
void Table::goTop() { need(impl_).top(false); }
void Table::goBottom() { need(impl_).top(true); }
void Table::go(long r) {
  Impl& m = need(impl_);
  m.commit();
  m.reading([&] {
    if (r < 1 || r > m.count) fail(err::kNoRecord, "Inregistrare inexistenta", std::to_string(r), "pozitionare");
    m.moveTo(r);
    m.cursor = {};
  });
}
void Table::skip(long n) { need(impl_).step(n); }

// ---- values ---------------------------------------------------------------------------------

namespace {
const Field& fieldAt(const Table::Impl& m, int f) {
  if (f < 0 || f >= static_cast<int>(m.fields.size()))
    fail(err::kFieldUnknown, "Camp inexistent", std::to_string(f), "camp");
  return m.fields[f];
}
[[noreturn]] void wrongType(const Field& fd) {
  fail(err::kFieldType, "Tip de camp nepotrivit", fd.name, "camp");
}
bool numericType(FieldType t) {
  return t == FieldType::Numeric || t == FieldType::Float || t == FieldType::Integer ||
         t == FieldType::Double || t == FieldType::Currency;
}
}  // namespace

std::string Table::str(int f) const {
  const Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type == FieldType::Memo) return memo(f);
  const char* p = m.cur + m.offsets[f];
  switch (fd.type) {
    case FieldType::Integer: case FieldType::Double: case FieldType::Currency:
      return num(f).toString();
    case FieldType::DateTime: return date(f);
    default: return std::string(p, fd.width);
  }
}

Decimal Table::num(int f) const {
  // The usual case first, read row by row in scans: numeric text as this family writes it.
  if (const Impl* q = impl_.get(); q && f >= 0 && static_cast<size_t>(f) < q->fields.size()) {
    const Field& fd = q->fields[f];
    long long v;
    if ((fd.type == FieldType::Numeric || fd.type == FieldType::Float) &&
        fastDecimal(q->shapes[f], q->cur + q->offsets[f], v))
      return Decimal::fromScaled(v, fd.decimals);
  }
  const Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (!numericType(fd.type)) wrongType(fd);
  const char* p = m.cur + m.offsets[f];
  try {
    return decodeNumber(fd.type, std::string_view(p, fd.width), fd.decimals);
  } catch (const Error& e) {
    throw Error(e.number(), e.message() + " " + quote(fd.name), "citire");
  }
}

bool Table::logical(int f) const {
  const Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type != FieldType::Logical) wrongType(fd);
  return decodeLogical(m.cur[m.offsets[f]]);
}

std::string Table::date(int f) const {
  const Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type != FieldType::Date && fd.type != FieldType::DateTime) wrongType(fd);
  return decodeDate(fd.type, std::string_view(m.cur + m.offsets[f], fd.width));
}

std::string Table::memo(int f) const {
  const Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type != FieldType::Memo) wrongType(fd);
  for (const auto& [mf, text] : m.memoEdits)
    if (mf == f) return text;
  if (m.eof || !m.memo) return {};
  return m.memo->read(m.memoBlock(m.cur, f));
}

Value Table::value(int f) const {
  const Field& fd = fieldAt(need(impl_), f);
  switch (fd.type) {
    case FieldType::Character: return Value::text(str(f));
    case FieldType::Memo: return Value::text(memo(f));
    case FieldType::Logical: return Value::logical(logical(f));
    case FieldType::Date: case FieldType::DateTime: return Value::date(date(f));
    default: return Value::number(num(f));
  }
}

void Table::setStr(int f, std::string_view text) {
  Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type == FieldType::Memo) return setMemo(f, text);
  if (fd.type != FieldType::Character) wrongType(fd);
  m.beginEdit();
  m.touched[f] = 1;
  char* p = m.edit.data() + m.offsets[f];
  size_t n = std::min(text.size(), static_cast<size_t>(fd.width));
  std::memcpy(p, text.data(), n);
  std::memset(p + n, ' ', fd.width - n);
}

void Table::setNum(int f, const Decimal& v) {
  Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (!numericType(fd.type)) wrongType(fd);
  char tmp[32];
  encodeNumber(fd.type, tmp, fd.width, fd.decimals, v, fd.name);
  m.beginEdit();
  m.touched[f] = 1;
  std::memcpy(m.edit.data() + m.offsets[f], tmp, fd.width);
}

void Table::setLogical(int f, bool v) {
  Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type != FieldType::Logical) wrongType(fd);
  m.beginEdit();
  m.touched[f] = 1;
  m.edit[m.offsets[f]] = v ? 'T' : 'F';
}

void Table::setDate(int f, std::string_view d) {
  Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type != FieldType::Date && fd.type != FieldType::DateTime) wrongType(fd);
  bool blankDate = d.find_first_not_of(' ') == std::string_view::npos;
  if (!blankDate && (d.size() != 8 || d.find_first_not_of("0123456789") != std::string_view::npos))
    fail(err::kFieldValue, "Valoare gresita pentru campul", fd.name, "scriere");
  m.beginEdit();
  m.touched[f] = 1;
  encodeDate(fd.type, m.edit.data() + m.offsets[f], d);
}

void Table::setMemo(int f, std::string_view text) {
  Impl& m = need(impl_);
  const Field& fd = fieldAt(m, f);
  if (fd.type != FieldType::Memo) wrongType(fd);
  if (!m.memo) fail(err::kMemoMissing, "Fisier memo inexistent", fileName(m.memoPath), "scriere");
  m.beginEdit();
  m.touched[f] = 1;
  for (auto& [mf, t] : m.memoEdits) {
    if (mf == f) {
      t = std::string(text);
      return;
    }
  }
  m.memoEdits.emplace_back(f, std::string(text));
}

void Table::setValue(int f, const Value& v) {
  const Field& fd = fieldAt(need(impl_), f);
  switch (fd.type) {
    case FieldType::Character:
    case FieldType::Memo: setStr(f, v.kind() == Value::Kind::Numeric ? v.num().toString() : v.str()); return;
    case FieldType::Logical: setLogical(f, v.truth()); return;
    case FieldType::Date: case FieldType::DateTime: setDate(f, v.str()); return;
    default: setNum(f, v.kind() == Value::Kind::Character ? parseVal(v.str()) : v.num()); return;
  }
}

void Table::setFrom(const Table& from) {
  const Impl& src = need(from.impl_);
  Impl& m = need(impl_);
  for (size_t i = 0; i < m.fields.size(); ++i) {
    int sf = from.findField(m.fields[i].name);
    if (sf < 0) continue;
    const Field& a = m.fields[i];
    const Field& b = src.fields[sf];
    if (a.type == b.type && a.width == b.width && a.decimals == b.decimals && a.type != FieldType::Memo) {
      m.beginEdit();
      m.touched[i] = 1;
      std::memcpy(m.edit.data() + m.offsets[i], src.cur + src.offsets[sf], a.width);
    } else {
      setValue(static_cast<int>(i), from.value(sf));
    }
  }
}

// ---- rows -----------------------------------------------------------------------------------

void Table::appendBlank() {
  Impl& m = need(impl_);
  m.requireWritable();
  m.commit();
  if (m.share.multi) return m.appendShared(false, Retry{}, nullptr);
  ++m.count;
  m.recno = m.count;
  m.edit = m.blank;
  m.orig = m.blank;
  m.cur = m.edit.data();
  m.dirty = true;
  m.isNew = true;
  m.touched.assign(m.fields.size() + 1, 1);
  m.eof = m.bof = false;
  m.cursor = {};
}

void Table::markDeleted() {
  Impl& m = need(impl_);
  m.beginEdit();
  m.touched.back() = 1;
  m.edit[0] = '*';
}

void Table::recall() {
  Impl& m = need(impl_);
  m.beginEdit();
  m.touched.back() = 1;
  m.edit[0] = ' ';
}

bool Table::deleted() const {
  const Impl& m = need(impl_);
  return !m.eof && m.cur[0] == '*';
}

void Table::setHideDeleted(bool hide) { need(impl_).hideDeleted = hide; }
bool Table::hideDeleted() const { return need(impl_).hideDeleted; }

void Table::pack() {
  Impl& m = need(impl_);
  m.requireExclusive("pack");
  m.flushAll();
  // The kept rows go to a new data file beside the old one, renamed over it: an interrupted
  // pack leaves the old table whole. Memo blocks are kept where they are.
  fs::path tmp = m.path;
  tmp += ".new";
  long kept = 0;
  {
    File out = File::create(tmp);
    std::vector<char> h(m.headerLen);
    m.dbf.readExact(h.data(), h.size(), 0, err::kTableDamaged);
    h[kIndexMarkByte] = m.cdx ? 1 : 0;  // the index is rebuilt after the rename
    out.writeAt(h.data(), h.size(), 0);
    long per = std::max<long>(1, static_cast<long>(kBlockBytes / m.recLen));
    std::vector<char> in, keep;
    for (long r = 1; r <= m.count; r += per) {
      long n = std::min(per, m.count - r + 1);
      in.resize(static_cast<size_t>(n) * m.recLen);
      m.dbf.readExact(in.data(), in.size(), m.headerLen + static_cast<uint64_t>(r - 1) * m.recLen, err::kTableDamaged);
      keep.clear();
      for (long i = 0; i < n; ++i) {
        const char* rp = in.data() + static_cast<size_t>(i) * m.recLen;
        if (rp[0] != '*') keep.insert(keep.end(), rp, rp + m.recLen);
      }
      out.writeAt(keep.data(), keep.size(), m.headerLen + static_cast<uint64_t>(kept) * m.recLen);
      kept += static_cast<long>(keep.size() / m.recLen);
    }
    char eofMark = 0x1A;
    out.writeAt(&eofMark, 1, m.headerLen + static_cast<uint64_t>(kept) * m.recLen);
    unsigned char c[4];
    putLe32(c, static_cast<uint32_t>(kept));
    out.writeAt(c, 4, 4);
  }
  std::error_code ec;
  fs::rename(tmp, m.path, ec);
  if (ec) fail(err::kWrite, "Eroare la scriere", fileName(m.path), "pack");
  m.dbf = File::open(m.path, true, err::kTableMissing);
  m.count = kept;
  m.indexMarked = m.cdx != nullptr;
  m.block.clear();
  m.blockFirst = m.blockCount = m.lastRead = 0;
  int order = m.tag;
  if (m.cdx) {
    std::vector<TagSpec> specs;
    for (auto& t : m.cdx->tags()) specs.push_back(t.def);
    m.rebuild(specs, order);
  }
  m.top(false);
}

void Table::zap() {
  Impl& m = need(impl_);
  m.requireExclusive("zap");
  m.flushAll();
  if (m.cdx) m.markIndex();
  m.count = 0;
  m.dbf.truncate(m.headerLen);
  char eofMark = 0x1A;
  m.dbf.writeAt(&eofMark, 1, m.headerLen);
  m.writeHeader();
  m.block.clear();
  m.blockFirst = m.blockCount = m.lastRead = 0;
  if (m.memo) m.memo->zap();
  if (m.cdx) {
    std::vector<TagSpec> specs;
    for (auto& t : m.cdx->tags()) specs.push_back(t.def);
    m.rebuild(specs, m.tag);
  }
  m.setEof();
  m.bof = true;
}

// ---- order and seek -------------------------------------------------------------------------

void Table::setOrder(std::string_view name) {
  Impl& m = need(impl_);
  m.commit();
  if (name.empty()) {
    m.tag = -1;
    m.cursor = {};
    return;
  }
  int t = m.cdx ? m.cdx->findTag(name) : -1;
  if (t < 0) fail(err::kTagUnknown, "Cheie de index inexistenta", lower(std::string(name)), "ordine");
  m.tag = t;
  m.cursor = {};
}

std::string Table::order() const {
  const Impl& m = need(impl_);
  return m.tag < 0 ? std::string() : m.cdx->tags()[m.tag].def.name;
}

bool Table::seek(std::string_view key, Match match, Miss miss) {
  return seek(Value::text(std::string(key)), match, miss);
}

bool Table::seek(const Value& v, Match match, Miss miss) {
  Impl& m = need(impl_);
  m.commit();
  return m.reading([&] {
    if (m.tag < 0) fail(err::kTagUnknown, "Cheie de index inexistenta", "", "cautare");
    IndexFile::Tag& t = m.currentTag();
    m.checkTag(t);
    std::string k = IndexFile::keyOfValue(t, v);
    int len = static_cast<int>(std::min<size_t>(k.size(), t.keyLen));
    if (t.kind != Value::Kind::Character || match == Match::Whole) {
      k.resize(t.keyLen, t.fill());
      len = t.keyLen;
    }
    m.found = false;
    IndexFile::Cursor c;
    bool ok = m.cdx->lowerBound(t, k.data(), len, 0, c);
    for (; ok; ok = m.cdx->next(t, c)) {
      m.moveTo(m.cdx->entryRec(t, c));
      m.cursor = c;
      if (m.visible()) break;
    }
    if (!ok) {
      m.setEof();
      return false;
    }
    m.found = std::memcmp(m.cdx->entryKey(t, c), k.data(), len) == 0;
    if (!m.found && miss == Miss::ToEof) m.setEof();
    return m.found;
  });
}

bool Table::found() const { return need(impl_).found; }

std::string Table::key() const {
  Impl& m = need(impl_);
  if (m.tag < 0 || m.eof) return {};
  IndexFile::Tag& t = m.currentTag();
  m.checkTag(t);
  std::string k;
  IndexFile::makeKey(t, m.cur, k);
  return k;
}

bool Table::keyStartsWith(std::string_view prefix) const {
  const Impl& m = need(impl_);
  if (m.eof || m.tag < 0) return false;
  std::string k = key();
  return k.size() >= prefix.size() && k.compare(0, prefix.size(), prefix) == 0;
}

// ---- tags -----------------------------------------------------------------------------------

void Table::indexOn(const TagSpec& def) {
  Impl& m = need(impl_);
  m.requireTagWork("index");
  Impl::Section w(m, true);
  if (def.name.empty() || def.name.size() > 10)
    fail(err::kTagName, "Nume de cheie gresit", def.name, "index");
  std::vector<TagSpec> specs = tags();
  TagSpec s = def;
  s.name = upperAscii(s.name);
  int at = -1;
  for (size_t i = 0; i < specs.size(); ++i)
    if (equalNoCase(specs[i].name, s.name)) at = static_cast<int>(i);
  if (at >= 0) {
    specs[at] = s;
  } else {
    specs.push_back(s);
    at = static_cast<int>(specs.size()) - 1;
  }
  m.rebuild(specs, at);
  if (m.share.multi) m.publish();
}

void Table::dropTag(std::string_view name) {
  Impl& m = need(impl_);
  m.requireTagWork("index");
  Impl::Section w(m, true);
  int t = m.cdx ? m.cdx->findTag(name) : -1;
  if (t < 0) fail(err::kTagUnknown, "Cheie de index inexistenta", lower(std::string(name)), "index");
  std::string current = order();
  std::vector<TagSpec> specs = tags();
  specs.erase(specs.begin() + t);
  int after = -1;
  for (size_t i = 0; i < specs.size(); ++i)
    if (equalNoCase(specs[i].name, current)) after = static_cast<int>(i);
  m.rebuild(specs, after);
  if (m.share.multi) m.publish();
}

std::vector<TagSpec> Table::tags() const {
  const Impl& m = need(impl_);
  std::vector<TagSpec> out;
  if (m.cdx)
    for (auto& t : m.cdx->tags()) out.push_back(t.def);
  return out;
}

bool Table::hasTag(std::string_view name) const {
  const Impl& m = need(impl_);
  return m.cdx && m.cdx->findTag(name) >= 0;
}

void Table::reindex() {
  Impl& m = need(impl_);
  m.requireTagWork("reindex");
  Impl::Section w(m, true);
  m.rebuild(tags(), m.tag);
  if (m.share.multi) m.publish();
}

// ---- filters --------------------------------------------------------------------------------

void Table::setFilter(std::function<bool(const Table&)> pred) {
  Impl& m = need(impl_);
  m.commit();
  m.filter = std::move(pred);
}

void Table::setFilter(std::string_view expression) {
  Expr e = compile(expression);
  if (e.empty()) return clearFilter();
  if (e.kind() != Value::Kind::Logical)
    fail(err::kExprType, "Tipuri nepotrivite in expresie", std::string(expression), "filtru");
  setFilter([e](const Table& t) { return e.test(&t); });
}

void Table::clearFilter() { need(impl_).filter = nullptr; }

long Table::count() const {
  Impl& m = need(impl_);
  m.commit();
  return m.reading([&] {
    if (!m.filter && !m.hideDeleted && (m.tag < 0 || m.currentTag().cond.empty())) return m.count;
    long saved = m.recno;
    bool savedEof = m.eof, savedBof = m.bof;
    long n = 0;
    if (m.tag < 0) {
      for (long r = 1; r <= m.count; ++r) {
        m.moveTo(r);
        if (m.visible()) ++n;
      }
    } else {
      IndexFile::Tag& t = m.currentTag();
      IndexFile::Cursor c;
      for (bool ok = m.cdx->first(t, c); ok; ok = m.cdx->next(t, c)) {
        m.moveTo(m.cdx->entryRec(t, c));
        if (m.visible()) ++n;
      }
    }
    if (savedEof || saved < 1 || saved > m.count) {
      m.setEof();
    } else {
      m.moveTo(saved);
    }
    m.eof = savedEof;
    m.bof = savedBof;
    m.cursor = {};
    return n;
  });
}

namespace {

// Adds the numeric text of a field of `decimals` to `acc` (as a mantissa at `decimals`) when it
// has exactly those decimals; false when it must take the slow road.
inline bool addField(const char* p, int width, int decimals, __int128& acc) {
  long long m;
  if (!fastDecimal(p, width, decimals, m)) {
    // Blank fields and the careful road.
    const char* e = p + width;
    while (p < e && *p == ' ') ++p;
    return p == e;
  }
  acc += m;
  return true;
}

// The fields the quick reading does not take, out of the scan's loop: blank text adds nothing,
// the rest takes the careful road (which refuses what is not a number).
[[gnu::noinline]] void addOther(const Field& fd, const char* p, bool text, __int128& acc, Decimal& out) {
  if (text && addField(p, fd.width, fd.decimals, acc)) return;
  out += decodeNumber(fd.type, std::string_view(p, fd.width), fd.decimals);
}

}  // namespace

std::vector<Decimal> Table::sum(std::span<const int> fieldList) const {
  Impl& m = need(impl_);
  m.commit();
  for (int f : fieldList) {
    const Field& fd = fieldAt(m, f);
    if (!numericType(fd.type)) wrongType(fd);
  }
  std::vector<Decimal> out(fieldList.size());
  return m.reading([&] {
    bool plain = !m.filter && (m.tag < 0 || m.currentTag().cond.empty());
    if (!plain) {
      // Row by row through the order, as count() walks it.
      long saved = m.recno;
      bool savedEof = m.eof, savedBof = m.bof;
      auto add = [&] {
        if (!m.visible()) return;
        for (size_t k = 0; k < fieldList.size(); ++k) out[k] += num(fieldList[k]);
      };
      if (m.tag < 0) {
        for (long r = 1; r <= m.count; ++r) {
          m.moveTo(r);
          add();
        }
      } else {
        IndexFile::Tag& t = m.currentTag();
        IndexFile::Cursor c;
        for (bool ok = m.cdx->first(t, c); ok; ok = m.cdx->next(t, c)) {
          m.moveTo(m.cdx->entryRec(t, c));
          add();
        }
      }
      if (savedEof || saved < 1 || saved > m.count) m.setEof();
      else m.moveTo(saved);
      m.eof = savedEof;
      m.bof = savedBof;
      m.cursor = {};
      return out;
    }
    // Every row counts but hidden deleted ones: one pass over the file, exact sums of mantissas.
    struct Column {
      NumericShape shape;
      int off, width, dec;
      bool text;
      __int128 acc;
    };
    std::vector<Column> cols;
    for (int f : fieldList) {
      const Field& fd = m.fields[f];
      cols.push_back({NumericShape(fd.width, fd.decimals), m.offsets[f], fd.width, fd.decimals,
                      fd.type == FieldType::Numeric || fd.type == FieldType::Float, 0});
    }
    long per = std::max<long>(1, static_cast<long>(kBlockBytes / m.recLen));
    std::vector<char> buf;
    long disk = m.onDisk();
    const bool hide = m.hideDeleted;
    const size_t nc = cols.size();
    Column* cs = cols.data();
    auto rowSums = [&](const char* rp) {
      if (hide && rp[0] == '*') return;
      for (size_t k = 0; k < nc; ++k) {
        Column& c = cs[k];
        const char* p = rp + c.off;
        long long v;
        if (__builtin_expect(c.text, 1) && __builtin_expect(fastDecimal(c.shape, p, v), 1))
          c.acc += v;
        else
          addOther(m.fields[fieldList[k]], p, c.text, c.acc, out[k]);
      }
    };
    for (long r = 1; r <= disk; r += per) {
      long n = std::min(per, disk - r + 1);
      buf.resize(static_cast<size_t>(n) * m.recLen);
      m.dbf.readExact(buf.data(), buf.size(), m.headerLen + static_cast<uint64_t>(r - 1) * m.recLen,
                      err::kTableDamaged);
      for (long i = 0; i < n; ++i) rowSums(buf.data() + static_cast<size_t>(i) * m.recLen);
    }
    for (long r = disk + 1; r <= m.count; ++r) rowSums(m.fetch(r));  // rows not yet written
    if (!m.eof && m.recno >= 1 && m.recno <= m.count) m.cur = m.fetch(m.recno);
    for (size_t k = 0; k < nc; ++k)
      if (cols[k].text) out[k] += Decimal::fromScaled(cols[k].acc, cols[k].dec);
    return out;
  });
}

// ---- expressions ----------------------------------------------------------------------------

Expr Table::compile(std::string_view text, std::span<const std::string> vars) const {
  return Expr::compile(text, need(impl_).fields, vars);
}

const char* Table::record() const { return need(impl_).cur; }
int Table::recordLength() const { return need(impl_).recLen; }

// ---- locks --------------------------------------------------------------------------------

bool Table::lockRow(Retry retry, bool releaseOthers) {
  Impl& m = need(impl_);
  if (m.eof) return false;
  return lockRow(m.recno, retry, releaseOthers);
}

bool Table::lockRow(long r, Retry retry, bool releaseOthers) {
  Impl& m = need(impl_);
  m.commit();
  if (releaseOthers)
    for (long other : std::vector<long>(m.share.rows.begin(), m.share.rows.end()))
      if (other != r) unlockRow(other);
  if (!m.share.multi || m.share.rows.count(r)) {
    m.share.rows.insert(r);
    return true;
  }
  int fd = m.dbf.fd();
  if (!m.share.tableRead && !m.share.table) {
    if (!lock::take(fd, lock::Kind::Read, lock::kTableByte, 1, retry)) return false;
    m.share.tableRead = true;
  }
  if (!lock::take(fd, lock::Kind::Write, lock::kRowBase + r, 1, retry)) {
    if (m.share.rows.empty() && !m.share.table) {
      lock::release(fd, lock::kTableByte);
      m.share.tableRead = false;
    }
    return false;
  }
  m.share.rows.insert(r);
  // The row as it stands now, when it is the current one.
  if (r == m.recno && !m.eof) {
    Impl::Section s(m, false);
    if (r <= m.count) m.cur = m.fetch(r);
  }
  return true;
}

bool Table::lockTable(Retry retry) {
  Impl& m = need(impl_);
  m.commit();
  if (m.share.table) return true;
  if (m.share.multi && !lock::take(m.dbf.fd(), lock::Kind::Write, lock::kTableByte, 1, retry)) return false;
  m.share.table = true;
  return true;
}

void Table::unlock() {
  Impl& m = need(impl_);
  m.commit();
  if (m.share.multi) {
    int fd = m.dbf.fd();
    for (long r : m.share.rows) lock::release(fd, lock::kRowBase + r);
    if (m.share.table || m.share.tableRead) lock::release(fd, lock::kTableByte);
  }
  m.share.rows.clear();
  m.share.table = m.share.tableRead = false;
}

void Table::unlockRow(long r) {
  Impl& m = need(impl_);
  if (r == m.recno) m.commit();
  if (!m.share.rows.erase(r)) return;
  if (!m.share.multi) return;
  int fd = m.dbf.fd();
  lock::release(fd, lock::kRowBase + r);
  if (m.share.rows.empty() && m.share.tableRead && !m.share.table) {
    lock::release(fd, lock::kTableByte);
    m.share.tableRead = false;
  }
}

bool Table::rowLocked(long r) const {
  const Impl& m = need(impl_);
  return m.share.table || m.share.rows.count(r) > 0;
}

bool Table::tableLocked() const { return need(impl_).share.table; }

bool Table::appendLocked(Retry retry) {
  Impl& m = need(impl_);
  m.requireWritable();
  m.commit();
  if (!m.share.multi) {
    appendBlank();
    m.share.rows.insert(m.recno);
    return true;
  }
  bool locked = false;
  m.appendShared(true, retry, &locked);
  return locked;
}

}  // namespace kempa::table
