// The state of one open table, shared by the files of this folder.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fsname.h"

#include "platform/table/cdx.h"
#include "platform/table/codec.h"
#include "platform/table/file.h"
#include "platform/table/memo.h"
#include "platform/table/table.h"

namespace kempa::table {

// Values of the header's index mark: index work under way that may replace rows in place, or
// that leaves every row up to the count as it is (appends, whose rows lie past it).
constexpr uint8_t kMarkRows = 1;
constexpr uint8_t kMarkIndexOnly = 2;
// Beside them, in shared work: a row replaced in place across a page is being journaled and
// written, so that a section under the lock looks at the row journal only when it is set.
constexpr uint8_t kMarkJournal = 4;

// Room that a read fills: grown without being zeroed first.
template <class T>
struct ReadRoomAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = ReadRoomAllocator<U>;
  };
  ReadRoomAllocator() = default;
  template <class U>
  ReadRoomAllocator(const ReadRoomAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
using RowRoom = std::vector<char, ReadRoomAllocator<char>>;

struct KeyFeed;  // keys of rows handed over as a whole-table write made them (table_index.cpp)

struct Table::Impl {
  Table* self = nullptr;  // the Table handed to filters
  // Tells opens apart for the field maps of setFrom (an address can be reused).
  const uint64_t serial = nextSerial();
  static uint64_t nextSerial() {
    static std::atomic<uint64_t> n{0};
    return ++n;
  }
  // The fields of the open last copied from by setFrom, matched by name once.
  struct FromMap {
    uint64_t src = 0;          // serial of that open
    std::vector<int> field;    // of each field here, the source's field of its name, or -1
    std::vector<char> raw;     // ...whose bytes are copied as they are (same definition)
    bool whole = false;        // every field so, at the same place: the row's bytes in one copy
  };
  FromMap fromMap;

  // files
  fs::path path, cdxPath, memoPath;
  File dbf;
  std::optional<MemoFile> memo;
  std::unique_ptr<IndexFile> cdx;
  File journal;  // of rows replaced across a page boundary, opened when first needed
  OpenOptions opt;
  bool staleIndex = false;   // the index was left unfinished by a killed writer
  bool indexAbsent = false;  // the header names a structural index that is not there
  bool indexMarked = false;  // the header says index changes are under way
  uint8_t markKind = 0;      // ...and of which kind (kMarkRows, kMarkIndexOnly)
  bool cutShort = false;     // the data ends before the header's last row: never written
  bool deadWriter = false;   // a section found the mark of a writer that died mid-way
  // An index whose building failed (a full disk): built again before the mark may be cleared.
  struct PendingIndex {
    std::vector<TagSpec> specs;
    int order = -1;
  };
  std::optional<PendingIndex> pendingIndex;
  // An exclusive table filled from empty: its tags take no keys row by row; they are built by
  // sort from the rows at the first use of an order, a flush or the close (finishIndex). The
  // header's index mark stands meanwhile, so that an open after a stop rebuilds them.
  bool deferKeys = false;

  // header
  uint8_t version = 0x03;
  uint16_t headerLen = 0, recLen = 0;
  long count = 0;            // rows, the ones waiting in the append buffer included
  uint8_t flags = 0, ldid = 0;
  bool dbcBound = false;     // the header names a database container the table belongs to
  bool headerDirty = false;  // count changed since the header was written
  std::vector<Field> fields;
  std::vector<int> offsets;  // of each field in the record image
  std::vector<NumericShape> shapes;  // of each field, for reading numeric text
  std::vector<int> lengthBits;  // of each field, the null-flags bit of a shorter varying value, or -1
  std::vector<int> nullBits;    // of each field, the null-flags bit saying it is null, or -1
  int nullFlagsAt = -1, nullFlagsWidth = 0;  // the hidden null-flags field in the record, if any
  std::unordered_map<std::string, int> byName;  // lower-case name -> field
  std::vector<char> blank;   // image of a blank row

  // position and the current row
  long recno = 0;
  bool eof = true, bof = true, found = false;
  const char* cur = nullptr;   // image of the current row
  std::vector<char> edit, orig;  // edited image and the one stored, while dirty
  bool dirty = false, isNew = false;
  bool lockNew = false;  // a shared append whose row is locked when it takes its number
  std::vector<std::pair<int, std::string>> memoEdits;

  // reading
  RowRoom block;               // records [blockFirst, blockFirst + blockCount): the rows read ahead in use
  long blockFirst = 0, blockCount = 0, lastRead = 0;
  // Once a walk comes back to a stretch it read before (an order that jumps about the file), the
  // blocks it leaves are kept beside the one in use, the least recently used first, at most
  // kKeptBytes in all.
  struct KeptBlock {
    RowRoom rows;
    long first = 0, count = 0;
  };
  std::vector<KeptBlock> kept;
  size_t keptBytes = 0;
  std::vector<bool> blocksRead;  // of each block-long stretch of the file: a block from it was read
  bool keepBlocks = false;       // the walk came back: blocks it leaves are kept
  RowRoom spare;                 // a block's room, read into before it replaces the one in use
  // appended rows not yet written: [appendFirst, appendFirst + appendBuf.size() / recLen)
  std::vector<char> appendBuf;
  long appendFirst = 0;
  // Rows of an exclusive open (or of a shared one under the table lock) replaced in place and
  // not yet written, as (record, offset in rewriteBuf of the new image): those replaced in record order in `rewrites`, sorted, their
  // images side by side (to be written from it as they are); one replaced behind the last of
  // them in `strays`. Of a row that spans a page, the image on disk in beforeBuf (for the
  // journal). Written in runs of consecutive rows by flushRewrites().
  std::vector<std::pair<long, size_t>> rewrites, befores;
  std::map<long, size_t> strays;
  std::vector<char> rewriteBuf, beforeBuf;

  // order and filter
  int tag = -1;
  IndexFile::Cursor cursor;
  std::function<bool(const Table&)> filter;
  bool hideDeleted = false;

  // sharing with other processes
  struct Sharing {
    bool multi = false;        // a shared open: other processes may write meanwhile
    std::set<long> rows;       // rows locked by this open
    bool table = false;        // the table lock is held
    bool tableRead = false;    // the table byte is held shared because rows are locked
    int depth = 0;             // nesting of read/write sections
    bool writing = false;      // the outer section writes
    bool locked = false;       // the outer section holds the write byte
    uint32_t counter = 0;      // change counter of the header when last seen
    uint32_t generation = 0;   // index generation: changes whenever the index file is replaced
    long seenCount = -1;       // row count of the header when last seen
    unsigned char header[32] = {};  // the header's first bytes when last read
    bool reload = false;       // forget every cache at the next look at the header
    bool catchUp = false;      // catch up with the index at the next look, changed or not
    bool served = false;       // on a file server: every section locks the files it reads
    bool journalLooked = false;  // a section under the lock looked at the row journal
    bool rowsOwed = false;     // rows were written in place since this open's last publish
    // A read without locks as it began: the reads made until then, and whether a writer was
    // at work on the index (the rows up to the count stay good to read, its pages not).
    struct Look {
      uint64_t reads = 0, indexReads = 0;
      const IndexFile* index = nullptr;
      bool marked = false;
    } look;
    bool covered = false;      // the index and memo files are locked for this section
    // Under the table lock the rows written go out together: the outer write section stays
    // open (its write byte held) until unlock, flush, close or a lock wait of this thread.
    bool held = false;         // the outer section is held open past its call
    bool owed = false;         // rows were written whose publish waits for the section's end
    bool known = false;        // dev and ino below are set
    dev_t dev = 0;
    ino_t ino = 0;             // of the data file, to tell another open of it in this thread
  };
  Sharing share;
  bool headerMapTried = false;  // the data file's first page was mapped, or could not be
  // The header's first 32 bytes as the file holds them now; false when it is shorter.
  bool lookAtHeader(unsigned char* h);
  std::vector<char> savedRow;  // the current row, kept aside during a read without locks
  std::vector<char> touched;  // fields edited in the current row (last entry: deletion mark)

  ~Impl();

  // header and rows
  void readHeader();
  // Bytes of field `f`'s value in `rec`: its width, or the length a shorter varying value keeps.
  int valueWidth(int f, const char* rec) const;
  void writeHeader();
  static std::vector<char> headerBytes(uint8_t version, std::span<const Field> fields, uint8_t flags,
                                       uint8_t ldid, long count);
  const char* fetch(long r);
  long onDisk() const { return appendBuf.empty() ? count : appendFirst - 1; }
  // `written`, when given, receives the rows written (its room becomes the buffer's).
  void flushAppends(std::vector<char>* written = nullptr);
  // Keeps the replaced row `recno` (its new image `image`, `before` the one on disk) for a
  // write in a run; the runs go out when they fill their buffer.
  void queueRewrite(const char* image, const char* before);
  // Writes the queued rows, those that span a page journaled first; a failure keeps them queued.
  void flushRewrites();
  void dropRewrites();  // forgets the queued rows
  // The Impl of an open table, for the bulk operations of this folder.
  static Impl& of(Table& t);
  // Gives every row of the file (rows marked deleted hidden when the open hides them) the bytes
  // `patches` (offset in the row, bytes), in blocks read in stored order; a row that holds them
  // already is not written, the others go out in runs as flushRewrites writes them. Drops the
  // edit in hand first. Returns the rows visible.
  long patchRows(std::span<const std::pair<int, std::string>> patches);
  bool spansPage(uint64_t off) const;
  // A stop between the pages of the row at `off` can leave it torn: it spans a page boundary
  // and `image` differs from `before` on both sides of it.
  bool tearable(const char* image, const char* before, uint64_t off) const;
  // The offset in rewriteBuf of row `r`'s queued image, or nullptr.
  size_t* queuedRewrite(long r);
  // Lays the queued images of rows [first, first + n) over `rows`, their images as read.
  void overlayRewrites(char* rows, long first, long n) const;
  void commit();
  // Under the table lock (not on a file server) rows replaced in place wait for the publish.
  bool holdsRewrites() const { return share.multi && share.table && !share.served; }
  void commitShared();
  // Ends a row write of shared work: published at once, or at the end of the held section.
  void publishRow();
  // A shared append whose row has no number in the file yet.
  bool pendingAppend() const { return dirty && isNew && share.multi; }
  void writeRow();
  // The row journal (table_journal.cpp).
  fs::path journalFile() const;
  // Journals the row at `off` when a stop could tear it (true then); writes it after.
  bool journalRow(const char* image, const char* before, uint64_t off);
  // The journal entry of a row at `off`, appended to `out`; writeJournal writes entries made so.
  void journalEntry(std::vector<unsigned char>& out, const char* image, const char* before, uint64_t off) const;
  void writeJournal(std::vector<unsigned char>& entries);
  // Ends the journal once the rows it holds are whole on disk (a journal left standing would
  // only write them again, so a failure here is let be).
  void clearJournal();
  // Forgets the rows read ahead, the kept blocks too: the file changed beneath them.
  void forgetBlock() {
    block.clear();
    blockFirst = blockCount = lastRead = 0;
    kept.clear();
    keptBytes = 0;
    blocksRead.clear();
    keepBlocks = false;
  }
  // The rows read ahead show row `r` as `image` (just written or queued).
  void keepRow(long r, const char* image);
  // A kept block holding row `r` put in use; false when none holds it.
  bool useKept(long r);
  // The block in use set aside among the kept ones, when the walk keeps blocks.
  void setAside();
  // Before rows that other opens may hold read ahead are written in place: the header says so.
  void noteRowsInPlace();
  void writePages(const char* image, uint64_t off, bool journaled);
  bool journalPending();
  bool replayJournal();
  void flushAll();
  // Marks index work under way in the header; a kMarkIndexOnly mark leaves the rows up to the
  // count as they are, so that readers without locks may go on reading them.
  void markIndex(uint8_t kind = kMarkRows);
  void clearIndexMark();
  void requireWritable() const;
  void requireExclusive(const char* what) const;
  void requireTagWork(const char* what) const;
  void beginEdit();
  uint32_t memoBlock(const char* rec, int f) const;
  void setMemoBlock(char* rec, int f, uint32_t block);

  // moves
  bool visible();
  void moveTo(long r);  // without tests
  void setEof();
  IndexFile::Tag& currentTag();
  bool syncCursor();
  void top(bool fromEnd);
  void topRead(bool fromEnd);
  void step(long n);
  void stepRead(long n);

  // index maintenance
  void checkTag(const IndexFile::Tag& t) const;
  void openIndex();
  // The index file marks the index work in the header before it writes anything.
  void guardIndex() {
    // In shared work a row replaced in place with new keys is marked before it goes out: the
    // pages written after that leave the rows as they are.
    if (cdx) cdx->guardWrites([this] { markIndex(share.multi ? kMarkIndexOnly : kMarkRows); });
  }
  // With `keepSame`, a tag of the index now open with the same expressions is copied from it
  // rather than sorted again from the rows (the open index must be whole and current).
  // With `fed`, the keys it holds of the rows written so far are taken when its tags are `specs`.
  void rebuild(std::vector<TagSpec> specs, int orderAfter, bool keepSame = false, KeyFeed* fed = nullptr);
  // From the first append to an empty exclusive table with tags: keys wait for finishIndex().
  void deferIndex();
  // Before the first write of an exclusive open: the structural index the header names but the
  // directory lacks is made anew (without tags, which only the lost file knew).
  void makeAbsentIndex();
  // The tags `specs` to build: entries copied from `from` where it has the same tag, the others
  // sorted from one pass over the rows; none at all when `empty`.
  std::vector<IndexFile::BuildTag> buildTags(const std::vector<TagSpec>& specs, IndexFile* from = nullptr,
                                             bool empty = false, KeyFeed* fed = nullptr);
  void repairAfterCrash();
  void finishIndex();
  void indexAnew();
  void dropIndex();
  void keepOldIndex();
  std::vector<TagSpec> tagSpecs() const;
  // The tag of the file that `s` names with the same expressions, or null.
  const IndexFile::Tag* sameTag(const TagSpec& s) const;
  // Whether records `a` and `b` give tag `t` the same key and inclusion (at one record number).
  bool sameKeyInputs(const IndexFile::Tag& t, const char* a, const char* b) const;
  // Keys in and out of a tag; a unique one keeps the entry of the first row of each key.
  void insertKey(IndexFile::Tag& t, const char* key, long r);
  void removeKey(IndexFile::Tag& t, const char* key, long r);
  // Tags whose keys this engine cannot compute, each with the error that says so.
  void noteUnreadableTags();
  // Where a key that may be null finds the field's null bit in a record.
  void placeNullBit(IndexFile::Tag& t) const;
  std::vector<Error> unreadable() const;

  // sections of shared work: a read or a write with the files revalidated first
  // A read with `lock` takes the lock in record order too (as a read in key order always does).
  void enter(bool write, bool lock = false);
  void leave(bool write);
  // Publishes what the held section wrote and lets its write byte go, with the table byte when
  // `withTable` (true then, once both went).
  bool endHeld(bool withTable = false);
  // A flush: publishes what the held section owes and keeps it held under the table lock.
  void flushHeld();
  // Undoes a held section after a failure: the files are read afresh at the next section.
  void dropHeld();
  void unhold(bool withTable = false);  // lets the held section's write byte go (and the table byte)
  void undoRows();
  // Another open of the same file in this thread ends its held section first, so that this
  // one sees its rows.
  void meetHeld();
  bool heldElsewhere();
  void revalidate(bool write);
  void revalidateFrom(const unsigned char* header);
  void repairShared(bool write);
  void exclusiveTurn(bool alone);
  void cover(bool take);
  // Runs a read of shared work: without locks while no writer is at work (checked before and
  // after), under the lock when a writer was.
  template <class F>
  auto reading(F&& op) -> decltype(op());
  bool beginOptimistic();
  // Watches the mapped header for a moment while a writer's mark stands; true once it is gone.
  bool awaitPublish();
  // Whether the read begun holds: it read nothing of the files, or the header shows no change
  // since it began (and no index work, when it read index pages).
  bool endOptimistic();
  // Whether the rows read ahead stay good: no writer has begun changing rows in place since the
  // header was last seen, and none was at it then (publishes that only appended leave them).
  bool rowsStand();
  bool rowsSettled() const;
  void publish();
  struct Section {
    Impl& m;
    const bool write;
    Section(Impl& impl, bool w, bool lock = false) : m(impl), write(w) { m.enter(w, lock); }
    ~Section() { m.leave(write); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;
  };
  size_t cacheSize() const { return opt.indexCacheBytes ? opt.indexCacheBytes : 32u * 1024 * 1024; }
};

// ---- helpers of the table_*.cpp files -----------------------------------------------------

namespace tablefile {

constexpr size_t kBlockBytes = 128 * 1024;        // read-ahead of a sequential walk
constexpr size_t kAppendBytes = 1024 * 1024;      // appended rows held before one write
constexpr uint8_t kLdid1250 = 0xC8;               // code page mark of Windows-1250
constexpr int kIndexMarkByte = 14;                 // header byte set while index writes are pending
constexpr int kCounterBytes = 16;                  // header bytes 16-19: change counter of shared work
constexpr int kGenerationBytes = 20;               // header bytes 20-23: index file generation
constexpr int kPublishedBytes = 24;                // header bytes a publish writes word by word
// Header bytes 24-27: the change number of the last publish that changed rows in place, set
// before those rows are written (rows read ahead outlive publishes that only append).
constexpr int kRowsChangedBytes = 24;
constexpr size_t kKeptBytes = 4 * 1024 * 1024;    // blocks kept of a walk that jumps

inline std::string lower(std::string s) { return lowerAscii(std::move(s)); }

inline std::string fileName(const fs::path& p) { return p.filename().string(); }

[[noreturn]] inline void fail(int number, const std::string& what, const std::string& part,
                              const char* op) {
  throw Error(number, what + " " + quote(part), op);
}

inline bool knownVersion(uint8_t v) {
  switch (v) {
    case 0x03: case 0x30: case 0x31: case 0x32: case 0x83: case 0x8B: case 0xF5: case 0x04:
      return true;
    default: return false;
  }
}

inline bool memoVersion(uint8_t v) { return v == 0x83 || v == 0x8B || v == 0xF5; }
// The versions whose header byte 28 says that a structural ".cdx" goes with the table (for the
// dBASE variants the byte names their own kind of index).
inline bool cdxVersion(uint8_t v) { return v == 0x03 || v == 0xF5 || v == 0x30 || v == 0x31 || v == 0x32; }
inline bool visualFox(uint8_t v) { return v == 0x30 || v == 0x31 || v == 0x32; }

inline int codePageOf(uint8_t ldid) {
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

inline fs::path withExtension(const fs::path& file) {
  fs::path p = file;
  if (!p.has_extension()) p += ".dbf";
  return p;
}

// The file `file` as found without regard to case (or as given, lower-cased, when absent).
inline fs::path locate(const fs::path& file) {
  fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::string name = fileName(file);
  if (auto f = findNoCase(dir, name)) return file.has_parent_path() ? *f : fs::path(f->filename());
  return file.has_parent_path() ? dir / lower(name) : fs::path(lower(name));
}

inline fs::path sibling(const fs::path& dbf, const char* ext) {
  fs::path p = dbf;
  p.replace_extension(ext);
  return locate(p);
}
}  // namespace tablefile
using namespace tablefile;

// ---- reading sections (a template: defined here for every file of the table) ----------------

template <class F>
auto Table::Impl::reading(F&& op) -> decltype(op()) {
  if (share.multi && share.depth == 0) meetHeld();
  if (!share.multi || share.depth > 0 || share.served) {
    Section s(*this, false);
    return op();
  }
  // The current row is kept aside, since a retry forgets the cached blocks it may point into.
  const long savedRecno = recno;
  const bool savedEof = eof, savedBof = bof, savedFound = found;
  const IndexFile::Cursor savedCursor = cursor;
  savedRow.assign(cur, cur + recLen);
  // A writer at work is waited for by the lock, which gives the turn when it is done.
  for (int attempt = 0; attempt < 3; ++attempt) {
    IndexFile* index = cdx.get();
    const uint32_t seen = index ? index->version() : 0;
    // A writer at work: its publish is a few writes away, watched for in the mapped header;
    // one that takes longer is waited for by the lock.
    if (!beginOptimistic() && !(awaitPublish() && beginOptimistic())) break;
    try {
      // What read nothing of the files saw only the cache, current when the header was seen.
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
    // What the attempt read may be half-written: the pages of every change since the one seen
    // before it are forgotten at the next look, and so are the cached rows.
    if (cdx && cdx.get() == index) cdx->rewind(seen);
    share.catchUp = true;
    if (!rowsStand()) forgetBlock();
    recno = savedRecno;
    eof = savedEof;
    bof = savedBof;
    found = savedFound;
    cursor = savedCursor;
    edit = savedRow;
    cur = eof ? blank.data() : edit.data();
  }
  // Under the lock, in record order too: a row across a page may be half written meanwhile.
  Section s(*this, false, true);
  return op();
}

}  // namespace kempa::table
