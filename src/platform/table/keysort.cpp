#include "platform/table/keysort.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/base/block_queue.h"
#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/table/codec.h"
#include "platform/table/table_errors.h"

namespace kempa::table {

namespace {

constexpr size_t kRunBuffer = 64 * 1024;  // read-ahead of each run in the file while merging
constexpr size_t kSmall = 32;             // entries sorted by insertion below this
constexpr size_t kAheadBytes = 64 * 1024; // entries of one block merged ahead
constexpr size_t kAheadBlocks = 4;        // blocks merged ahead and not yet taken

// Entries of `size` bytes, alike in their first `depth`, sorted by insertion.
void insertionSort(char* base, size_t n, size_t size, size_t depth, char* tmp) {
  for (size_t i = 1; i < n; ++i) {
    char* e = base + i * size;
    size_t j = i;
    while (j > 0 && std::memcmp(base + (j - 1) * size + depth, e + depth, size - depth) > 0) --j;
    if (j == i) continue;
    std::memcpy(tmp, e, size);
    std::memmove(base + (j + 1) * size, base + j * size, (i - j) * size);
    std::memcpy(base + j * size, tmp, size);
  }
}

// How many bytes from `depth` on every entry shares with the first.
size_t sharedBytes(const char* base, size_t n, size_t size, size_t depth) {
  size_t lcp = size - depth;
  const char* first = base + depth;
  for (size_t i = 1; i < n && lcp > 0; ++i) {
    const char* e = base + i * size + depth;
    size_t m = 0;
    while (m + 8 <= lcp) {
      uint64_t x, y;
      std::memcpy(&x, first + m, 8);
      std::memcpy(&y, e + m, 8);
      if (x != y) break;
      m += 8;
    }
    while (m < lcp && first[m] == e[m]) ++m;
    lcp = m;
  }
  return lcp;
}

// Entries of `size` bytes, alike in their first `depth`, put in buckets by their first byte
// from there on where they differ: on return `depth` is that byte and `count` the buckets'
// sizes, from `lo` to `hi`. False when they are alike to the end.
bool partition(char* base, size_t n, size_t size, size_t& depth, char* tmp, uint32_t* count, unsigned& lo,
               unsigned& hi) {
  for (;;) {
    if (depth >= size) return false;
    std::fill(count, count + 256, 0u);
    lo = 255;
    hi = 0;
    for (size_t i = 0; i < n; ++i) {
      unsigned c = static_cast<unsigned char>(base[i * size + depth]);
      ++count[c];
      lo = std::min(lo, c);
      hi = std::max(hi, c);
    }
    if (lo != hi) break;
    // A byte all of them share: so are, often, the next few (a code's leading zeros), found in
    // one pass rather than one pass each.
    depth += sharedBytes(base, n, size, depth + 1) + 1;
  }
  // Only the bytes that occur are visited: keys of digits fill ten buckets of the 256.
  uint32_t next[256], end[256];
  uint32_t at = 0;
  for (unsigned b = lo; b <= hi; ++b) {
    next[b] = at;
    at += count[b];
    end[b] = at;
  }
  // Each entry out of its bucket is carried to the next free place of its own, displacing the
  // one there, until one that belongs where the chain started comes back.
  for (unsigned b = lo; b <= hi; ++b) {
    while (next[b] < end[b]) {
      char* home = base + static_cast<size_t>(next[b]) * size;
      unsigned c = static_cast<unsigned char>(home[depth]);
      if (c == b) {
        ++next[b];
        continue;
      }
      char* carried = tmp;
      char* spare = tmp + size;
      std::memcpy(carried, home, size);
      while (c != b) {
        char* dst = base + static_cast<size_t>(next[c]++) * size;
        c = static_cast<unsigned char>(dst[depth]);
        std::memcpy(spare, dst, size);
        std::memcpy(dst, carried, size);
        std::swap(carried, spare);
      }
      std::memcpy(home, carried, size);
      ++next[b];
    }
  }
  return true;
}

// Entries of `size` bytes, alike in their first `depth`, sorted in place by their bytes from
// there on (a most-significant-byte radix sort: each byte at most once per entry, whatever the
// keys). Entries are unique (they end in their record number), so no order among equals is kept.
// `tmp` holds two entries.
void radixSort(char* base, size_t n, size_t size, size_t depth, char* tmp) {
  if (n < kSmall) {
    insertionSort(base, n, size, depth, tmp);
    return;
  }
  uint32_t count[256];
  unsigned lo, hi;
  if (!partition(base, n, size, depth, tmp, count, lo, hi)) return;
  size_t at = 0;
  for (unsigned b = lo; b <= hi; ++b) {
    if (count[b] > 1) radixSort(base + at * size, count[b], size, depth + 1, tmp);
    at += count[b];
  }
}

// The same on several threads: each takes the largest part left, splits it by its next byte
// where it is large (the parts it makes go back for any thread) and sorts it where it is not, so
// that only the first split runs alone.
void sortOnThreads(char* base, size_t n, size_t size) {
  std::vector<char> tmp(2 * size);
  const size_t threads = std::min<size_t>(4, std::max(1u, std::thread::hardware_concurrency()));
  if (n < (size_t{1} << 16) || threads < 2) {
    radixSort(base, n, size, 0, tmp.data());
    return;
  }
  struct Part {
    char* base;
    size_t n, depth;
  };
  const size_t large = n / (4 * threads);
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Part> work{{base, n, 0}};
  size_t busy = 0;  // parts being split or sorted
  auto run = [&] {
    std::vector<char> own(2 * size);
    std::vector<Part> made;
    std::unique_lock<std::mutex> l(mu);
    for (;;) {
      cv.wait(l, [&] { return !work.empty() || busy == 0; });
      if (work.empty()) return;  // and none is busy: no part comes any more
      auto it = std::max_element(work.begin(), work.end(), [](const Part& a, const Part& b) { return a.n < b.n; });
      Part p = *it;
      work.erase(it);
      ++busy;
      l.unlock();
      made.clear();
      uint32_t count[256];
      unsigned lo, hi;
      if (p.n <= large || p.n < kSmall) {
        radixSort(p.base, p.n, size, p.depth, own.data());
      } else if (partition(p.base, p.n, size, p.depth, own.data(), count, lo, hi)) {
        size_t at = 0;
        for (unsigned c = lo; c <= hi; ++c) {
          if (count[c] > 1) made.push_back({p.base + at * size, count[c], p.depth + 1});
          at += count[c];
        }
      }
      l.lock();
      --busy;
      work.insert(work.end(), made.begin(), made.end());
      cv.notify_all();
    }
  };
  std::vector<std::thread> running;
  try {
    for (size_t t = 1; t < threads; ++t) running.emplace_back(run);
  } catch (const std::system_error&) {
    // fewer threads: this one and those started share the parts
  }
  run();
  for (auto& th : running) th.join();
}

}  // namespace

void sortEntries(char* base, size_t n, size_t size) {
  if (n > 1 && size > 0) sortOnThreads(base, n, size);
}

struct KeySorter::Ahead {
  BlockQueue<std::vector<char>> blocks{kAheadBlocks};  // merged, not yet taken
  std::vector<char> cur;                                // the block being taken (reading thread)
  size_t pos = 0;
  std::thread thread;
};

KeySorter::~KeySorter() {
  if (!ahead_ || !ahead_->thread.joinable()) return;
  ahead_->blocks.stop();
  ahead_->thread.join();
}

KeySorter::KeySorter(int keyLen, size_t budgetBytes, size_t expected)
    : keyLen_(keyLen), entry_(static_cast<size_t>(keyLen) + 4) {
  heldBytes_ = budgetBytes / 3;
  if (expected > 0 && expected <= budgetBytes / entry_) {
    chunkEntries_ = expected;  // they all fit: sorted where they are, no run at all
  } else {
    // Two thirds of the budget for the entries being gathered, the rest for the runs kept packed.
    chunkEntries_ = std::max<size_t>(1024, budgetBytes / 3 * 2 / entry_);
  }
  if (expected > 0) grow(std::min(expected, chunkEntries_));
}

void KeySorter::add(const char* key, uint32_t rec) {
  if (count_ >= chunkEntries_) closeRun();
  // Grown by halves, never past the chunk: a doubling would overshoot the budget.
  if (count_ == room_) grow(std::min(chunkEntries_, std::max<size_t>(4096, room_ + room_ / 2)));
  const size_t at = count_ * entry_;
  char* e = chunk_.get() + at;
  std::memcpy(e, key, keyLen_);
  putBe32(e + keyLen_, rec);
  ++count_;
}

// Room for `entries`, the ones held kept. Left uninitialised: only the pages written are taken.
void KeySorter::grow(size_t entries) {
  std::unique_ptr<char[]> more(new char[entries * entry_]);
  if (count_ > 0) std::memcpy(more.get(), chunk_.get(), count_ * entry_);
  chunk_ = std::move(more);
  room_ = entries;
}

// The chunk, sorted, becomes a run: each entry as the count of leading bytes it shares with the
// one before, the rest of its key and its record.
void KeySorter::closeRun() {
  if (count_ == 0) return;
  sortOnThreads(chunk_.get(), count_, entry_);
  // Sized first, so that the run takes its own bytes and no more.
  auto shared = [this](size_t i) {
    if (i == 0) return size_t{0};
    const char* e = chunk_.get() + i * entry_;
    const char* prev = e - entry_;
    size_t dup = 0;
    while (dup < static_cast<size_t>(keyLen_) && dup < 255 && prev[dup] == e[dup]) ++dup;
    return dup;
  };
  size_t bytes = 0;
  for (size_t i = 0; i < count_; ++i) bytes += 1 + entry_ - shared(i);
  // The runs held make room first; a run that alone outgrows the room goes straight to the file,
  // a piece at a time, so that the chunk and the runs never hold more than the budget.
  if (held_ + bytes > heldBytes_) spillRuns();
  const bool held = bytes <= heldBytes_;
  Run run;
  std::vector<char> piece;
  std::vector<char>& out = held ? run.mem : piece;
  out.reserve(held ? bytes : kRunBuffer + entry_ + 1);
  if (!held) run.at = tmpEnd_;
  for (size_t i = 0; i < count_; ++i) {
    const size_t dup = shared(i);
    const char* e = chunk_.get() + i * entry_;
    out.push_back(static_cast<char>(dup));
    out.insert(out.end(), e + dup, e + entry_);
    if (!held && (out.size() >= kRunBuffer || i + 1 == count_)) {
      openTmp();
      tmp_.writeAt(out.data(), out.size(), tmpEnd_);
      tmpEnd_ += out.size();
      out.clear();
    }
  }
  if (held) held_ += run.mem.size();
  else run.end = tmpEnd_;
  runs_.push_back(std::move(run));
  count_ = 0;
}

File unnamedTemp() {
  static std::atomic<unsigned> serial{0};
  std::filesystem::path p = std::filesystem::temp_directory_path() /
                            ("kempa-sort-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  File f = File::create(p);
  std::error_code ec;
  std::filesystem::remove(p, ec);  // unnamed: nothing is left behind, whatever happens
  return f;
}

void KeySorter::openTmp() {
  if (!tmp_.isOpen()) tmp_ = unnamedTemp();
}

// The runs held in memory go to the temporary file, as they are.
void KeySorter::spillRuns() {
  for (Run& r : runs_) {
    if (r.mem.empty()) continue;
    openTmp();
    r.at = tmpEnd_;
    tmp_.writeAt(r.mem.data(), r.mem.size(), tmpEnd_);
    tmpEnd_ += r.mem.size();
    r.end = tmpEnd_;
    std::vector<char>().swap(r.mem);
  }
  held_ = 0;
}

// The run's next entry decoded into its head; false at its end.
bool KeySorter::advance(Run& r) {
  if (r.raw) {
    if (r.rawLeft == 0) return false;
    r.head = r.raw;
    r.raw += entry_;
    --r.rawLeft;
    return true;
  }
  const bool inFile = r.end > 0;
  if (inFile && r.buf.size() - r.pos < entry_ + 1 && r.at < r.end) {
    // An entry may straddle two reads: what is left of this one moves to the front.
    r.buf.erase(r.buf.begin(), r.buf.begin() + static_cast<ptrdiff_t>(r.pos));
    r.pos = 0;
    size_t have = r.buf.size();
    size_t n = static_cast<size_t>(std::min<uint64_t>(r.end - r.at, kRunBuffer));
    r.buf.resize(have + n);
    tmp_.readExact(r.buf.data() + have, n, r.at, err::kIndexDamaged);
    r.at += n;
  }
  const std::vector<char>& src = inFile ? r.buf : r.mem;
  if (r.pos >= src.size()) return false;
  const size_t dup = static_cast<unsigned char>(src[r.pos]);
  const size_t rest = entry_ - dup;
  if (dup > static_cast<size_t>(keyLen_) || r.pos + 1 + rest > src.size())
    throw Error(err::kIndexDamaged, "Fisier index deteriorat " + quote(tmp_.name()), "index");
  std::memcpy(r.cur.data() + dup, src.data() + r.pos + 1, rest);
  r.pos += 1 + rest;
  r.head = r.cur.data();
  return true;
}

bool KeySorter::before(size_t a, size_t b) const {
  return std::memcmp(runs_[a].head, runs_[b].head, entry_) < 0;
}

void KeySorter::finish() {
  if (runs_.empty()) {
    sortOnThreads(chunk_.get(), count_, entry_);  // it all fitted: served from memory
    pos_ = 0;
    return;
  }
  if (count_ > 0) {
    // The last chunk is merged as it stands, sorted, beside the packed runs.
    sortOnThreads(chunk_.get(), count_, entry_);
    Run run;
    run.raw = chunk_.get();
    run.rawLeft = count_;
    runs_.push_back(std::move(run));
  }
  auto later = [this](size_t a, size_t b) { return before(b, a); };
  for (size_t i = 0; i < runs_.size(); ++i) {
    runs_[i].cur.assign(entry_, '\0');
    if (advance(runs_[i])) heap_.push_back(i);
  }
  std::make_heap(heap_.begin(), heap_.end(), later);
  ahead_ = std::make_unique<Ahead>();
  try {
    ahead_->thread = std::thread([this] { mergeAhead(); });
  } catch (const std::system_error&) {
    ahead_.reset();  // no thread to be had: merged as it is taken
  }
}

// The merged entries in blocks, a few ahead of the taking.
void KeySorter::mergeAhead() {
  auto& q = ahead_->blocks;
  try {
    for (bool more = true; more;) {
      std::vector<char> b = q.spare();
      b.clear();
      const char* key;
      uint32_t rec;
      while (b.size() + entry_ <= kAheadBytes && (more = merged(key, rec))) b.insert(b.end(), key, key + entry_);
      if (!b.empty() && !q.put(std::move(b))) return;
    }
    q.end();
  } catch (...) {
    q.end(std::current_exception());
  }
}

bool KeySorter::next(const char*& key, uint32_t& rec) {
  if (runs_.empty()) {
    if (pos_ >= count_) return false;
    key = chunk_.get() + pos_ * entry_;
    rec = getBe32(key + keyLen_);
    ++pos_;
    return true;
  }
  if (!ahead_) return merged(key, rec);
  Ahead& a = *ahead_;
  if (a.pos >= a.cur.size()) {
    // The block taken goes back only now, so that its last key stayed valid.
    if (a.cur.capacity() > 0) a.blocks.giveBack(std::exchange(a.cur, {}));
    if (!a.blocks.take(a.cur)) return false;
    a.pos = 0;
  }
  key = a.cur.data() + a.pos;
  rec = getBe32(key + keyLen_);
  a.pos += entry_;
  return true;
}

bool KeySorter::merged(const char*& key, uint32_t& rec) {
  auto later = [this](size_t a, size_t b) { return before(b, a); };
  // The run that gave the last entry moves on only now, so that its key stayed valid.
  if (given_) {
    given_ = false;
    if (advance(runs_[heap_.back()])) std::push_heap(heap_.begin(), heap_.end(), later);
    else heap_.pop_back();
  }
  if (heap_.empty()) return false;
  std::pop_heap(heap_.begin(), heap_.end(), later);
  const Run& r = runs_[heap_.back()];
  given_ = true;
  key = r.head;
  rec = getBe32(r.head + keyLen_);
  return true;
}

}  // namespace kempa::table
