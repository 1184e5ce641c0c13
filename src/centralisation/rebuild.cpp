// The four rebuilds of the central base as data over one engine. The gathered rows are read
// once in record order and ordered by key in memory (key and record number a row), the totals
// summed on the way by indicator for all sectors, each sector and each composite (on other
// threads); the unit rows go into a new set of the base's files in key order and the totals
// follow them. The
// zero purge and the tags are applied to the new set, which commit() swaps in as one step:
// whatever fails before that leaves the old base whole.
#include "centralisation/rebuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "batches/central_update.h"
#include "centralisation/rows.h"
#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/block_queue.h"
#include "platform/base/error.h"
#include "platform/screen/confirm.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/screen/window.h"
#include "platform/table/append_rows.h"
#include "platform/table/bulk.h"
#include "platform/table/keysort.h"

namespace kempa::centralisation {

namespace {

namespace tb = kempa::table;
namespace fs = std::filesystem;
namespace sc = kempa::screen;

constexpr const char* kHeading = "Centralizare initiala";
constexpr const char* kCancelled = "Baza de date centrala se anuleaza!";
constexpr const char* kExclusive = "Baza in lucru exclusiv!";
constexpr const char* kEmptyL4 = "ATENTIE!! Goliti fisierul L4,existent pe server? d,n:";
constexpr const char* kDone = "Centralizare terminata!";
constexpr const char* kDoubles = "Randuri duble in L4: ";
constexpr const char* kDoublesAsk = "Randuri duble in L4. Continuati? (d/n)";
constexpr const char* kWouldBeEmpty = "Baza centrala ar ramane goala: refacere neefectuata";

const std::vector<std::pair<std::string, std::string>> kSparedD = {
    {"01", "04"}, {"12", "12"}, {"17", "19"}, {"26", "29"}};
const std::vector<std::pair<std::string, std::string>> kSparedD1 = {
    {"01", "04"}, {"17", "19"}, {"26", "29"}, {"60", "63"}, {"66", "73"}, {"90", "97"}};
const std::vector<std::pair<std::string, std::string>> kSparedD2 = {
    {"01", "04"}, {"17", "19"}, {"26", "29"}, {"60", "63"}, {"70", "73"}, {"90", "97"}};
const std::vector<std::string> kComposite3 = {"13574005", "11370190", "11697800",
                                              "28735088", "4420490",  "27926330"};

std::vector<RebuildConfig> makeConfigs() {
  using K = RebuildConfig::Keep;
  return {
      {"cends", "D.Centralizare Obisnuita", K::all, {}, {{"3", kComposite3, {}, "l9"}}, kSparedD},
      {"cends_bnr",
       "D1.Centralizare -fara CNVM, CSA, CSSPP",
       K::allBut,
       {"6367015", "14045240", "18210625", "31588130"},
       {{"3", kComposite3, {}, "l9"}, {"8", {}, {"1", "6"}, "l10"}},
       kSparedD1},
      {"cends_bnr_3tit",
       "D2.Centralizare -3 tit.(CNVM, CSA, CSSPP)",
       K::only,
       {"6367015", "14045240", "18210625"},
       {{"8", {}, {"1", "6"}, "l10"}},
       kSparedD2},
      {"cends_tit_pensii",
       "D3.Centralizare -MAPN,MAI,SRI(activ.proprie+pensii)",
       K::only,
       {"11424532", "28735088", "4267095", "4420490", "4204275", "27926330"},
       {{"7", {"11424532", "28735088"}, {}, "l8"},
        {"8", {"4267095", "4420490"}, {}, "l9"},
        {"9", {"4204275", "27926330"}, {}, "l10"}},
       kSparedD2},
  };
}

bool startsWithAny(std::string_view codord, const std::vector<std::string>& prefixes) {
  for (const std::string& p : prefixes)
    if (codord.substr(0, p.size()) == p) return true;
  return false;
}

// One gathered row taken: its key and record number, big-endian, so that entries sorted by
// their bytes come in key order and, within a key, in the gathered table's order.
struct Entry {
  char key[kKeyWidth];
  unsigned char rec[4];
  long recno() const { return static_cast<long>(tb::getBe32(rec)); }
};
static_assert(sizeof(Entry) == kKeyWidth + 4);

using Sums = std::map<std::string, Cents>;  // by codform + tipind + codind

constexpr char kBlankUnit[] = "          ";

// The totals of the unit rows: each indicator numbered at its first row, each group's sums held
// by that number; Sums by indicator at the end.
class Totals {
 public:
  struct Group {
    std::vector<Cents> sum;  // by indicator number
    std::vector<char> in;    // whether a row of the indicator came into the group
    void add(int ind, const Cents& v, int sign) {
      if (sum.size() <= static_cast<size_t>(ind)) {
        sum.resize(static_cast<size_t>(ind) + 1, Cents{});
        in.resize(static_cast<size_t>(ind) + 1, 0);
      }
      Cents& c = sum[static_cast<size_t>(ind)];
      for (int i = 0; i < kVals; ++i) c[static_cast<size_t>(i)] += sign * v[static_cast<size_t>(i)];
      in[static_cast<size_t>(ind)] = 1;
    }
  };

  explicit Totals(const std::vector<Composite>& comps) : composites(comps.size()), comps_(comps) {}

  // Adds (sign 1) or takes back (sign -1) the amounts of a unit row of key `key`: to all
  // sectors, its sector and each composite it belongs to.
  void add(std::string_view key, const Cents& v, int sign = 1) {
    const int ind = indicator(key.substr(12));
    const std::string_view codord = key.substr(2, 10);
    grand.add(ind, v, sign);
    sector(static_cast<unsigned char>(key[1])).add(ind, v, sign);
    for (size_t c = 0; c < comps_.size(); ++c) {
      const Composite& comp = comps_[c];
      bool member = comp.sectors.empty() ? startsWithAny(codord, comp.units)
                                         : std::find(comp.sectors.begin(), comp.sectors.end(),
                                                     key.substr(1, 1)) != comp.sectors.end();
      if (member) composites[c].add(ind, v, sign);
    }
  }

  int indicator(std::string_view ind) {
    auto it = numbers_.find(ind);
    if (it != numbers_.end()) return it->second;
    names_.emplace_back(ind);
    const int n = static_cast<int>(names_.size()) - 1;
    numbers_.emplace(names_.back(), n);
    return n;
  }
  Group& sector(unsigned char code) {
    auto& g = sectors[code];
    if (!g) g = std::make_unique<Group>();
    return *g;
  }
  // Adds the sums of `o`, a Totals of the same composites.
  void add(const Totals& o) {
    auto into = [&](Group& to, const Group& from) {
      for (size_t i = 0; i < from.in.size(); ++i)
        if (from.in[i]) to.add(indicator(o.names_[i]), from.sum[i], 1);
    };
    into(grand, o.grand);
    for (size_t c = 0; c < sectors.size(); ++c)
      if (o.sectors[c]) into(sector(static_cast<unsigned char>(c)), *o.sectors[c]);
    for (size_t c = 0; c < composites.size(); ++c) into(composites[c], o.composites[c]);
  }
  Sums sums(const Group& g) const {
    Sums s;
    for (size_t i = 0; i < g.in.size(); ++i)
      if (g.in[i]) s.emplace(names_[i], g.sum[i]);
    return s;
  }

  Group grand;                                         // all sectors
  std::array<std::unique_ptr<Group>, 256> sectors;     // by the byte of codsect
  std::vector<Group> composites;                       // in the configuration's order

 private:
  const std::vector<Composite>& comps_;                // of the configuration
  std::deque<std::string> names_;                      // of each number (addresses stay)
  std::unordered_map<std::string_view, int> numbers_;  // over names_
};

// What the summing notes of each row's amounts: bits 0-14 as RowLayout::cents gives them (the
// stored text copied as it is), the last bit when all of them are zero.
using Marks = std::vector<uint16_t>;  // by record number
constexpr uint16_t kAllZero = 0x8000;
constexpr uint16_t kAllStored = (1u << kVals) - 1;

uint16_t marksOf(const Cents& v, uint32_t asStored) {
  const bool zero = std::all_of(v.begin(), v.end(), [](__int128 x) { return x == 0; });
  return static_cast<uint16_t>((asStored & kAllStored) | (zero ? kAllZero : 0));
}

// The rows taken, their totals and their marks, made on threads of their own from blocks of the
// gathered table read by the caller in record order: each block's rows taken are put as entries
// at the block's own place in `entries` and packed together at the end. Rows whose amounts
// need the table's own reading are left to the caller.
class Summing {
 public:
  using Taken = std::function<bool(std::string_view codord)>;

  Summing(const RowLayout& in, const std::vector<Composite>& comps, Marks& marks, int recLen, Taken taken,
          Entry* entries, long rows)
      : in_(in), marks_(marks), recLen_(static_cast<size_t>(recLen)), taken_(std::move(taken)), entries_(entries),
        counts_(static_cast<size_t>((rows + kBatchRows - 1) / kBatchRows), 0) {
    const unsigned n = std::clamp(std::thread::hardware_concurrency() / 2, 1u, kThreads);
    for (unsigned i = 0; i < n; ++i) workers_.push_back(std::make_unique<Worker>(comps));
    for (auto& w : workers_) {
      try {
        w->thread = std::thread([this, &w = *w] { work(w); });
      } catch (const std::system_error&) {
        if (w == workers_.front()) throw;  // none to sum the rows
        break;                              // fewer threads sum them
      }
    }
  }
  ~Summing() {
    try {
      stop();
    } catch (...) {
    }
  }
  Summing(const Summing&) = delete;
  Summing& operator=(const Summing&) = delete;

  static constexpr long kBatchRows = 2048;

  // Reads the next block of rows of `src`, from row `first` (1 + a multiple of kBatchRows),
  // `n` of them at most kBatchRows, and hands it over.
  void read(tb::Table& src, long first, long n) {
    filling_.first = first;
    filling_.n = n;
    filling_.bytes.resize(static_cast<size_t>(n) * recLen_);
    tb::readRows(src, first, n, filling_.bytes.data());
    hand();
  }

  // Waits for the threads and adds their sums to `into`; throws what one of them threw. The
  // entries taken, packed at the front of `entries`: how many; `left` the rows the threads
  // left, in record order.
  size_t finish(Totals& into, std::vector<long>& left) {
    stop();
    if (failed_) std::rethrow_exception(std::exchange(failed_, nullptr));
    for (auto& w : workers_) {
      into.add(w->totals);
      left.insert(left.end(), w->left.begin(), w->left.end());
    }
    std::sort(left.begin(), left.end());
    size_t at = 0;
    for (size_t b = 0; b < counts_.size(); ++b) {
      if (at != b * kBatchRows) std::memmove(entries_ + at, entries_ + b * kBatchRows, counts_[b] * sizeof(Entry));
      at += counts_[b];
    }
    return at;
  }

 private:
  struct Batch {
    long first = 0, n = 0;
    std::vector<char> bytes;  // the rows' images
  };
  struct Worker {
    explicit Worker(const std::vector<Composite>& comps) : totals(comps) {}
    Totals totals;           // of the rows it summed
    std::vector<long> left;  // rows it could not read
    std::thread thread;
  };
  static constexpr unsigned kThreads = 4;
  static constexpr size_t kInFlight = 8;  // batches handed over and not yet summed

  void hand() {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [&] { return full_.size() < kInFlight || failed_; });
    if (failed_) return;  // a thread failed: its failure comes out at finish()
    full_.push_back(std::move(filling_));
    filling_ = Batch{};
    if (!spare_.empty()) {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    }
    l.unlock();
    cv_.notify_all();
  }

  void stop() {
    {
      std::lock_guard<std::mutex> l(mu_);
      ended_ = true;
    }
    cv_.notify_all();
    for (auto& w : workers_)
      if (w->thread.joinable()) w->thread.join();
  }

  void work(Worker& w) {
    try {
      for (;;) {
        Batch b;
        {
          std::unique_lock<std::mutex> l(mu_);
          cv_.wait(l, [&] { return !full_.empty() || ended_ || failed_; });
          if (full_.empty() || failed_) return;
          b = std::move(full_.front());
          full_.pop_front();
        }
        cv_.notify_all();
        sum(w, b);
        std::lock_guard<std::mutex> l(mu_);
        spare_.push_back(std::move(b));
      }
    } catch (...) {
      std::lock_guard<std::mutex> l(mu_);
      if (!failed_) failed_ = std::current_exception();
      cv_.notify_all();
    }
  }

  void sum(Worker& w, const Batch& b) {
    Cents v;
    Entry* out = entries_ + (b.first - 1);
    size_t taken = 0;
    for (long i = 0; i < b.n; ++i) {
      const char* record = b.bytes.data() + static_cast<size_t>(i) * recLen_;
      const uint32_t rec = static_cast<uint32_t>(b.first + i);
      Entry& e = out[taken];
      in_.keyInto(record, e.key);
      if (!taken_(std::string_view(e.key + 2, 10))) continue;
      tb::putBe32(e.rec, rec);
      ++taken;
      const std::string_view key(e.key, kKeyWidth);
      uint32_t asStored = 0;
      if (in_.cents(record, v, asStored)) {
        w.totals.add(key, v);
        marks_[rec] = marksOf(v, asStored);
      } else {
        w.left.push_back(rec);
      }
    }
    counts_[static_cast<size_t>((b.first - 1) / kBatchRows)] = taken;
  }

  const RowLayout& in_;
  Marks& marks_;
  const size_t recLen_;
  const Taken taken_;           // whether a row of the holder is taken
  Entry* const entries_;        // of every row, by record number, until packed
  std::vector<size_t> counts_;  // entries taken of each batch
  Batch filling_;             // rows being read (reading thread)
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Batch> full_;    // handed over, to be summed
  std::vector<Batch> spare_;  // summed, their room to be used again
  bool ended_ = false;        // no more rows come
  std::exception_ptr failed_; // the first failure of a thread
  std::vector<std::unique_ptr<Worker>> workers_;
};

// The rows of a table read by record number in any order, through blocks of the file of which
// the last ones read are kept: a key order that visits one holder's rows at a time, jumping
// among them, reads each byte about once.
class RowsByNumber {
 public:
  explicit RowsByNumber(tb::Table& t)
      : t_(t), len_(static_cast<size_t>(t.recordLength())), count_(t.recordCount()),
        blocks_(kBlocks), bytes_(kBlocks * kBlockRows * len_) {}

  const char* row(long recno) {
    const long b = (recno - 1) / kBlockRows;
    const size_t slot = static_cast<size_t>(b) % kBlocks;
    char* at = bytes_.data() + slot * kBlockRows * len_;
    if (blocks_[slot] != b + 1) {
      blocks_[slot] = 0;
      const long first = b * kBlockRows + 1;
      tb::readRows(t_, first, std::min(kBlockRows, count_ - first + 1), at);
      blocks_[slot] = b + 1;
    }
    return at + static_cast<size_t>((recno - 1) % kBlockRows) * len_;
  }

 private:
  static constexpr long kBlockRows = 128;
  static constexpr size_t kBlocks = 256;
  tb::Table& t_;
  const size_t len_;
  const long count_;
  std::vector<long> blocks_;  // block held by each slot, plus one; 0 empty
  std::vector<char> bytes_;
};

// Where a row of one table takes each field from a row of another of the same definitions: runs
// of bytes copied as they are, neighbours on both sides joined.
struct FieldRuns {
  struct Run {
    int from, to, len;
  };
  std::vector<Run> runs;

  FieldRuns(const tb::Table& to, const tb::Table& from) {
    auto offsets = [](const tb::Table& t) {
      std::vector<int> off;
      int o = 1;
      for (const tb::Field& f : t.fields()) off.push_back(o), o += f.width;
      return off;
    };
    const std::vector<int> a = offsets(to), b = offsets(from);
    for (size_t i = 0; i < to.fields().size(); ++i) {
      const int f = from.findField(to.fields()[i].name);
      const Run r{b[static_cast<size_t>(f)], a[i], to.fields()[i].width};
      if (!runs.empty() && runs.back().from + runs.back().len == r.from && runs.back().to + runs.back().len == r.to)
        runs.back().len += r.len;
      else
        runs.push_back(r);
    }
  }
  // Whether the runs make the whole row of `to` but its deletion byte.
  bool whole(const tb::Table& to) const {
    int bytes = 0;
    for (const Run& r : runs) bytes += r.len;
    return bytes + 1 == to.recordLength();
  }
  void copy(char* to, const char* from) const {
    for (const Run& r : runs) std::memcpy(to + r.to, from + r.from, static_cast<size_t>(r.len));
  }
};

std::vector<tb::TagSpec> baseTags() {
  return {{"titind", "tipunt+codsect+codord+codform+tipind+codind", ""},
          {"indtit", "codform+tipind+codind+tipunt+codsect+codord", ""},
          {"k1", "tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+SUBSTR(codind,1,2)+tipind+"
                 "SUBSTR(codind,5,10)", ""}};
}

constexpr size_t kAheadBytes = 1024 * 1024;  // row images of one block made ahead of the appending
constexpr size_t kAheadBlocks = 4;           // blocks made and not yet appended

class Rebuild {
 public:
  Rebuild(Run& run, const RebuildConfig& cfg, const RebuildProbe& probe)
      : run_(run), cfg_(cfg), probe_(probe), term_(*run.terminal), step_(run) {}

  void run() {
    run_.varer = 0;
    if (!takeTables()) return release();
    showHeading();
    bool built = step_.run("untforin", "cenpar", [&] { cenpar(); }) && !declined_ &&
                 step_.run("untforin", "censim", [&] { censim(); }) && !refusedEmpty() &&
                 step_.run("untforin", "commit untforin", [&] {
                   // Before the new base is in place: a stop in between voids take-overs
                   // pending against the old one rather than adding them to the new.
                   batches::raiseGeneration(run_);
                   base_.commit(probe_.afterCommit);
                 });
    if (!built || run_.varer) {
      base_.abandon();
      return release();
    }
    if (run_.network()) askEmptyL4();
    release();
    std::vector<std::string> lines = {kDone};
    if (doubles_ > 0) lines.push_back(kDoubles + std::to_string(doubles_));
    screen_.reset();
    sc::MessageBox(term_, lines).waitEnter();
    term_.screen().clear();
  }

 private:
  // The gathered table held and open for this workstation alone, and the new set of the base
  // begun (its exclusive open refuses while any other workstation has the base open): all
  // before anything is written.
  bool takeTables() {
    fs::path l4 = run_.shared("l4.dbf");
    if (!step_.open("l4", "hold " + run_.cale + "l4", [&] { hold_ = tb::Hold::take(l4); })) return false;
    if (!step_.open("l4", "use " + run_.cale + "l4 exclusive",
                    [&] { l4_ = tb::Table::open(l4, {tb::Access::Exclusive}); }))
      return false;
    std::vector<tb::Field> fields;
    if (!step_.open("l3x", "use l3x", [&] {
          tb::Table x = tb::Table::open(run_.local("l3x.dbf"), {tb::Access::Shared, true});
          fields = x.fields();
        }))
      return false;
    return step_.open("untforin", "use " + run_.cale + "untforin exclusive", [&] {
      base_ = tb::Replacement::begin(run_.shared("untforin.dbf"), fields, {}, tb::Replacement::Old::Keep);
    });
  }

  void release() {
    base_.abandon();
    for (tb::Table* t : {&l4_}) {
      if (t->isOpen()) step_.run("", "use in " + t->name(), [&] { t->close(); });
    }
    hold_.release();
    screen_.reset();
  }

  void showHeading() {
    sc::Rect r = sc::centered(term_, 5, 44);
    screen_ = std::make_unique<sc::Window>(term_, r);
    screen_->put(0, 2, kHeading);
    screen_->put(1, 2, kCancelled);
    screen_->put(2, 2, kExclusive);
    term_.refresh();
  }

  bool kept(std::string_view codord) const {
    switch (cfg_.keep) {
      case RebuildConfig::Keep::all: return true;
      case RebuildConfig::Keep::allBut: return !startsWithAny(codord, cfg_.units);
      case RebuildConfig::Keep::only: return startsWithAny(codord, cfg_.units);
    }
    return true;
  }

  bool spared(const std::string& form) const {
    for (const auto& [lo, hi] : cfg_.spared)
      if (form >= lo && form <= hi) return true;
    return false;
  }

  // Whether the zero purge takes a row of this key whose amounts are all zero or not.
  bool purged(std::string_view key, bool zero) const {
    return zero && !spared(std::string(key.substr(12, 2)));
  }
  bool purged(std::string_view key, const Cents& v) const {
    return purged(key, std::all_of(v.begin(), v.end(), [](__int128 x) { return x == 0; }));
  }

  void written() {
    ++written_;
    if (probe_.onRow) probe_.onRow(written_);
  }

  // Appends a row to the new base unless the zero purge takes it.
  void write(const RowLayout& out, std::string_view key, const Cents& v) {
    if (purged(key, v)) return;
    tb::Table& t = base_.table();
    t.appendBlank();
    out.set(t, key, v);
    written();
  }

  // The same for the gathered row in hand, its key and amounts copied as they are stored where
  // the stored text is what would be written (its marks as the summing made them).
  void copy(const RowLayout& in, const RowLayout& out, std::string_view key, uint16_t marks) {
    if (purged(key, (marks & kAllZero) != 0)) return;
    tb::Table& t = base_.table();
    t.appendBlank();
    t.setFrom(l4_);
    if ((marks & kAllStored) != kAllStored) {
      Cents v;
      in.cents(l4_, v);
      out.setVals(t, v, ~static_cast<uint32_t>(marks));
    }
    written();
  }

  static bool isDouble(std::span<const Entry> sorted, size_t i) {
    return i + 1 < sorted.size() && std::memcmp(sorted[i].key, sorted[i + 1].key, kKeyWidth) == 0;
  }

  // The unit rows in key order, their images made in blocks on a thread of their own from the
  // gathered rows (the doubles taken out of the totals there) and appended here, so that every
  // write of the new base stays with this thread and each row is counted as it goes in.
  void copyAhead(std::span<const Entry> entries, const Marks& marks, Totals& totals, const RowLayout& in,
                 const RowLayout& out, const FieldRuns& runs, tb::RowImages& images) {
    const size_t len = static_cast<size_t>(base_.table().recordLength());
    const size_t perBlock = std::max<size_t>(1, kAheadBytes / len);
    struct Block {
      std::vector<char> rows;
      size_t n = 0;
    };
    BlockQueue<Block> blocks(kAheadBlocks);
    auto make = [&] {
      try {
        RowsByNumber source(l4_);
        auto centsOf = [&](long rec, Cents& v) {
          uint32_t asStored = 0;
          if (!in.cents(source.row(rec), v, asStored)) {
            l4_.go(rec);
            in.cents(l4_, v);
          }
        };
        Block b;
        auto hand = [&] {
          if (b.n > 0 && !blocks.put(std::move(b))) return false;
          b = blocks.spare();
          b.n = 0;
          b.rows.clear();
          b.rows.reserve(perBlock * len + 1);  // the end mark written after them fits
          return true;
        };
        b.rows.reserve(perBlock * len + 1);
        for (size_t i = 0; i < entries.size(); ++i) {
          const std::string_view key(entries[i].key, kKeyWidth);
          const long rec = entries[i].recno();
          if (isDouble(entries, i)) {
            ++doubles_;
            Cents v;
            centsOf(rec, v);
            totals.add(key, v, -1);
            continue;
          }
          const uint16_t m = marks[static_cast<size_t>(rec)];
          if (purged(key, (m & kAllZero) != 0)) continue;
          b.rows.resize((b.n + 1) * len);
          char* image = b.rows.data() + b.n * len;
          image[0] = ' ';  // not deleted
          runs.copy(image, source.row(rec));
          if ((m & kAllStored) != kAllStored) {
            Cents v;
            centsOf(rec, v);
            out.encodeVals(image, v, ~static_cast<uint32_t>(m));
          }
          if (++b.n == perBlock && !hand()) return;
        }
        if (hand()) blocks.end();
      } catch (...) {
        blocks.end(std::current_exception());
      }
    };
    std::thread maker(make);
    // Whatever ends the appending here, the maker stops and is waited for first.
    struct Join {
      std::thread& t;
      BlockQueue<Block>& q;
      ~Join() {
        q.stop();
        t.join();
      }
    } join{maker, blocks};
    for (Block b; blocks.take(b);) {
      images.add(b.rows);  // the block's vector is written as it is; b gets the one before
      for (size_t i = 0; i < b.n; ++i) written();
      blocks.giveBack(std::move(b));
    }
  }

  // The unit rows: every gathered row but sector totals and typed total pseudo-holders, of the
  // kept units, one per key (the later in the gathered table), into the new base in key order.
  // The totals are summed beside the reading in record order, over every row taken; a row that
  // loses its key to a later one is taken back out of them.
  void cenpar() {
    RowLayout in(l4_);
    const long rows = l4_.recordCount();
    // Left unset: the summing threads fill their parts (and take its pages) as they read.
    const auto held = std::make_unique_for_overwrite<Entry[]>(static_cast<size_t>(rows));
    std::span<Entry> entries(held.get(), static_cast<size_t>(rows));
    Marks marks(static_cast<size_t>(rows) + 1, 0);
    Totals totals(cfg_.composites);
    const std::string_view noUnit(kBlankUnit, 10);
    auto taken = [this, noUnit](std::string_view codord) {
      return codord != noUnit && !totalPseudo(codord) && kept(codord);
    };
    {
      Summing summing(in, cfg_.composites, marks, l4_.recordLength(), taken, entries.data(), rows);
      for (long r = 1; r <= rows; r += Summing::kBatchRows) summing.read(l4_, r, std::min(Summing::kBatchRows, rows - r + 1));
      std::vector<long> left;
      entries = entries.first(summing.finish(totals, left));
      tb::sortEntries(reinterpret_cast<char*>(entries.data()), entries.size(), sizeof(Entry));
      for (long r : left) {
        l4_.go(r);
        Cents v;
        const uint32_t asStored = in.cents(l4_, v);
        char key[kKeyWidth];
        in.keyInto(l4_, key);
        totals.add(std::string_view(key, kKeyWidth), v);
        marks[static_cast<size_t>(r)] = marksOf(v, asStored);
      }
    }
    if (!keepDoubles(entries)) return;
    RowLayout out(base_.table());
    const bool copied = out.copiesFrom(base_.table(), l4_);
    std::optional<FieldRuns> runs;
    if (copied && tb::takesRowImages(base_.table())) runs.emplace(base_.table(), l4_);
    if (runs && runs->whole(base_.table())) {
      // The tags' keys are made from the rows as they are written, not read back at the end.
      keys_.emplace(base_.table(), baseTags(), static_cast<long>(entries.size()));
      tb::RowImages images(base_.table(), &*keys_);
      base_.startWriteback();
      copyAhead(entries, marks, totals, in, out, *runs, images);
      images.finish();
    } else {
      for (size_t i = 0; i < entries.size(); ++i) {
        const std::string_view key(entries[i].key, kKeyWidth);
        l4_.go(entries[i].recno());
        if (isDouble(entries, i)) {
          ++doubles_;
          totals.add(key, in.cents(l4_), -1);
          continue;
        }
        if (copied) {
          copy(in, out, key, marks[static_cast<size_t>(entries[i].recno())]);
        } else {
          Cents v;
          in.cents(l4_, v);
          write(out, key, v);
        }
      }
    }
    grand_ = totals.sums(totals.grand);
    for (int c = 0; c < 256; ++c)
      if (totals.sectors[static_cast<size_t>(c)])
        sectors_[std::string(1, static_cast<char>(c))] = totals.sums(*totals.sectors[static_cast<size_t>(c)]);
    composites_.clear();
    for (const Totals::Group& g : totals.composites) composites_.push_back(totals.sums(g));
  }

  // The grand total, the sector totals (sectors ascending) and the composite totals, each by
  // indicator ascending; then the tags. The sector and composite totals also fill the work
  // tables `l3` and `l8`-`l10`.
  void censim() {
    RowLayout out(base_.table());
    const std::string blank(10, ' ');
    auto block = [&](const std::string& sect, const Sums& s, tb::Table* work) {
      std::unique_ptr<RowLayout> wl = work ? std::make_unique<RowLayout>(*work) : nullptr;
      for (const auto& [ind, v] : s) {
        std::string key = "1" + sect + blank + ind;
        write(out, key, v);
        if (work) {
          work->appendBlank();
          wl->set(*work, key, v);
        }
      }
    };
    block("0", grand_, nullptr);
    tb::Table l3 = workTable("l3");
    for (const auto& [sect, s] : sectors_) block(sect, s, &l3);
    l3.close();
    for (size_t c = 0; c < cfg_.composites.size(); ++c) {
      tb::Table w = workTable(cfg_.composites[c].table);
      block(cfg_.composites[c].code, composites_[c], &w);
      w.close();
    }
    // The rows go to disk while the tags are built.
    base_.startSync();
    // All the tags from one pass over the rows, the last one the order as each indexOn left it.
    const std::vector<tb::TagSpec> tags = baseTags();
    if (keys_) tb::reindex(base_.table(), *keys_);
    else base_.table().reindex(tags);
    keys_.reset();
    base_.table().setOrder(tags.back().name);
  }

  // A key held twice loses one of its rows: the operator decides before anything changes.
  bool keepDoubles(std::span<const Entry> sorted) {
    bool any = false;
    for (size_t i = 0; i + 1 < sorted.size() && !any; ++i)
      any = std::memcmp(sorted[i].key, sorted[i + 1].key, kKeyWidth) == 0;
    if (!any) return true;
    declined_ = !sc::confirmBox(term_, {}, kDoublesAsk, "dDnN", 'n').yes();
    return !declined_;
  }

  // A rebuild that would leave no row keeps the old base.
  bool refusedEmpty() {
    if (written_ > 0) return false;
    screen_.reset();
    sc::MessageBox(term_, {kWouldBeEmpty}).waitEnter();
    return true;
  }

  tb::Table workTable(const std::string& name) {
    tb::Table x = tb::Table::open(run_.local("l3x.dbf"), {tb::Access::Shared, true});
    return tb::Table::createFrom(run_.local(name + ".dbf"), x, true);
  }

  // Network mode: the gathered rows are in the new base now; they go only on "d".
  void askEmptyL4() {
    screen_.reset();
    sc::Answer a = sc::confirmBox(term_, {}, kEmptyL4, "dDnN", 'n');
    if (!a.yes()) return;
    step_.run("l4", "zap " + run_.cale + "l4", [&] { l4_.zap(); });
  }

  Run& run_;
  const RebuildConfig& cfg_;
  const RebuildProbe& probe_;
  sc::Terminal& term_;
  Step step_;
  tb::Hold hold_;            // the data path's l4, from the first open to the end
  tb::Table l4_;             // the gathered table, open for this workstation alone
  tb::Replacement base_;     // the new set of the central base
  std::optional<tb::TagKeys> keys_;  // of its tags, from the unit rows as they are written
  std::unique_ptr<sc::Window> screen_;  // the heading window while the rebuild runs
  Sums grand_;               // all sectors
  std::map<std::string, Sums> sectors_;  // by codsect
  std::vector<Sums> composites_;         // in the configuration's order
  long written_ = 0;         // rows of the new base
  long doubles_ = 0;         // gathered rows dropped for a later one of the same key
  bool declined_ = false;    // "n" to the duplicates: nothing is changed
};

}  // namespace

const std::vector<RebuildConfig>& rebuildConfigs() {
  static const std::vector<RebuildConfig> all = makeConfigs();
  return all;
}

const RebuildConfig* rebuildConfig(std::string_view module) {
  for (const RebuildConfig& c : rebuildConfigs())
    if (c.module == module) return &c;
  return nullptr;
}

void rebuild(Run& run, const RebuildConfig& cfg, const RebuildProbe& probe) {
  HandlerScope scope(run, erori, cfg.module);
  Rebuild(run, cfg, probe).run();
}

}  // namespace kempa::centralisation
