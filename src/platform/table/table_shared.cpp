// Shared work: sections that revalidate what other processes wrote, and shared appends.
#include "platform/table/table.h"

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/table/codec.h"
#include "platform/table/lock.h"
#include "platform/table/table_impl.h"

namespace kempa::table {

// ---- shared work ----------------------------------------------------------------------------

namespace {

// The opens of this thread whose write section is held open past its call.
thread_local std::vector<Table::Impl*> heldOpens;
thread_local pid_t heldBy = 0;  // a forked child inherits the list, not the sections

bool anyHeld() {
  if (heldOpens.empty()) return false;
  if (heldBy != lock::self()) heldOpens.clear();
  return !heldOpens.empty();
}

// Before this thread waits for a lock, or is refused one, its held sections end: a section
// held while waiting could wait for one that waits for it.
void endHeldSections() {
  if (!anyHeld()) return;
  for (Table::Impl* m : std::vector<Table::Impl*>(heldOpens)) {
    try {
      m->endHeld();
    } catch (const Error&) {
      // undone: the table's next call reads the files afresh
    }
  }
}

void identify(Table::Impl& m) {
  if (m.share.known) return;
  struct stat st {};
  if (::fstat(m.dbf.fd(), &st) != 0) return;
  m.share.dev = st.st_dev;
  m.share.ino = st.st_ino;
  m.share.known = true;
}
}  // namespace

void Table::Impl::meetHeld() {
  if (!anyHeld() || (heldOpens.size() == 1 && heldOpens[0] == this)) return;
  identify(*this);
  for (Table::Impl* m : std::vector<Table::Impl*>(heldOpens))
    if (m != this && m->share.dev == share.dev && m->share.ino == share.ino) m->endHeld();
}

// Under the table lock the publish waits for the end of the section while the files show
// nothing of its work (its rows lie past the count, its index pages in memory), so that readers
// never wait for it. On a file server, where every reader locks, each write is published.
void Table::Impl::publishRow() {
  if (share.table && !share.served && !indexMarked) {
    share.owed = true;
    return;
  }
  publish();
}

// A forked child's copy of a held section is its parent's: it lets nothing go.
bool Table::Impl::heldElsewhere() {
  if (!share.held || heldBy == lock::self()) return false;
  share.held = share.owed = false;
  share.depth = 0;
  return true;
}

bool Table::Impl::endHeld(bool withTable) {
  if (!share.held || share.depth != 1 || heldElsewhere()) return false;
  try {
    if (share.owed) publish();
  } catch (...) {
    dropHeld();
    throw;
  }
  unhold(withTable);
  return withTable;
}

// Under the table lock a flush publishes and the section stays open: no other writer can come
// in meanwhile, and the next rows need neither the write byte nor a look at the header again.
// The unlock, the close, a lock wait or another open of the file here lets it go.
void Table::Impl::flushHeld() {
  if (!share.held || !share.table || share.served) {
    endHeld();
    return;
  }
  if (share.depth != 1 || heldElsewhere()) return;
  try {
    if (share.owed) publish();
  } catch (...) {
    dropHeld();
    throw;
  }
}

void Table::Impl::unhold(bool withTable) {
  std::erase(heldOpens, this);
  share.held = false;
  share.depth = 0;
  cover(false);
  // The table byte lies just before the write byte, the turn byte just after it: an unlock
  // lets them go in one call.
  static_assert(lock::kWriteByte == lock::kTableByte + 1 && lock::kTurnByte == lock::kWriteByte + 1);
  if (withTable) lock::release(dbf.fd(), lock::kTableByte, 3);
  else lock::release(dbf.fd(), lock::kWriteByte);
}

void Table::Impl::dropHeld() {
  if (heldElsewhere()) return;
  share.owed = false;
  share.reload = true;
  indexMarked = false;
  undoRows();
  unhold();
}

// Nothing of a section under the table lock counts, the row that failed included: no later
// write of the step lands on a row that is not there.
void Table::Impl::undoRows() {
  appendBuf.clear();
  dropRewrites();  // and the rows read ahead, which may show them
  forgetBlock();
  count = std::min(count, share.seenCount);
  dirty = isNew = false;
  memoEdits.clear();
  setEof();
}

void Table::Impl::enter(bool write, bool lock) {
  if (!share.multi) return;
  if (share.depth++ > 0) return;  // the outer section covers this one
  meetHeld();
  // A read in record order touches no index: the header is enough to see the others' writes.
  share.locked = write || lock || tag >= 0 || share.served;
  if (share.locked) {
    int fd = dbf.fd();
    const lock::Kind kind = write ? lock::Kind::Write : lock::Kind::Read;
    // While no one waits for a turn the write byte is tried at once (one open may pass a
    // waiter that came between the look and the try, once: its next look finds the turn held).
    if (lock::busy(fd, lock::Kind::Write, lock::kTurnByte) || !lock::take(fd, kind, lock::kWriteByte, 1, false)) {
      lock::take(fd, lock::Kind::Write, lock::kTurnByte, 1, true);
      lock::take(fd, kind, lock::kWriteByte, 1, true);
      lock::release(fd, lock::kTurnByte);
    }
  }
  share.writing = write;
  try {
    if (write) cover(true);  // a writer's pages leave its client when it lets go
    revalidate(write);
    // A row journal left by a writer that died mid-row: the row is written again first, under
    // the write lock alone. Shared writers mark the header while they journal, so that it is
    // looked at when the mark says so (and once an open, for a journal an exclusive writer left);
    // a mark whose journal holds nothing is cleared by a publish.
    const bool journalMark = share.header[kIndexMarkByte] & kMarkJournal;
    if (share.locked && (journalMark || !share.journalLooked)) {
      share.journalLooked = true;
      const bool stray = journalMark && !opt.readOnly;
      if (journalPending() || stray) {
        if (!write) exclusiveTurn(true);
        noteRowsInPlace();  // the journal's rows may be written again
        if ((replayJournal() || stray) && !deadWriter) publish();  // the others read the row again
        if (!write) exclusiveTurn(false);
      }
    }
    if (deadWriter) repairShared(write);
  } catch (...) {
    share.depth = 0;
    cover(false);
    if (share.locked) lock::release(dbf.fd(), lock::kWriteByte);
    throw;
  }
}

void Table::Impl::leave(bool write) {
  if (!share.multi) return;
  const bool failed = std::uncaught_exceptions() > 0;
  if (--share.depth > 0) {
    // A write that fails inside the held section undoes the rows it holds, which may no
    // longer agree with the keys.
    // (Published meanwhile, it stays held all the same: the next row needs no lock or look.)
    if (share.held && share.depth == 1 && write && failed) dropHeld();
    return;
  }
  share.depth = 0;
  // A write that failed half-way is this open's own dead write: every cache is read again, and
  // a mark it left is repaired like another's.
  if (share.writing && failed) {
    share.reload = true;
    indexMarked = false;
    share.owed = false;
    if (share.table) undoRows();  // under the table lock the rows go out together or not at all
  } else if (share.writing && share.table && !share.served) {
    // Under the table lock the section stays open for the next rows, published or not: no one
    // else writes meanwhile, so neither the write byte nor the header is taken again before them.
    share.depth = 1;
    share.held = true;
    identify(*this);
    if (heldBy != lock::self()) heldOpens.clear();
    heldBy = lock::self();
    heldOpens.push_back(this);
    lock::onWait(endHeldSections);
    return;
  }
  cover(false);
  if (share.locked) lock::release(dbf.fd(), lock::kWriteByte);
}

// On a file server the index and memo files are locked too (shared, on a byte no one takes
// alone), since only a lock on a file makes its client's cache of it coherent; they are let go
// before the data file, so that a writer's pages reach the server before another may look. A
// read takes them only when the header shows a change: until then what it caches is current.
void Table::Impl::cover(bool take) {
  if (!share.served || share.covered == take) return;
  share.covered = take;
  for (int fd : {cdx ? cdx->fd() : -1, memo ? memo->fd() : -1}) {
    if (fd < 0) continue;
    if (take) lock::take(fd, lock::Kind::Read, lock::kWriteByte, 1, true);
    else lock::release(fd, lock::kWriteByte);
  }
}

// A read section's shared write byte traded for the byte alone (and back): readers share the
// lock, a repair needs it alone.
void Table::Impl::exclusiveTurn(bool alone) {
  int fd = dbf.fd();
  if (!alone) {
    lock::take(fd, lock::Kind::Read, lock::kWriteByte, 1, false);
    return;
  }
  lock::release(fd, lock::kWriteByte);
  lock::take(fd, lock::Kind::Write, lock::kTurnByte, 1, true);
  lock::take(fd, lock::Kind::Write, lock::kWriteByte, 1, true);
  lock::release(fd, lock::kTurnByte);
  share.covered = false;  // taken again: others wrote meanwhile
  cover(true);
  revalidate(true);
}

// A writer died with index work unfinished (its mark is set and no writer holds the lock): the
// index is built again from the rows under the write lock alone, then published, so that the
// others go on. Only this open's write byte is held meanwhile; no other lock is waited for.
void Table::Impl::repairShared(bool write) {
  if (!write) exclusiveTurn(true);
  if (deadWriter) {
    deadWriter = false;
    std::string order = tag >= 0 ? cdx->tags()[tag].def.name : std::string();
    indexMarked = true;
    std::vector<IndexFile::BuildTag> bts = buildTags(tagSpecs());
    cdx.reset();
    try {
      IndexFile::build(cdxPath, bts);
    } catch (...) {
      keepOldIndex();  // the mark stays: the next section tries again
      if (!order.empty() && cdx) tag = cdx->findTag(order);
      indexMarked = false;
      share.reload = true;
      throw;
    }
    cdx = IndexFile::open(cdxPath, true, fields, cacheSize());
    guardIndex();
    noteUnreadableTags();
    ++share.generation;  // the other opens read the new file afresh
    tag = order.empty() ? -1 : cdx->findTag(order);
    cursor = {};
    staleIndex = false;
    publish();
  }
  if (!write) exclusiveTurn(false);  // back to shared
}

// What another process wrote since this open last looked is read again: the row count, the
// cached rows and index nodes, the memo file's end.
void Table::Impl::revalidate(bool write) {
  unsigned char h[32];
  if (!lookAtHeader(h)) fail(err::kTableDamaged, "Fisier deteriorat", fileName(path), "citire");
  (void)write;
  revalidateFrom(h);
}

void Table::Impl::revalidateFrom(const unsigned char* h) {
  uint32_t counter = getLe32(h + kCounterBytes);
  long hc = static_cast<long>(getLe32(h + 4));
  // Rows read ahead stay as good as a read made when they were, until a writer changes rows in
  // place: it sets the number of the publish to come before it writes them. What was read while
  // one was under way (that number ahead of the change seen) goes at the next change.
  const uint32_t rowsWere = getLe32(share.header + kRowsChangedBytes), rowsNow = getLe32(h + kRowsChangedBytes);
  const bool settled = rowsSettled();
  std::memcpy(share.header, h, 32);
  // Against the count as last read, not as clamped to the file: a damaged count must not make
  // every look a reload.
  if (counter != share.counter || hc != share.seenCount || share.reload || share.catchUp) {
    cover(true);
    share.catchUp = false;
    bool afresh = share.reload;
    share.reload = false;
    // Publishes that only appended leave the rows up to the count as they were. On a file server
    // nothing is kept: what its client cached is current only under the lock.
    uint32_t generation = getLe32(h + kGenerationBytes);
    const bool rowsKept = !share.served && !afresh && settled && rowsNow == rowsWere && hc >= share.seenCount &&
                          generation == share.generation;
    share.counter = counter;
    share.seenCount = hc;
    uint64_t size = dbf.size();
    long room = static_cast<long>(size > headerLen ? (size - headerLen) / recLen : 0);
    count = std::min(hc, room);
    cutShort = hc > room;
    if (!rowsKept || cutShort) forgetBlock();
    if (cdx && generation != share.generation) {
      // Re-indexed by another process: its new file took the old one's name.
      std::string order = tag >= 0 ? cdx->tags()[tag].def.name : std::string();
      cdx = IndexFile::open(cdxPath, !opt.readOnly, fields, cacheSize());
      guardIndex();
      noteUnreadableTags();
      tag = order.empty() ? -1 : cdx->findTag(order);
      staleIndex = false;
    } else if (cdx) {
      if (afresh) cdx->reload();
      else cdx->catchUp();
    }
    share.generation = generation;
    cursor = {};
    if (memo) memo->refresh();  // another process may have added memo blocks
  } else if (rowsNow != rowsWere) {
    forgetBlock();  // a writer is changing rows in place
  }
  // Under the lock no writer can be at work: a set mark is one that died mid-way. An open that
  // may write repairs it; a read-only one can only refuse the tags.
  deadWriter = false;
  if (share.locked && (h[kIndexMarkByte] & ~kMarkJournal) != 0 && cdx && !indexMarked) {
    cover(true);
    if (opt.readOnly) staleIndex = true;
    else deadWriter = true;
  }
}

// The data file's first page is mapped on the local disk, where a mapping sees the others'
// writes at once: the header is looked at, and published, without a system call.
bool Table::Impl::lookAtHeader(unsigned char* h) {
  if (!headerMapTried && !share.served) {
    headerMapTried = true;
    dbf.mapHead(!opt.readOnly);
  }
  const unsigned char* at = dbf.head();
  if (!at) return dbf.readAt(h, 32, 0) == 32;
  // Word by word, as another process may be writing it: a torn look shows a change, and a look
  // that shows one is checked again after the read.
  for (int i = 0; i < 32; i += 8) {
    uint64_t w = __atomic_load_n(reinterpret_cast<const uint64_t*>(at + i), __ATOMIC_ACQUIRE);
    std::memcpy(h + i, &w, 8);
  }
  return true;
}

bool Table::Impl::awaitPublish() {
  const unsigned char* at = dbf.head();
  if (!at) return false;
  // About as long as a writer takes from its mark to its publish (a few writes); past it the
  // writer is held up or dead, and the lock waits for it without spending the processor.
  constexpr auto kWatch = std::chrono::microseconds(20);
  const auto until = std::chrono::steady_clock::now() + kWatch;
  for (int spin = 1;; ++spin) {
    if (__atomic_load_n(at + kIndexMarkByte, __ATOMIC_ACQUIRE) == 0) return true;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (spin % 64 == 0 && std::chrono::steady_clock::now() > until) return false;
  }
}

bool Table::Impl::beginOptimistic() {
  share.look = {File::readsHere(), cdx ? cdx->reads() : 0, cdx.get(), false};
  unsigned char h[32];
  if (!lookAtHeader(h)) return false;
  if (h[kIndexMarkByte] != 0) {
    // A writer at work: only the rows of the change this open has seen may be read meanwhile,
    // with the index pages it has cached of that change.
    const bool changed = getLe32(h + kCounterBytes) != share.counter ||
                         static_cast<long>(getLe32(h + 4)) != share.seenCount || share.reload || share.catchUp;
    if (h[kIndexMarkByte] != kMarkIndexOnly || changed) return false;
    share.look.marked = true;
  }
  share.depth = 1;
  share.locked = false;
  share.writing = false;
  revalidateFrom(h);
  return true;
}

bool Table::Impl::endOptimistic() {
  share.depth = 0;
  const Sharing::Look& l = share.look;
  if (File::readsHere() == l.reads) return true;  // it saw only what it had cached
  const bool indexRead = cdx.get() != l.index || (cdx && cdx->reads() != l.indexReads);
  if (indexRead && l.marked) return false;  // pages a writer may have been writing
  unsigned char h[32];
  return lookAtHeader(h) && (h[kIndexMarkByte] == 0 || (h[kIndexMarkByte] == kMarkIndexOnly && !indexRead)) &&
         getLe32(h + kCounterBytes) == share.counter && static_cast<long>(getLe32(h + 4)) == share.seenCount;
}

// Before the first row written in place since the last publish: the number of the publish to
// come, stored into the mapped header, so that readers drop the rows they read ahead at their
// next look, even when this writer stops before its publish. Without the mapping (a file server)
// the publish writes it with the change number.
void Table::Impl::noteRowsInPlace() {
  share.rowsOwed = true;
  const uint32_t next = share.counter + 1;
  if (!dbf.head() || getLe32(share.header + kRowsChangedBytes) == next) return;
  putLe32(share.header + kRowsChangedBytes, next);
  dbf.writeAt(share.header + kRowsChangedBytes, 4, kRowsChangedBytes);
}

// Whether no change of rows in place was under way when the header was last seen: the number
// it gives is not ahead of the change seen.
bool Table::Impl::rowsSettled() const {
  return static_cast<int32_t>(getLe32(share.header + kRowsChangedBytes) - share.counter) <= 0;
}

bool Table::Impl::rowsStand() {
  unsigned char h[32];
  return !share.served && rowsSettled() && lookAtHeader(h) &&
         getLe32(h + kRowsChangedBytes) == getLe32(share.header + kRowsChangedBytes);
}

// Ends a write of shared work: index pages, then the header with the next change number.
void Table::Impl::publish() {
  flushRewrites();
  flushAppends();
  // On the local disk (the header mapped) the index pages go out as stores into its mapping.
  if (cdx && dbf.head()) cdx->mapWrites();
  if (cdx) cdx->flush();
  ++share.counter;
  unsigned char h[kRowsChangedBytes + 4];
  std::memcpy(h, share.header, sizeof h);
  if (share.rowsOwed) putLe32(h + kRowsChangedBytes, share.counter);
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
  if (dbf.head()) {
    // Through the mapping, word by word: the change number first, the mark last, so that a
    // stop in between leaves the mark standing (the index is repaired) or the change whole.
    static_assert(kCounterBytes == 16 && kIndexMarkByte / 8 == 1 && kPublishedBytes == 24);
    if (getLe32(h + kRowsChangedBytes) != getLe32(share.header + kRowsChangedBytes))
      dbf.writeAt(h + kRowsChangedBytes, 4, kRowsChangedBytes);  // when it could not be set before the rows
    for (int word : {16, 0, 8}) dbf.writeAt(h + word, 8, static_cast<uint64_t>(word));
  } else {
    dbf.writeAt(h, sizeof h, 0);
  }
  std::memcpy(share.header, h, sizeof h);
  share.rowsOwed = false;
  share.seenCount = count;
  indexMarked = false;
  markKind = 0;
  headerDirty = false;
  share.owed = false;
}

// ---- the road ---------------------------------------------------------------------------------

namespace {
std::atomic<Road> road{Road::Auto};
}  // namespace

void setRoad(Road r) { road = r; }

namespace {
bool served(bool known, const struct statfs& s) {
  const Road r = road.load();
  if (r != Road::Auto) return r == Road::FileServer;
  if (!known) return false;
  switch (static_cast<unsigned long>(s.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
      return true;
    default:
      return false;
  }
}
}  // namespace

bool onFileServer(const fs::path& dir) {
  struct statfs s {};
  return served(::statfs(dir.c_str(), &s) == 0, s);
}

bool onFileServer(int fd) {
  struct statfs s {};
  return served(::fstatfs(fd, &s) == 0, s);
}

}  // namespace kempa::table
