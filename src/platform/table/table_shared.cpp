// Shared work: sections that revalidate what other processes wrote, and shared appends.
#include "platform/table/table.h"


#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/table/codec.h"
#include "platform/table/lock.h"
#include "platform/table/table_impl.h"

namespace kempa::table {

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
  if (counter != share.counter || hc != count || share.reload || share.catchUp) {
    share.catchUp = false;
    // A writer writes its rows before the header: the count needs no look at the file's size,
    // unless this open doubts what it read.
    bool afresh = share.reload;
    share.reload = false;
    share.counter = counter;
    count = hc;
    if (afresh) {
      uint64_t size = dbf.size();
      count = std::min(hc, static_cast<long>(size > headerLen ? (size - headerLen) / recLen : 0));
    }
    block.clear();
    blockFirst = blockCount = 0;
    lastRead = 0;
    uint32_t generation = getLe32(h + kGenerationBytes);
    if (cdx && generation != share.generation) {
      // Re-indexed by another process: its new file took the old one's name.
      std::string order = tag >= 0 ? cdx->tags()[tag].def.name : std::string();
      cdx = IndexFile::open(cdxPath, !opt.readOnly, fields, cacheSize());
      guardIndex();
      tag = order.empty() ? -1 : cdx->findTag(order);
      staleIndex = false;
    } else if (cdx) {
      if (afresh) cdx->reload();
      else cdx->catchUp();
    }
    share.generation = generation;
    cursor = {};
    if (memo) memo->refresh();  // another process may have added memo blocks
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

// Ends a write of shared work: index pages, then the header with the next change number.
void Table::Impl::publish() {
  flushAppends();
  if (cdx) cdx->flush();
  ++share.counter;
  unsigned char h[kPublishedBytes];
  std::memcpy(h, share.header, kPublishedBytes);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  h[1] = static_cast<unsigned char>(tm.tm_year);
  h[2] = static_cast<unsigned char>(tm.tm_mon + 1);
  h[3] = static_cast<unsigned char>(tm.tm_mday);
  putLe32(h + 4, static_cast<uint32_t>(count));
  h[kIndexMarkByte] = 0;
  putLe32(h + kCounterBytes, share.counter);
  putLe32(h + kGenerationBytes, share.generation);
  dbf.writeAt(h, kPublishedBytes, 0);
  std::memcpy(share.header, h, kPublishedBytes);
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

}  // namespace kempa::table
