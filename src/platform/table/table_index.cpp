// The index file of a table: opening, building and repairing it.
#include "platform/table/table.h"
#include "platform/table/append_rows.h"

#include <sys/stat.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/table/codec.h"
#include "platform/table/keysort.h"
#include "platform/table/lock.h"
#include "platform/table/table_impl.h"

namespace kempa::table {

// ---- index files ----------------------------------------------------------------------------

void Table::Impl::openIndex() {
  cdx.reset();
  cursor = {};
  fs::path p = sibling(path, ".cdx");
  cdxPath = p;
  indexAbsent = false;
  if (!fs::exists(p)) {
    // Read-only work goes on without it; the first write or re-index makes it anew.
    // (Beside a dBASE production index the byte names that one.)
    indexAbsent = (flags & 0x01) && cdxVersion(version) && !fs::exists(sibling(path, ".mdx"));
    return;
  }
  if (opt.withoutIndex) return;
  cdx = IndexFile::open(p, !opt.readOnly, fields, cacheSize());
  guardIndex();
  noteUnreadableTags();
}

void Table::Impl::noteUnreadableTags() {
  // A name that only the database container holds (the long name of a field): the tag cannot be
  // computed here, while the others of the file are served.
  if (!cdx) return;
  for (auto& t : cdx->tags()) placeNullBit(t);
  for (auto& t : cdx->tags())
    if (t.compileError == err::kExprName && dbcBound) {
      t.compileError = err::kTagUnreadable;
      t.compileMessage =
          "Eticheta " + quote(fileName(cdx->path()) + " " + lowerAscii(t.def.name)) + " nu poate fi citita";
    }
}

void Table::Impl::placeNullBit(IndexFile::Tag& t) const {
  const int bit = t.field >= 0 && t.field < static_cast<int>(nullBits.size()) ? nullBits[t.field] : -1;
  if (t.nullable && bit >= 0 && nullFlagsAt >= 0 && bit / 8 < nullFlagsWidth) {
    t.nullByte = nullFlagsAt + bit / 8;
    t.nullMask = static_cast<uint8_t>(1u << (bit % 8));
  }
}

std::vector<Error> Table::Impl::unreadable() const {
  std::vector<Error> out;
  if (cdx)
    for (const auto& t : cdx->tags())
      if (t.key.empty() && t.compileError) out.emplace_back(t.compileError, t.compileMessage, "index");
  return out;
}

void Table::Impl::insertKey(IndexFile::Tag& t, const char* key, long r) {
  const uint32_t rec = static_cast<uint32_t>(r);
  if (t.unique) {
    // The first row of a key holds it: a later one is left out, an earlier one takes its place.
    uint32_t holder = cdx->firstRecOf(t, key);
    if (holder != IndexFile::kNone && holder < rec) return;
    if (holder != IndexFile::kNone) cdx->remove(t, key, holder);
  }
  cdx->insert(t, key, rec);
}

void Table::Impl::removeKey(IndexFile::Tag& t, const char* key, long r) {
  if (!cdx->remove(t, key, static_cast<uint32_t>(r)) || !t.unique) return;
  // The next row holding the key, if any, takes it over, as a re-index would give it.
  std::string k;
  for (long o = 1; o <= count; ++o) {
    if (o == r) continue;
    const char* rp = fetch(o);
    if (!IndexFile::included(t, rp, o)) continue;
    IndexFile::makeKey(t, rp, k, o);
    if (std::memcmp(k.data(), key, t.keyLen) == 0) {
      cdx->insert(t, key, static_cast<uint32_t>(o));
      return;
    }
  }
}

namespace {

constexpr size_t kSortBytes = 16u * 1024 * 1024;  // keys held at least, for all tags built at once

// The keys of the tags sorted from the rows, gathered in one pass over them: with several tags,
// each tag's keys are made and sorted on a thread of its own from the blocks given to it, read
// here from the file or handed over as a whole-table write makes them.
struct RowPass {
  std::vector<IndexFile::Tag> tags;
  std::vector<std::unique_ptr<KeySorter>> sorters;
  bool started = false;
  bool filled = false;  // every row given: the sorters serve their keys
  long next = 1;        // the row the next block begins with
  int recLen = 0;

  ~RowPass() {
    stop();
    sorters.clear();
#ifdef __GLIBC__
    // The runs were taken on the tags' threads: their arenas keep the pages freed unless asked.
    if (started) malloc_trim(0);
#endif
  }

  // The keys of tag `j` from the rows in `buf`, the first of them row `first`.
  void keys(size_t j, const char* buf, long first, long n, std::string& k) {
    const IndexFile::Tag& t = tags[j];
    KeySorter& s = *sorters[j];
    for (long i = 0; i < n; ++i) {
      const char* rp = buf + static_cast<size_t>(i) * static_cast<size_t>(recLen);
      const long at = first + i;
      if (!IndexFile::included(t, rp, at)) continue;
      IndexFile::makeKey(t, rp, k, at);
      s.add(k.data(), static_cast<uint32_t>(at));
    }
  }

  void start(int rowLen, size_t budget, long expected) {
    started = true;
    recLen = rowLen;
    // The budget is shared so that every tag spills (if at all) after as many rows.
    size_t per = 0;
    for (const auto& t : tags) per += static_cast<size_t>(t.keyLen) + 4;
    for (const auto& t : tags)
      sorters.push_back(std::make_unique<KeySorter>(t.keyLen, budget / per * (t.keyLen + 4),
                                                    static_cast<size_t>(std::max<long>(expected, 0))));
    if (tags.size() < 2) return;
    done.assign(tags.size(), 0);
    failed.resize(tags.size());
    for (size_t j = 0; j < tags.size(); ++j) threads.emplace_back([this, j] { work(j); });
  }

  // Room for the `n` rows of the next block; a block is filled again only once every tag's
  // thread is past it.
  char* slot(long n) {
    std::vector<char>& buf = freeBlock();
    buf.resize(static_cast<size_t>(n) * static_cast<size_t>(recLen));
    return buf.data();
  }
  // The same with the rows already in `rows`, swapped in: `rows` gets the block's old buffer.
  void hand(std::vector<char>& rows, long n) {
    freeBlock().swap(rows);
    give(n);
  }
  // The `n` rows put in the slot, from row `next`.
  void give(long n) {
    const long first = next;
    next += n;
    if (threads.empty()) {
      if (!sorters.empty()) keys(0, one.data(), first, n, k1);
      return;
    }
    Block& blk = ring[static_cast<size_t>(ready % kRing)];
    blk.first = first;
    blk.n = n;
    {
      std::lock_guard<std::mutex> l(mu);
      ++ready;
    }
    cv.notify_all();
  }
  // Every row given: the sorters finish; throws what a tag's thread threw.
  void end() {
    filled = true;
    if (threads.empty()) {
      if (!sorters.empty()) sorters[0]->finish();
      return;
    }
    {
      std::lock_guard<std::mutex> l(mu);
      ended = true;
    }
    cv.notify_all();
    for (auto& th : threads) th.join();
    threads.clear();
    for (auto& e : failed)
      if (e) std::rethrow_exception(e);
  }
  // The threads stop where they are (the keys are not to be served).
  void stop() {
    if (threads.empty()) return;
    {
      std::lock_guard<std::mutex> l(mu);
      stopped = true;
    }
    cv.notify_all();
    for (auto& th : threads) th.join();
    threads.clear();
  }

  // fill() at the first pull of any tag, whichever thread builds its tree; its failure is
  // every tag's.
  void fillOnce(File& dbf, long count, int headerLen, int rowLen, size_t budget) {
    std::lock_guard<std::mutex> l(fillMu);
    if (fillFailed) std::rethrow_exception(fillFailed);
    if (filled) return;
    try {
      fill(dbf, count, headerLen, rowLen, budget);
    } catch (...) {
      fillFailed = std::current_exception();
      throw;
    }
  }

  // The rows from `next` to `count` read from the file, then the end.
  void fill(File& dbf, long count, int headerLen, int rowLen, size_t budget) {
    if (!started) start(rowLen, budget, count);
    filled = true;  // once: a failure here fails the build
    const long inBlock = std::max<long>(1, static_cast<long>(kBlockBytes / recLen));
    try {
      while (next <= count) {
        const long n = std::min(inBlock, count - next + 1);
        char* buf = slot(n);
        dbf.readExact(buf, static_cast<size_t>(n) * recLen, headerLen + static_cast<uint64_t>(next - 1) * recLen,
                      err::kTableDamaged);
        give(n);
      }
    } catch (...) {
      stop();
      throw;
    }
    end();
  }

 private:
  static constexpr long kRing = 8;
  struct Block {
    std::vector<char> buf;
    long first = 0, n = 0;
  };

  // The buffer of the next block, once every tag's thread is past what it held.
  std::vector<char>& freeBlock() {
    if (threads.empty()) return one;
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [&] { return *std::min_element(done.begin(), done.end()) > ready - kRing; });
    return ring[static_cast<size_t>(ready % kRing)].buf;
  }

  void work(size_t j) {
    try {
      std::string k;
      for (long b = 0;; ++b) {
        {
          std::unique_lock<std::mutex> l(mu);
          cv.wait(l, [&] { return ready > b || ended || stopped; });
          if (stopped) return;
          if (ready <= b) break;
        }
        const Block& blk = ring[static_cast<size_t>(b % kRing)];
        keys(j, blk.buf.data(), blk.first, blk.n, k);
        {
          std::lock_guard<std::mutex> l(mu);
          done[j] = b + 1;
        }
        cv.notify_all();
      }
      sorters[j]->finish();
    } catch (...) {
      failed[j] = std::current_exception();
      std::lock_guard<std::mutex> l(mu);
      done[j] = std::numeric_limits<long>::max();  // never waited for again
      cv.notify_all();
    }
  }

  std::mutex fillMu;
  std::exception_ptr fillFailed;
  std::vector<Block> ring = std::vector<Block>(kRing);
  std::vector<char> one;  // the block of a single tag, keyed here
  std::string k1;
  std::mutex mu;
  std::condition_variable cv;
  long ready = 0;                 // blocks given
  bool ended = false;             // no more blocks come
  bool stopped = false;           // the keys are not wanted: the threads stop
  std::vector<long> done;         // blocks each thread is through
  std::vector<std::exception_ptr> failed;
  std::vector<std::thread> threads;
};

// A tag compiled over the table's fields, with the kind of a tag of another tool it replaces.
IndexFile::Tag compileTag(Table::Impl& m, const TagSpec& s) {
  IndexFile::Tag t;
  t.def = s;
  t.key = Expr::compile(s.key, m.fields);
  if (!s.forExpr.empty()) {
    t.cond = Expr::compile(s.forExpr, m.fields);
    if (t.cond.kind() != Value::Kind::Logical)
      fail(err::kExprType, "Tipuri nepotrivite in expresie", s.forExpr, "index");
  }
  // A tag of another tool built again keeps its kind: unique, descending, keys that may be null.
  if (const IndexFile::Tag* was = m.sameTag(s)) {
    t.options = was->options;
    t.unique = was->unique;
    t.descending = was->descending;
    t.nullable = was->nullable;
  }
  IndexFile::settleCode(t, m.fields, false);
  m.placeNullBit(t);
  if (t.keyLen <= 0 || t.keyLen > IndexFile::kMaxKey)
    fail(err::kKeyTooLong, "Cheie de index prea lunga", s.name, "index");
  return t;
}

bool sameKeys(const IndexFile::Tag& a, const IndexFile::Tag& b) {
  return a.def.name == b.def.name && a.def.key == b.def.key && a.def.forExpr == b.def.forExpr &&
         a.keyLen == b.keyLen && a.kind == b.kind && a.code == b.code && a.nullable == b.nullable &&
         a.nullByte == b.nullByte && a.nullMask == b.nullMask && a.options == b.options && a.unique == b.unique &&
         a.descending == b.descending;
}

}  // namespace

// The keys made from rows handed over as they were written (see TagKeys).
struct KeyFeed {
  const Table::Impl* table = nullptr;
  std::vector<TagSpec> specs;     // the tags
  std::shared_ptr<RowPass> pass;  // their keys; null when none are fed, once taken or given up

  // Whether the tags `specs` of `m` may take the keys fed: the same tags over the rows fed,
  // which the table still holds.
  bool fits(Table::Impl& m, const std::vector<TagSpec>& specs) const {
    if (!pass || table != &m || specs.size() != pass->tags.size() || pass->next - 1 > m.count) return false;
    for (size_t i = 0; i < specs.size(); ++i)
      if (!sameKeys(compileTag(m, specs[i]), pass->tags[i])) return false;
    return true;
  }
};

TagKeys::TagKeys(Table& dst, std::span<const TagSpec> tags, long expected) : feed_(std::make_unique<KeyFeed>()) {
  Table::Impl& d = Table::Impl::of(dst);
  feed_->specs.assign(tags.begin(), tags.end());
  if (d.count != 0 || d.share.multi || tags.empty()) return;  // only rows from the first are fed
  auto pass = std::make_shared<RowPass>();
  for (const TagSpec& s : tags) pass->tags.push_back(compileTag(d, s));
  pass->start(d.recLen, std::max(d.cacheSize(), kSortBytes), expected);
  feed_->table = &d;
  feed_->pass = std::move(pass);
}

TagKeys::~TagKeys() = default;

bool TagKeys::take(std::vector<char>& rows, long first, long n) {
  if (!feed_->pass) return false;
  if (first != feed_->pass->next) {
    feed_->pass.reset();  // rows missed: the tags read them all from the file
    return false;
  }
  feed_->pass->hand(rows, n);
  return true;
}

void reindex(Table& dst, TagKeys& keys) {
  Table::Impl& m = Table::Impl::of(dst);
  m.requireTagWork("reindex");
  Table::Impl::Section w(m, true);
  m.rebuild(keys.feed_->specs, -1, false, keys.feed_.get());
  if (m.share.multi) m.publish();
}

std::vector<IndexFile::BuildTag> Table::Impl::buildTags(const std::vector<TagSpec>& specs,
                                                         IndexFile* from, bool empty, KeyFeed* fed) {
  flushRewrites();  // the rows are read from the file
  std::vector<IndexFile::BuildTag> out;
  std::shared_ptr<RowPass> pass;
  if (fed && !empty && !from && fed->fits(*this, specs)) pass = std::move(fed->pass);
  const bool given = pass != nullptr;
  if (!given) pass = std::make_shared<RowPass>();
  for (const TagSpec& s : specs) {
    IndexFile::Tag t = compileTag(*this, s);
    const IndexFile::Tag* was = sameTag(s);
    IndexFile::BuildTag bt;
    bt.def = s;
    bt.keyLen = t.keyLen;
    bt.kind = t.kind;
    bt.options = t.options;
    bt.descending = t.descending;
    bt.unique = t.unique;
    if (empty) {
      bt.next = [](const char*&, uint32_t&) { return false; };
    } else if (!given && from && was && !was->key.empty() && was->keyLen == t.keyLen &&
               !(bt.pages = from->treePages(*was)).empty()) {
      // Its pages as they stand: the entries a sort of the rows would give.
      bt.copyFrom = from;
    } else {
      const size_t j = given ? out.size() : pass->tags.size();
      if (!given) pass->tags.push_back(t);
      std::string last;  // a unique tag's key written last
      // The rows are read for every sorted tag at the first pull of any of them.
      bt.next = [this, pass, j, last, filled = false](const char*& key, uint32_t& rec) mutable {
        if (!filled) pass->fillOnce(dbf, count, headerLen, recLen, std::max(cacheSize(), kSortBytes));
        filled = true;
        std::unique_ptr<KeySorter>& sk = pass->sorters[j];
        if (!sk) return false;
        const IndexFile::Tag& t = pass->tags[j];
        while (sk->next(key, rec)) {
          if (!t.unique) return true;
          if (!last.empty() && std::memcmp(last.data(), key, t.keyLen) == 0) continue;
          last.assign(key, t.keyLen);
          return true;
        }
        sk.reset();  // the memory goes back as soon as the tag is written
        return false;
      };
    }
    out.push_back(std::move(bt));
  }
  return out;
}

namespace {

bool sameSpec(const TagSpec& a, const TagSpec& b) {
  return equalNoCase(a.name, b.name) && a.key == b.key && a.forExpr == b.forExpr;
}

// One tag added after the others, or the one added last dropped again, leaving the other tags'
// pages where they are (a temporary tag costs its own keys alone); false, with nothing done but
// the mark of index work, when `specs` ask for more.
bool changeInPlace(Table::Impl& m, const std::vector<TagSpec>& specs, int orderAfter) {
  IndexFile& ix = *m.cdx;
  for (const auto& t : ix.tags())
    if (t.key.empty()) return false;  // a tag not computed here is built again with the others
  const std::vector<TagSpec> had = m.tagSpecs();
  const bool add = specs.size() == had.size() + 1 && std::equal(had.begin(), had.end(), specs.begin(), sameSpec) &&
                   ix.findTag(specs.back().name) < 0;
  size_t drop = 0;
  if (!add) {
    if (specs.size() + 1 != had.size()) return false;
    while (drop < specs.size() && sameSpec(specs[drop], had[drop])) ++drop;
    if (!std::equal(specs.begin() + static_cast<ptrdiff_t>(drop), specs.end(),
                    had.begin() + static_cast<ptrdiff_t>(drop) + 1, sameSpec))
      return false;
  }
  std::vector<IndexFile::BuildTag> bts;
  if (add) bts = m.buildTags({specs.back()});
  m.markIndex();
  m.cursor = {};
  try {
    if (add) ix.appendTag(bts[0], m.fields);
    else if (!ix.dropAppended(static_cast<int>(drop))) return false;
  } catch (...) {
    // As after a failed build: the index is built again from the rows.
    bts.clear();
    m.cdx.reset();
    m.tag = -1;
    if (m.share.multi) m.keepOldIndex();
    else m.pendingIndex = Table::Impl::PendingIndex{specs, orderAfter};
    throw;
  }
  bts.clear();
  ++m.share.generation;  // published with the header: other opens read the directory afresh
  m.noteUnreadableTags();
  m.staleIndex = false;
  m.indexAbsent = false;
  m.tag = orderAfter;
  m.cursor = {};
  m.clearIndexMark();
  return true;
}

}  // namespace

// Writes the index anew with `specs` built from the data; `orderAfter` is the tag to order by
// afterwards (-1 record order).
void Table::Impl::rebuild(std::vector<TagSpec> specs, int orderAfter, bool keepSame, KeyFeed* fed) {
  // The rows reach the file, but a mark of pending index work stays until the new index stands.
  commit();
  if (!share.multi) {
    flushAppends();
    if (headerDirty) writeHeader();
  }
  // A table whose keys wait gets its tags without entries: they are sorted at finishIndex().
  const bool copy = keepSame && !staleIndex && !deferKeys && cdx;
  if (copy) cdx->flush();
  if (copy && changeInPlace(*this, specs, orderAfter)) return;
  std::vector<IndexFile::BuildTag> bts = buildTags(specs, copy ? cdx.get() : nullptr, deferKeys, fed);
  if (cdxPath.empty()) cdxPath = sibling(path, ".cdx");
  if (specs.empty() && !cdx && !indexAbsent) {
    clearIndexMark();
    return;
  }
  markIndex();
  // The index open until now is read while the new one is written beside it, when tags are
  // copied from it.
  std::unique_ptr<IndexFile> was = std::move(cdx);
  cursor = {};
  try {
    IndexFile::build(cdxPath, bts);
  } catch (...) {
    bts.clear();
    was.reset();
    // The mark stays until the index is built. Alone, the rows are kept without tags meanwhile;
    // shared, the old file is kept open, for the next section to repair it like a dead writer's.
    tag = -1;
    if (share.multi) keepOldIndex();
    else pendingIndex = PendingIndex{specs, orderAfter};
    throw;
  }
  bts.clear();
  was.reset();
  ++share.generation;  // published with the header: other opens read the new file afresh
  if (!(flags & 0x01)) {
    flags |= 0x01;
    char b = static_cast<char>(flags);
    dbf.writeAt(&b, 1, 28);
  }
  cdx = IndexFile::open(cdxPath, true, fields, cacheSize());
  guardIndex();
  noteUnreadableTags();
  staleIndex = false;
  indexAbsent = false;
  tag = orderAfter;
  cursor = {};
  if (deferKeys && count > 0) return;  // the mark stays for the keys still to come
  deferKeys = false;
  clearIndexMark();
}

void Table::Impl::deferIndex() {
  markIndex();
  deferKeys = true;
}

namespace {
Table::Impl& opened(const std::unique_ptr<Table::Impl>& p) {
  if (!p) throw Error(err::kNotOpen, "Tabela nedeschisa " + quote(""), "tabela");
  return *p;
}
}  // namespace

void Table::reindex(std::span<const TagSpec> tags) {
  Impl& m = opened(impl_);
  m.requireTagWork("reindex");
  Impl::Section w(m, true);
  m.rebuild(std::vector<TagSpec>(tags.begin(), tags.end()), -1);
  if (m.share.multi) m.publish();
}

std::vector<Error> Table::unreadableTags() const { return opened(impl_).unreadable(); }

void Table::Impl::makeAbsentIndex() {
  if (!indexAbsent || share.multi || opt.withoutIndex || opt.readOnly) return;
  if (cdxPath.empty()) cdxPath = sibling(path, ".cdx");
  if (fs::exists(cdxPath)) return;
  rebuild({}, tag);
}

// After a failed build: the index file as it stands (the build wrote beside it) open again.
void Table::Impl::keepOldIndex() {
  try {
    if (fs::exists(cdxPath)) cdx = IndexFile::open(cdxPath, !opt.readOnly, fields, cacheSize());
    guardIndex();
    noteUnreadableTags();
  } catch (const Error&) {
    staleIndex = true;
  }
  tag = -1;
  cursor = {};
}

const IndexFile::Tag* Table::Impl::sameTag(const TagSpec& s) const {
  if (!cdx) return nullptr;
  for (const auto& t : cdx->tags())
    if (equalNoCase(t.def.name, s.name) && t.def.key == s.key && t.def.forExpr == s.forExpr) return &t;
  return nullptr;
}

std::vector<TagSpec> Table::Impl::tagSpecs() const {
  std::vector<TagSpec> specs;
  if (cdx)
    for (const auto& t : cdx->tags()) specs.push_back(t.def);
  return specs;
}

// The rows changed under the whole index (pack, zap): it is built anew before any other use.
void Table::Impl::indexAnew() {
  dropIndex();
  finishIndex();
}

// The index is let go until it is built anew from the rows (finishIndex).
void Table::Impl::dropIndex() {
  if (!cdx) return;
  pendingIndex = PendingIndex{tagSpecs(), tag};
  cdx.reset();
  tag = -1;
  cursor = {};
}

void Table::Impl::finishIndex() {
  if (deferKeys && !pendingIndex) {
    deferKeys = false;
    try {
      rebuild(tagSpecs(), tag);
    } catch (...) {
      // Stopped before the build (the rows refused by a full disk): the keys still wait. A
      // build that failed leaves the index pending instead.
      deferKeys = cdx != nullptr && !pendingIndex;
      throw;
    }
    return;
  }
  if (!pendingIndex) return;
  PendingIndex p = std::move(*pendingIndex);
  pendingIndex.reset();
  rebuild(std::move(p.specs), p.order);
}

void Table::Impl::repairAfterCrash() {
  // The rows the header counts are the table (records past them were never appended); the
  // index is rebuilt from them.
  if (!cutShort) {
    char eofMark = 0x1A;
    dbf.writeAt(&eofMark, 1, headerLen + static_cast<uint64_t>(count) * recLen);
  }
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

}  // namespace kempa::table
