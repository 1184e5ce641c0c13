// Rows of an open table: fetching, editing and writing them.
#include "platform/table/table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/table/codec.h"
#include "platform/table/lock.h"
#include "platform/table/table_impl.h"

namespace kempa::table {

// ---- rows -----------------------------------------------------------------------------------

const char* Table::Impl::fetch(long r) {
  if (!appendBuf.empty() && r >= appendFirst)
    return appendBuf.data() + static_cast<size_t>(r - appendFirst) * recLen;
  // The row served last, read or not: a walk in stored order reads on from it at the stretch's end.
  if (r >= blockFirst && r < blockFirst + blockCount) {
    lastRead = r;
    return block.data() + static_cast<size_t>(r - blockFirst) * recLen;
  }
  long disk = onDisk();
  if (r < 1 || r > disk) fail(err::kTableDamaged, "Fisier deteriorat", fileName(path), "citire");
  if (useKept(r)) {
    lastRead = r;
    return block.data() + static_cast<size_t>(r - blockFirst) * recLen;
  }
  long per = std::max<long>(1, static_cast<long>(kBlockBytes / recLen));
  long first = r, n = 1;
  if (r == lastRead + 1) {
    n = std::min(per, disk - r + 1);
  } else if (r == lastRead - 1) {
    first = std::max(1L, r - per + 1);
    n = r - first + 1;
  } else if (!share.served && blockCount > 0 && r + per > blockFirst && r < blockFirst + blockCount + per) {
    // Near the rows read last, as a walk in an order that keeps them close goes: the block's
    // stretch of the file, so that stretches read for it never overlap. (On a file server each
    // row is read alone: a cached stretch is current only under the section's lock.)
    first = (r - 1) / per * per + 1;
    n = std::min(per, disk - first + 1);
  }
  if (n > 1) {
    // A block from a stretch read before: the walk jumps back and forth, its blocks are kept.
    const size_t stretch = static_cast<size_t>((first - 1) / per);
    if (stretch >= blocksRead.size()) blocksRead.resize(stretch + 1);
    keepBlocks = keepBlocks || blocksRead[stretch];
    blocksRead[stretch] = true;
  }
  // Read aside first: a failed read leaves the rows in use as they were.
  spare.resize(static_cast<size_t>(n) * recLen);
  size_t got = dbf.readAt(spare.data(), spare.size(), headerLen + static_cast<uint64_t>(first - 1) * recLen);
  if (got < static_cast<size_t>(r - first + 1) * recLen)
    fail(err::kTableDamaged, "Fisier deteriorat", fileName(path), "citire");
  RowRoom rows = std::move(spare);
  setAside();
  if (spare.capacity() == 0) spare = std::move(block);  // the room of the block left, when not kept
  block = std::move(rows);
  blockFirst = first;
  blockCount = static_cast<long>(got / recLen);
  lastRead = r;
  // Rows replaced and not yet written are read as they now are.
  overlayRewrites(block.data(), first, blockCount);
  return block.data() + static_cast<size_t>(r - first) * recLen;
}

bool Table::Impl::useKept(long r) {
  for (size_t i = kept.size(); i-- > 0;) {
    KeptBlock& k = kept[i];
    if (r < k.first || r >= k.first + k.count) continue;
    RowRoom rows = std::move(k.rows);
    const long first = k.first, count = k.count;
    keptBytes -= rows.size();
    kept.erase(kept.begin() + static_cast<long>(i));
    setAside();
    block = std::move(rows);
    blockFirst = first;
    blockCount = count;
    return true;
  }
  return false;
}

void Table::Impl::setAside() {
  if (!keepBlocks || blockCount < 2) return;  // a row read alone is not worth its room
  keptBytes += block.size();
  kept.push_back({std::move(block), blockFirst, blockCount});
  block = {};
  blockFirst = blockCount = 0;
  while (keptBytes > kKeptBytes) {
    keptBytes -= kept.front().rows.size();
    if (spare.capacity() == 0) spare = std::move(kept.front().rows);  // its room serves the next read
    kept.erase(kept.begin());
  }
}

void Table::Impl::keepRow(long r, const char* image) {
  if (r >= blockFirst && r < blockFirst + blockCount)
    std::memcpy(block.data() + static_cast<size_t>(r - blockFirst) * recLen, image, recLen);
  for (KeptBlock& k : kept)
    if (r >= k.first && r < k.first + k.count)
      std::memcpy(k.rows.data() + static_cast<size_t>(r - k.first) * recLen, image, recLen);
}

void Table::Impl::overlayRewrites(char* rows, long first, long n) const {
  auto overlay = [&](auto it, auto end) {
    for (; it != end && it->first < first + n; ++it)
      std::memcpy(rows + static_cast<size_t>(it->first - first) * recLen, rewriteBuf.data() + it->second, recLen);
  };
  overlay(std::lower_bound(rewrites.begin(), rewrites.end(), std::pair<long, size_t>(first, 0)), rewrites.end());
  overlay(strays.lower_bound(first), strays.end());
}

// The rows go to the file first and the count after them: rows that reached the file without
// the count are not rows. A failed write leaves the buffer as it was, to be written again.
void Table::Impl::flushAppends(std::vector<char>* written) {
  if (appendBuf.empty()) return;
  // The row in hand may be one of the buffer's: it must outlive the buffer's growth and end.
  const auto from = reinterpret_cast<uintptr_t>(appendBuf.data()), here = reinterpret_cast<uintptr_t>(cur);
  const long inHand = here >= from && here < from + appendBuf.size() ? static_cast<long>((here - from) / recLen) + 1 : 0;
  auto rowOf = [&](long i) { return appendBuf.data() + static_cast<size_t>(i - 1) * recLen; };
  const uint64_t at = headerLen + static_cast<uint64_t>(appendFirst - 1) * recLen;
  const char eofMark = 0x1A;
  appendBuf.push_back(eofMark);  // the rows and the end mark in one write
  try {
    dbf.writeAt(appendBuf.data(), appendBuf.size(), at);
  } catch (const Error&) {
    appendBuf.pop_back();
    if (inHand) cur = rowOf(inHand);
    try {
      dbf.truncate(at);  // what did reach the file is no row: the table's end as it was
      dbf.writeAt(&eofMark, 1, at);
    } catch (const Error&) {
    }
    throw;
  }
  if (inHand) {
    block.assign(rowOf(inHand), rowOf(inHand) + recLen);
    blockFirst = lastRead = appendFirst + inHand - 1;
    blockCount = 1;
    cur = block.data();
  }
  if (written) {
    appendBuf.pop_back();
    written->swap(appendBuf);
  }
  appendBuf.clear();
  if (!share.multi) writeHeader();
}

size_t* Table::Impl::queuedRewrite(long r) {
  auto it = std::lower_bound(rewrites.begin(), rewrites.end(), std::pair<long, size_t>(r, 0));
  if (it != rewrites.end() && it->first == r) return &it->second;
  auto s = strays.find(r);
  return s == strays.end() ? nullptr : &s->second;
}

void Table::Impl::queueRewrite(const char* image, const char* before) {
  const uint64_t off = headerLen + static_cast<uint64_t>(recno - 1) * recLen;
  // Rows replaced in record order are added at the end, as a walk in stored order goes.
  if (rewrites.empty() || rewrites.back().first < recno) {
    rewrites.emplace_back(recno, rewriteBuf.size());
  } else if (size_t* at = queuedRewrite(recno)) {
    std::memcpy(rewriteBuf.data() + *at, image, recLen);
    return;
  } else {
    strays.emplace(recno, rewriteBuf.size());
  }
  rewriteBuf.insert(rewriteBuf.end(), image, image + recLen);
  // The image on disk is the one before the first replacement since the last write.
  if (spansPage(off)) {
    befores.emplace_back(recno, beforeBuf.size());
    beforeBuf.insert(beforeBuf.end(), before, before + recLen);
  }
}

// The rows a stop could tear between their pages go to the journal first, all in one write;
// then each run of consecutive rows in one write.
void Table::Impl::flushRewrites() {
  if (rewrites.empty()) return;  // a stray lies behind a row queued in order
  if (share.multi) noteRowsInPlace();
  auto offsetOf = [&](long r) { return headerLen + static_cast<uint64_t>(r - 1) * recLen; };
  if (!strays.empty()) {
    std::vector<std::pair<long, size_t>> all;
    all.reserve(rewrites.size() + strays.size());
    std::merge(rewrites.begin(), rewrites.end(), strays.begin(), strays.end(), std::back_inserter(all),
               [](const auto& a, const auto& b) { return a.first < b.first; });
    rewrites = std::move(all);
    strays.clear();
  }
  std::vector<unsigned char> entries;
  for (const auto& [r, at] : befores) {
    const char* image = rewriteBuf.data() + *queuedRewrite(r);
    if (tearable(image, beforeBuf.data() + at, offsetOf(r)))
      journalEntry(entries, image, beforeBuf.data() + at, offsetOf(r));
  }
  if (!entries.empty()) writeJournal(entries);
  std::vector<char> run;
  for (auto it = rewrites.begin(); it != rewrites.end();) {
    const auto start = it;
    const long first = it->first;
    const size_t from = it->second;
    long next = first;
    bool inPlace = true;  // the run's images lie side by side in rewriteBuf
    for (; it != rewrites.end() && it->first == next; ++it, ++next)
      inPlace = inPlace && it->second == from + static_cast<size_t>(next - first) * recLen;
    const size_t bytes = static_cast<size_t>(next - first) * recLen;
    if (inPlace) {
      dbf.writeAt(rewriteBuf.data() + from, bytes, offsetOf(first));
      continue;
    }
    run.clear();
    for (auto r = start; r != it; ++r)
      run.insert(run.end(), rewriteBuf.data() + r->second, rewriteBuf.data() + r->second + recLen);
    dbf.writeAt(run.data(), run.size(), offsetOf(first));
  }
  const bool journaled = !entries.empty();
  dropRewrites();
  if (journaled) clearJournal();
}

void Table::Impl::dropRewrites() {
  rewrites.clear();
  strays.clear();
  rewriteBuf.clear();
  befores.clear();
  beforeBuf.clear();
}

Table::Impl& Table::Impl::of(Table& t) {
  if (!t.impl_) fail(err::kNotOpen, "Tabela nedeschisa", "", "scriere");
  return *t.impl_;
}

long Table::Impl::patchRows(std::span<const std::pair<int, std::string>> patches) {
  dirty = false;
  memoEdits.clear();
  flushRewrites();
  flushAppends();
  forgetBlock();
  const long per = std::max<long>(1, static_cast<long>(kAppendBytes / recLen));
  std::vector<char> buf, before(recLen);
  std::vector<unsigned char> entries;
  std::vector<long> changed;  // rows of the block given the bytes
  long visibleRows = 0;
  for (long first = 1; first <= count; first += per) {
    const long n = std::min(per, count - first + 1);
    const uint64_t at = headerLen + static_cast<uint64_t>(first - 1) * recLen;
    buf.resize(static_cast<size_t>(n) * recLen);
    if (dbf.readAt(buf.data(), buf.size(), at) != buf.size())
      fail(err::kTableDamaged, "Fisier deteriorat", fileName(path), "citire");
    entries.clear();
    changed.clear();
    for (long i = 0; i < n; ++i) {
      char* row = buf.data() + static_cast<size_t>(i) * recLen;
      if (hideDeleted && row[0] == '*') continue;
      ++visibleRows;
      bool same = true;
      for (const auto& [off, bytes] : patches) same = same && std::memcmp(row + off, bytes.data(), bytes.size()) == 0;
      if (same) continue;
      const uint64_t rowAt = at + static_cast<uint64_t>(i) * recLen;
      const bool spans = spansPage(rowAt);
      if (spans) std::memcpy(before.data(), row, recLen);
      for (const auto& [off, bytes] : patches) std::memcpy(row + off, bytes.data(), bytes.size());
      if (spans && tearable(row, before.data(), rowAt)) journalEntry(entries, row, before.data(), rowAt);
      changed.push_back(i);
    }
    if (!entries.empty()) writeJournal(entries);
    for (size_t k = 0; k < changed.size();) {
      size_t j = k + 1;
      while (j < changed.size() && changed[j] == changed[j - 1] + 1) ++j;
      const size_t from = static_cast<size_t>(changed[k]) * recLen, bytes = (j - k) * static_cast<size_t>(recLen);
      dbf.writeAt(buf.data() + from, bytes, at + from);
      k = j;
    }
    if (!entries.empty()) clearJournal();
  }
  return visibleRows;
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
  if (cutShort) fail(err::kTableDamaged, "Fisier deteriorat", fileName(path), "scriere");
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
}

void Table::Impl::beginEdit() {
  requireWritable();
  if (dirty) return;  // a shared append's row has no number in the file yet
  makeAbsentIndex();
  // A tag whose keys cannot be computed here would fall behind the row: nothing is edited.
  if (cdx)
    for (const auto& t : cdx->tags())
      if (t.key.empty()) checkTag(t);
  if (eof || recno < 1 || recno > count)
    fail(err::kNoRecord, "Inregistrare inexistenta", std::to_string(recno), "scriere");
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
  if (isNew) return commitShared();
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
  // (The two images trade rooms: a commit of every row allocates nothing.)
  const char* now = fetch(recno);
  orig.assign(now, now + recLen);
  std::swap(edit, orig);  // the row as it stands, and aside the edited image
  for (size_t f = 0; f < fields.size(); ++f)
    if (f < touched.size() && touched[f])
      std::memcpy(edit.data() + offsets[f], orig.data() + offsets[f], fields[f].width);
  if (!touched.empty() && touched.back()) edit[0] = orig[0];
  orig.assign(now, now + recLen);
  writeRow();
  // A row the others already count is changed in the file itself: its change is published at
  // once, so that no open reads it from a cache as it was. Under the table lock it waits in the
  // queue, and the publish that ends the section writes it before the header.
  if (recno <= share.seenCount && !holdsRewrites()) publish();
  else publishRow();
}

// A shared append in one section: the row takes the next number as the file stands now, goes
// out with its keys, and the header is published once.
void Table::Impl::commitShared() {
  const bool lockIt = lockNew && !share.table;
  lockNew = false;
  const int fd = dbf.fd();
  auto dropTableByte = [&] {
    if (share.rows.empty() && share.tableRead && !share.table) {
      lock::release(fd, lock::kTableByte);
      share.tableRead = false;
    }
  };
  auto refuse = [&](int number, const std::string& what, const std::string& part) {
    dirty = isNew = false;
    memoEdits.clear();
    setEof();
    if (lockIt) dropTableByte();
    fail(number, what, part, "adaugare");
  };
  // As the files stand now: a table cut inside a row takes no row, a stale index no key.
  if (cutShort) refuse(err::kTableDamaged, "Fisier deteriorat", fileName(path));
  if (staleIndex && cdx) refuse(err::kIndexStale, "Index nepotrivit cu datele", fileName(cdxPath));
  long r = count + 1;
  // A locked append's lock comes with its number; only a lock of a row that does not exist yet
  // can stand in its way.
  if (lockIt && !lock::take(fd, lock::Kind::Write, lock::kRowBase + r, 1, false))
    refuse(err::kRowLocked, "Inregistrare blocata de alta statie", std::to_string(r));
  recno = r;
  count = r;
  try {
    writeRow();
    publishRow();
  } catch (...) {
    // Nothing of the row counts: the next section reads the files afresh.
    count = r - 1;
    appendBuf.clear();
    share.reload = true;
    if (lockIt) {
      lock::release(fd, lock::kRowBase + r);
      dropTableByte();
    }
    throw;
  }
  if (lockIt) share.rows.insert(r);
  // The row stays at hand as the one just read, so that reading it costs no read of the file.
  block.assign(edit.begin(), edit.end());
  blockFirst = r;
  blockCount = 1;
  lastRead = r;
  cur = block.data();
}

// A key and its condition read only their fields (and the deletion mark, and the null flags):
// a rewrite that leaves those bytes alone leaves the tag's entry alone.
bool Table::Impl::sameKeyInputs(const IndexFile::Tag& t, const char* a, const char* b) const {
  if (nullFlagsAt >= 0 && std::memcmp(a + nullFlagsAt, b + nullFlagsAt, nullFlagsWidth) != 0) return false;
  for (const Expr* e : {&t.key, &t.cond})
    for (int f : e->reads()) {
      const size_t at = f < 0 ? 0 : static_cast<size_t>(offsets[f]);
      const size_t n = f < 0 ? 1 : static_cast<size_t>(fields[f].width);
      if (std::memcmp(a + at, b + at, n) != 0) return false;
    }
  return true;
}

void Table::Impl::writeRow() {
  // A row of an exclusive open edited to what it holds has nothing to write.
  if (!isNew && !share.multi && memoEdits.empty() && edit == orig) {
    dirty = false;
    cur = fetch(recno);
    return;
  }
  // Keys first: an expression that fails leaves nothing written.
  struct Change {
    IndexFile::Tag* tag;
    std::string oldKey, newKey;
    bool oldIn, newIn;
  };
  std::vector<Change> changes;
  // The image the keys are made of: the edited row, or a copy taking the memos' new blocks.
  std::vector<char> withMemos;
  if (!memoEdits.empty()) withMemos = edit;
  char* next = withMemos.empty() ? edit.data() : withMemos.data();
  if (cdx && !deferKeys) {
    // Only the fields the edit set differ from the image stored (a shared commit takes the
    // others from the file as it stands): a tag that reads none of them keeps its entry.
    const bool allSet = isNew || touched.size() != fields.size() + 1;
    auto readsSet = [&](const IndexFile::Tag& t) {
      for (const Expr* e : {&t.key, &t.cond})
        for (int f : e->reads())
          if (touched[f < 0 ? fields.size() : static_cast<size_t>(f)]) return true;
      return false;
    };
    for (auto& t : cdx->tags()) {
      checkTag(t);
      if (!allSet && (!readsSet(t) || sameKeyInputs(t, orig.data(), next))) continue;
      Change c{&t, {}, {}, false, false};
      c.newIn = IndexFile::included(t, next, recno);
      if (c.newIn) IndexFile::makeKey(t, next, c.newKey, recno);
      if (!isNew) {
        c.oldIn = IndexFile::included(t, orig.data(), recno);
        if (c.oldIn) IndexFile::makeKey(t, orig.data(), c.oldKey, recno);
      }
      if (c.oldIn != c.newIn || c.oldKey != c.newKey) changes.push_back(std::move(c));
    }
  }
  // A memo goes to new blocks and the row points to it last: a write stopped in between leaves
  // the row with its old memo.
  for (auto& [f, text] : memoEdits) setMemoBlock(next, f, memo->write(text));
  if (!memoEdits.empty()) std::memcpy(edit.data(), next, recLen);
  // A row replaced in place goes out before its keys, and an exclusive open counts its new
  // rows as they are written: the mark covers them. A shared append's row lies past the count
  // until the header is published, so its mark waits for the first index write.
  if (!changes.empty() && (!isNew || !share.multi)) markIndex();
  // A row replaced in place across a page boundary is journaled first: a journal refused by a
  // full disk leaves the row and its keys as they were.
  const bool inPlace = !isNew && (appendBuf.empty() || recno < appendFirst);
  const uint64_t at = headerLen + static_cast<uint64_t>(recno - 1) * recLen;
  // An exclusive open's rows replaced in place wait to go out in runs (their journal with them),
  // and so do a shared open's under the table lock.
  const bool queued = inPlace && (!share.multi || holdsRewrites());
  if (inPlace && share.multi && !queued) noteRowsInPlace();
  const bool journaled = inPlace && !queued && journalRow(edit.data(), orig.data(), at);
  if (queued) {
    queueRewrite(edit.data(), orig.data());
    keepRow(recno, edit.data());
  } else if (isNew) {
    if (appendBuf.empty()) appendFirst = recno;
    appendBuf.insert(appendBuf.end(), edit.begin(), edit.end());
    headerDirty = true;
  } else if (!appendBuf.empty() && recno >= appendFirst) {
    std::memcpy(appendBuf.data() + static_cast<size_t>(recno - appendFirst) * recLen, edit.data(), recLen);
    // The row kept at hand as last read is this one's old image after a shared append.
    keepRow(recno, edit.data());
  } else {
    writePages(edit.data(), at, journaled);
    keepRow(recno, edit.data());
  }
  // The keys after the row (in memory: the index pages go out later), so that a row write a
  // full disk refuses leaves the keys as they were for the write to be tried again.
  for (auto& c : changes) {
    if (c.oldIn) removeKey(*c.tag, c.oldKey.data(), recno);
    if (c.newIn) insertKey(*c.tag, c.newKey.data(), recno);
  }
  dirty = false;
  isNew = false;
  memoEdits.clear();
  cur = fetch(recno);
  if (appendBuf.size() >= kAppendBytes) {
    flushAppends();
    cur = fetch(recno);
  }
  if (rewriteBuf.size() + beforeBuf.size() >= kAppendBytes) flushRewrites();
  if (cdx) cdx->trim();
}

void Table::Impl::flushAll() {
  commit();
  if (share.multi) return flushHeld();  // every write of shared work is published as it ends
  flushRewrites();
  finishIndex();
  flushAppends();
  if (cdx) cdx->flush();
  if (headerDirty) writeHeader();
  clearIndexMark();
  if (recno >= 1 && recno <= count && !eof) cur = fetch(recno);
}

}  // namespace kempa::table
