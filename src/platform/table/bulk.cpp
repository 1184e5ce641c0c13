#include "platform/table/bulk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <optional>
#include <unordered_set>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/base/text.h"
#include "platform/table/append_rows.h"
#include "platform/table/file.h"
#include "platform/table/lock.h"
#include "platform/table/table_impl.h"

namespace kempa::table {

namespace {

constexpr int kIndexPendingByte = 14;  // header byte: index work pending, rebuilt at the next open
constexpr int kTableFlagsByte = 28;    // header byte: table flags, 0x01 = structural index

[[noreturn]] void fail(int number, const std::string& what, const std::string& part,
                       const std::string& op) {
  throw Error(number, what + " " + quote(part), op);
}

bool numericType(FieldType t) {
  return t == FieldType::Numeric || t == FieldType::Float || t == FieldType::Integer ||
         t == FieldType::Double || t == FieldType::Currency;
}
bool textType(FieldType t) { return t == FieldType::Character || t == FieldType::Memo; }
bool dateType(FieldType t) { return t == FieldType::Date || t == FieldType::DateTime; }

// Whether values of a field of type `a` can be written into one of type `b`.
bool sameKind(FieldType a, FieldType b) {
  return (textType(a) && textType(b)) || (numericType(a) && numericType(b)) ||
         (dateType(a) && dateType(b)) || (a == FieldType::Logical && b == FieldType::Logical);
}

// Whether `v` fits a numeric field `f`, rounded to its decimals (`exact`: without rounding).
bool fits(const Field& f, const Decimal& v, bool exact) {
  try {
    switch (f.type) {
      case FieldType::Numeric:
      case FieldType::Float:
        if (exact && v.round(f.decimals) != v) return false;
        (void)v.toField(f.width, f.decimals);
        return true;
      case FieldType::Integer: {
        Decimal r = v.round(0);
        if (exact && r != v) return false;
        return r >= Decimal(-2147483647LL - 1) && r <= Decimal(2147483647LL);
      }
      case FieldType::Currency: {
        Decimal r = v.round(4);
        if (exact && r != v) return false;
        return r.abs() < Decimal(922337203685477LL);
      }
      default:
        return !exact;  // a binary double holds few amounts exactly
    }
  } catch (const Error&) {
    return false;
  }
}

// ---- walking the rows taken ------------------------------------------------------------------

using Test = std::function<bool(const Table&)>;

// Calls `fn` on each visible row of `t` from the top that passes `test`.
template <class F>
void walk(Table& t, const Test& test, F&& fn) {
  for (t.goTop(); !t.eof(); t.skip()) {
    if (!test || test(t)) fn();
  }
}

// Field indexes of `names` in `t` (every field when empty).
std::vector<int> fieldsOf(const Table& t, std::span<const std::string> names) {
  std::vector<int> out;
  if (names.empty()) {
    for (int i = 0; i < t.fieldCount(); ++i) out.push_back(i);
  } else {
    for (const auto& n : names) out.push_back(t.field(n));
  }
  return out;
}

std::vector<Field> definitions(const Table& t, const std::vector<int>& idx) {
  std::vector<Field> out;
  for (int i : idx) out.push_back(t.fields()[i]);
  return out;
}

// The tags of `t` whose key and condition compile over `fields`.
std::vector<TagSpec> tagsOver(const Table& t, std::span<const Field> fields,
                              std::vector<std::string>* dropped = nullptr) {
  std::vector<TagSpec> out;
  for (const TagSpec& s : t.tags()) {
    try {
      (void)Expr::compile(s.key, fields);
      if (!s.forExpr.empty()) (void)Expr::compile(s.forExpr, fields);
      out.push_back(s);
    } catch (const Error&) {
      if (dropped) dropped->push_back(s.name);
    }
  }
  return out;
}

bool allCompile(std::span<const TagSpec> tags, std::span<const Field> fields) {
  for (const TagSpec& s : tags) {
    try {
      (void)Expr::compile(s.key, fields);
      if (!s.forExpr.empty()) (void)Expr::compile(s.forExpr, fields);
    } catch (const Error&) {
      return false;
    }
  }
  return true;
}

// Locks a shared table as a whole for one operation unless it is exclusive or already locked.
class WholeLock {
 public:
  WholeLock(Table& t, Retry retry) : t_(t) {
    if (t.exclusive() || t.tableLocked()) return;
    if (!t.lockTable(retry))
      fail(err::kTableLocked, "Fisier blocat de alta statie", fileName(t.path()), "blocare");
    took_ = true;
  }
  ~WholeLock() {
    if (!took_) return;
    try {
      t_.unlock();
    } catch (...) {
    }
  }
  WholeLock(const WholeLock&) = delete;
  WholeLock& operator=(const WholeLock&) = delete;

 private:
  Table& t_;
  bool took_ = false;  // whether this lock was taken here
};

// ---- keys that sort by their bytes -----------------------------------------------------------

__int128 pow10(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// An amount as 24 bytes whose byte order is the order of the amounts: the whole part (floor) as
// a 128-bit number with its sign bit flipped, then the fraction in units of 10^-18.
void encodeAmount(std::string& out, const Decimal& d) {
  int s = d.scale();
  __int128 p = pow10(s), m = d.mantissa();
  __int128 q = m / p, r = m % p;
  if (r < 0) {
    r += p;
    q -= 1;
  }
  unsigned __int128 u = static_cast<unsigned __int128>(q) ^ (static_cast<unsigned __int128>(1) << 127);
  for (int i = 15; i >= 0; --i) out.push_back(static_cast<char>(static_cast<unsigned char>(u >> (i * 8))));
  auto f = static_cast<uint64_t>(r * pow10(18 - s));
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>(static_cast<unsigned char>(f >> (i * 8))));
}

// Appends the key bytes of field `f` of the current row (fixed width per field).
void encodeField(std::string& out, const Table& t, int f, bool descending) {
  size_t from = out.size();
  const Field& fd = t.fields()[f];
  if (fd.type == FieldType::Character) {
    out += t.str(f);
  } else if (dateType(fd.type)) {
    std::string d = t.date(f);
    d.resize(8, ' ');
    out += d;
  } else if (fd.type == FieldType::Logical) {
    out.push_back(t.logical(f) ? 'T' : 'F');
  } else if (numericType(fd.type)) {
    encodeAmount(out, t.num(f));
  } else {
    fail(err::kFieldType, "Tip de camp nepotrivit", fd.name, "sortare");
  }
  if (descending)
    for (size_t i = from; i < out.size(); ++i) out[i] = static_cast<char>(~out[i]);
}

// The key of one row from a field list or an expression.
struct KeyMaker {
  std::vector<int> fields;
  std::vector<bool> descending;
  Expr expr;
  bool useExpr = false;

  void operator()(std::string& out, const Table& t) const {
    if (!useExpr) {
      for (size_t i = 0; i < fields.size(); ++i) encodeField(out, t, fields[i], descending[i]);
      return;
    }
    Value v = expr.eval(&t);
    switch (v.kind()) {
      case Value::Kind::Character: {
        std::string s;
        expr.evalText(&t, s, true);
        out += s;
        break;
      }
      case Value::Kind::Numeric: encodeAmount(out, v.num()); break;
      case Value::Kind::Date: {
        std::string d = v.str();
        d.resize(8, ' ');
        out += d;
        break;
      }
      case Value::Kind::Logical: out.push_back(v.truth() ? 'T' : 'F'); break;
    }
  }
};

// The rows taken from a source with their keys, sorted by key and then by the order taken.
class KeyedRows {
 public:
  void collect(Table& src, const Test& test, const KeyMaker& key) {
    std::string k;
    walk(src, test, [&] {
      k.clear();
      key(k, src);
      if (recs_.empty()) width_ = k.size();
      if (k.size() != width_) k.resize(width_, ' ');  // a text key shorter than its width
      keys_ += k;
      recs_.push_back(static_cast<uint32_t>(src.recno()));
    });
    order_.resize(recs_.size());
    std::iota(order_.begin(), order_.end(), 0u);
    const char* base = keys_.data();
    size_t w = width_;
    std::sort(order_.begin(), order_.end(), [base, w](uint32_t a, uint32_t b) {
      int c = w ? std::memcmp(base + a * w, base + b * w, w) : 0;
      return c != 0 ? c < 0 : a < b;
    });
  }
  size_t size() const { return order_.size(); }
  // Record number of the i-th row in key order.
  long rec(size_t i) const { return recs_[order_[i]]; }
  bool sameKey(size_t i, size_t j) const {
    return width_ == 0 ||
           std::memcmp(keys_.data() + order_[i] * width_, keys_.data() + order_[j] * width_, width_) == 0;
  }

 private:
  size_t width_ = 0;             // bytes of every key
  std::string keys_;             // the keys in the order taken
  std::vector<uint32_t> recs_;   // record numbers in the order taken
  std::vector<uint32_t> order_;  // positions in key order
};

// Appends a row to `dst` copying the same-named fields of the current row of `src`.
void copyRow(Table& dst, const Table& src, bool carryMark) {
  dst.appendBlank();
  dst.setFrom(src);
  if (carryMark && src.deleted()) dst.markDeleted();
}

// ---- raw file steps of a replacement ---------------------------------------------------------

void syncPath(const fs::path& p, bool directory) {
  int fd = ::open(p.c_str(), O_RDONLY | (directory ? O_DIRECTORY : 0) | O_CLOEXEC);
  if (fd < 0) fail(err::kWrite, "Eroare la scriere", fileName(p), "sincronizare");
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) fail(err::kWrite, "Eroare la scriere", fileName(p), "sincronizare");
}

void setIndexPending(const fs::path& dbf, bool pending) {
  int fd = ::open(dbf.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) fail(err::kWrite, "Eroare la scriere", fileName(dbf), "inlocuire");
  char b = pending ? 1 : 0;
  probe::hit("write", dbf, kIndexPendingByte, probe::Phase::Before);
  bool ok = ::pwrite(fd, &b, 1, kIndexPendingByte) == 1 && ::fsync(fd) == 0;
  if (ok) probe::hit("write", dbf, kIndexPendingByte, probe::Phase::After);
  ::close(fd);
  if (!ok) fail(err::kWrite, "Eroare la scriere", fileName(dbf), "inlocuire");
}

// Sets or clears the header's mark of a structural index (bit 0 of the table flags).
void setStructuralIndex(const fs::path& dbf, bool present) {
  int fd = ::open(dbf.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) fail(err::kWrite, "Eroare la scriere", fileName(dbf), "inlocuire");
  unsigned char b = 0;
  bool ok = ::pread(fd, &b, 1, kTableFlagsByte) == 1;
  b = static_cast<unsigned char>(present ? (b | 0x01) : (b & ~0x01));
  probe::hit("write", dbf, kTableFlagsByte, probe::Phase::Before);
  ok = ok && ::pwrite(fd, &b, 1, kTableFlagsByte) == 1 && ::fsync(fd) == 0;
  if (ok) probe::hit("write", dbf, kTableFlagsByte, probe::Phase::After);
  ::close(fd);
  if (!ok) fail(err::kWrite, "Eroare la scriere", fileName(dbf), "inlocuire");
}

void renameOver(const fs::path& from, const fs::path& to) {
  if (!renameFile(from, to)) fail(err::kWrite, "Eroare la scriere", fileName(to), "inlocuire");
  syncPath(to.parent_path(), true);
}

void removeFile(const fs::path& p) {
  probe::hit("remove", p, 0, probe::Phase::Before);
  std::error_code ec;
  if (!fs::remove(p, ec) && ec) fail(err::kWrite, "Eroare la scriere", fileName(p), "inlocuire");
  probe::hit("remove", p, 0, probe::Phase::After);
}

fs::path dirOf(const fs::path& p) { return p.has_parent_path() ? p.parent_path() : fs::path("."); }

// The file `stem` + `ext` beside `dbf`: as it exists (any case), or in lower case.
fs::path besides(const fs::path& dbf, const std::string& ext) {
  fs::path dir = dirOf(dbf);
  std::string name = dbf.stem().string() + ext;
  if (auto f = findNoCase(dir, name)) return *f;
  return dir / lowerAscii(name);
}

bool hasMemoField(std::span<const Field> fields) {
  return std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.type == FieldType::Memo; });
}

}  // namespace

// ---- Condition -------------------------------------------------------------------------------

std::function<bool(const Table&)> Condition::bind(const Table& t) const {
  if (pred_) return pred_;
  if (expr_.empty()) return {};
  Expr e = t.compile(expr_);
  if (e.kind() != Value::Kind::Logical)
    fail(err::kExprType, "Tipuri nepotrivite in expresie", expr_, "conditie");
  return [e](const Table& row) { return e.test(&row); };
}

// ---- Replacement -----------------------------------------------------------------------------

Replacement Replacement::begin(const fs::path& target, std::span<const Field> fields,
                               std::span<const TagSpec> tags, Old old) {
  fs::path want = target;
  if (!want.has_extension()) want += ".dbf";
  fs::path dir = dirOf(want);
  Replacement r;
  r.keepOld_ = old == Old::Keep;
  auto found = findNoCase(dir, fileName(want));
  r.target_ = found ? *found : dir / lowerAscii(fileName(want));
  if (found) {
    OpenOptions o;
    o.access = Access::Exclusive;
    try {
      r.old_ = Table::open(r.target_, o);
    } catch (const Error& e) {
      if (old == Old::Keep || e.number() == err::kOpenRefused || e.number() == err::kHeld) throw;
    }
  }
  r.temp_ = dir / ("~" + lowerAscii(r.target_.stem().string()) + ".dbf");
  for (const char* ext : {".dbf", ".cdx", ".fpt"}) removeFile(besides(r.temp_, ext));
  r.active_ = true;
  r.new_ = Table::create(r.temp_, fields, tags);
  r.new_.setOrder("");
  return r;
}

Replacement& Replacement::operator=(Replacement&& o) noexcept {
  if (this != &o) {
    if (active_) {
      try {
        abandon();
      } catch (...) {
      }
    }
    target_ = std::move(o.target_);
    temp_ = std::move(o.temp_);
    old_ = std::move(o.old_);
    new_ = std::move(o.new_);
    active_ = o.active_;
    keepOld_ = o.keepOld_;
    syncing_ = std::move(o.syncing_);
    writeback_ = std::move(o.writeback_);
    o.active_ = false;
  }
  return *this;
}

Replacement::~Replacement() {
  try {
    abandon();
  } catch (...) {
  }
}

struct Replacement::Writeback {
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  std::thread thread;
};

void Replacement::startWriteback() {
  if (!active_ || writeback_ || syncing_.joinable()) return;
  auto wb = std::make_shared<Writeback>();
  try {
    fs::path cdx = besides(temp_, ".cdx"), building = cdx;
    building += ".new";
    wb->thread = std::thread([file = temp_, cdx, building, &w = *wb] {
      int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      // Only starts the writing of what is dirty: the flushes at the end still make it durable.
      auto start = [](const fs::path& p) {
        int f = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (f < 0) return;
        (void)::sync_file_range(f, 0, 0, SYNC_FILE_RANGE_WRITE);
        ::close(f);
      };
      std::unique_lock<std::mutex> l(w.mu);
      while (!w.stop) {
        l.unlock();
        (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        // The index being built beside it, once the rows are in (the name it is built under,
        // then the one it takes).
        start(building);
        start(cdx);
        l.lock();
        w.cv.wait_for(l, std::chrono::milliseconds(20), [&] { return w.stop; });
      }
      ::close(fd);
    });
  } catch (const std::system_error&) {
    return;  // the flush at the end does it all
  }
  writeback_ = std::move(wb);
}

void Replacement::stopWriteback() {
  if (!writeback_) return;
  {
    std::lock_guard<std::mutex> l(writeback_->mu);
    writeback_->stop = true;
  }
  writeback_->cv.notify_all();
  writeback_->thread.join();
  writeback_.reset();
}

void Replacement::startSync() {
  if (!active_ || syncing_.joinable()) return;
  // A flush refused here is refused again, and reported, by commit()'s own.
  syncing_ = std::thread([file = temp_] {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
  });
}

void Replacement::abandon() {
  stopWriteback();
  if (syncing_.joinable()) syncing_.join();
  if (!active_) return;
  active_ = false;
  try {
    new_.close();
  } catch (...) {
  }
  new_ = Table();
  for (const char* ext : {".dbf", ".cdx", ".fpt"}) {
    std::error_code ec;
    fs::remove(besides(temp_, ext), ec);
  }
  old_.close();
}

void Replacement::commit(const std::function<void(int step)>& afterStep) {
  stopWriteback();
  if (syncing_.joinable()) syncing_.join();
  if (!active_) fail(err::kNotOpen, "Tabela nedeschisa", fileName(temp_), "inlocuire");
  int step = 0;
  auto done = [&] {
    if (afterStep) afterStep(++step);
  };
  new_.flush();
  const fs::path newCdx = besides(temp_, ".cdx"), newMemo = besides(temp_, ".fpt");
  const bool hasNewCdx = fs::exists(newCdx);
  const bool hasNewMemo = fs::exists(newMemo) && hasMemoField(new_.fields());
  const fs::path cdx = besides(target_, ".cdx"), fpt = besides(target_, ".fpt"),
                 dbt = besides(target_, ".dbt");
  const bool exists = fs::exists(target_);
  const bool hasOldCdx = fs::exists(cdx);

  enum class Plan { Fresh, IndexFirst, DataFirst, Discard } plan = Plan::Fresh;
  if (exists) {
    plan = Plan::Discard;
    if (old_.isOpen()) {
      // Each order leaves, between its two renames, one side's rows indexed by the other side's
      // tags: the one that keeps the old table as it was until the data file moves wins.
      std::vector<TagSpec> newTags = new_.tags(), oldTags = old_.tags();
      bool sameTags = hasNewCdx == hasOldCdx && newTags.size() == oldTags.size() &&
                      std::equal(newTags.begin(), newTags.end(), oldTags.begin(),
                                 [](const TagSpec& a, const TagSpec& b) {
                                   return equalNoCase(a.name, b.name) && a.key == b.key &&
                                          a.forExpr == b.forExpr;
                                 });
      bool indexFirst = allCompile(newTags, old_.fields());
      bool dataFirst = allCompile(oldTags, new_.fields());
      if (indexFirst && (sameTags || !dataFirst))
        plan = Plan::IndexFirst;
      else if (dataFirst)
        plan = Plan::DataFirst;
    }
    if (plan == Plan::Discard && old_.isOpen() && keepOld_)
      fail(err::kStructure, "Structura gresita", fileName(target_), "inlocuire");
  }

  syncPath(temp_, false);
  if (hasNewCdx) syncPath(newCdx, false);
  if (hasNewMemo) syncPath(newMemo, false);

  // The replaced data file's blocks are given back by the last close of it, which takes as
  // long as a large file has blocks: that one is held here and made on a thread of its own.
  struct Last {
    int fd = -1;
    ~Last() {
      if (fd < 0) return;
      try {
        std::thread([fd = fd] { ::close(fd); }).detach();
      } catch (const std::system_error&) {
        ::close(fd);
      }
    }
  } last;
  if (exists) last.fd = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);

  const fs::path marker = movesMarker(target_);
  // This process's hold of the target moves to the new data file with its name.
  std::optional<lock::FollowingHolds> follow;
  if (exists) follow.emplace(target_, temp_);
  bool noted = false;
  try {
    switch (plan) {
      case Plan::Fresh:
        // Leftovers of a table that is gone are replaced or removed before the data arrives.
        if (!hasNewCdx && fs::exists(cdx)) removeFile(cdx);
        if (hasNewMemo) renameOver(newMemo, fpt);
        if (hasNewCdx) renameOver(newCdx, cdx);
        done();
        renameOver(temp_, target_);
        done();
        break;
      case Plan::Discard:
        removeFile(target_);
        done();
        if (!hasNewCdx) removeFile(cdx);
        if (hasNewMemo) renameOver(newMemo, fpt);
        if (hasNewCdx) renameOver(newCdx, cdx);
        done();
        renameOver(temp_, target_);
        done();
        break;
      case Plan::IndexFirst:
        // Old rows, marked so that whatever index stands beside them is rebuilt from them.
        // The new memo file holds the new rows' memos only: from its rename to the data file's the
        // moves are noted, so that the next open puts the rest of the new set in place.
        if (hasNewCdx) {
          setIndexPending(target_, true);
          done();
        } else if (hasOldCdx) {
          // No index in the new set: the old rows stop asking for theirs before it goes.
          setStructuralIndex(target_, false);
          done();
          removeFile(cdx);
          done();
        }
        if (hasNewMemo) {
          Moves moves = {{newMemo, fpt}};
          if (hasNewCdx) moves.emplace_back(newCdx, cdx);
          moves.emplace_back(temp_, target_);
          noteMoves(marker, moves);
          noted = true;
          renameOver(newMemo, fpt);
          done();
        }
        if (hasNewCdx) {
          renameOver(newCdx, cdx);
          done();
        }
        renameOver(temp_, target_);
        done();
        if (hasNewMemo) dropMoves(marker);
        break;
      case Plan::DataFirst:
        // New rows, marked so that the old index beside them is rebuilt from them.
        // With no old index to stand in, the new rows do without one until theirs arrives.
        setIndexPending(temp_, true);
        if (!hasOldCdx) setStructuralIndex(temp_, false);
        done();
        if (hasNewMemo) {
          noteMoves(marker, {{newMemo, fpt}, {temp_, target_}});
          noted = true;
          renameOver(newMemo, fpt);
          done();
        }
        renameOver(temp_, target_);
        done();
        if (hasNewMemo) dropMoves(marker);
        if (hasNewCdx) renameOver(newCdx, cdx);
        else if (hasOldCdx) removeFile(cdx);
        done();
        if (!hasOldCdx && hasNewCdx) setStructuralIndex(target_, true);
        setIndexPending(target_, false);
        done();
        break;
    }
  } catch (...) {
    // Stopped after the new memo file took its name: the rest of the new set follows it now
    // (or at the next open), never the old rows beside the new memos.
    if (noted) {
      try {
        finishMoves(marker);
      } catch (...) {
      }
    }
    throw;
  }
  // Memo files the new set does not read.
  if (!hasNewMemo && fs::exists(fpt)) removeFile(fpt);
  if (fs::exists(dbt)) removeFile(dbt);
  active_ = false;
  new_.close();
  old_.close();
  new_ = Table();
  old_ = Table();
}

// ---- copies ----------------------------------------------------------------------------------

long copyTo(Table& src, const fs::path& file, const CopySpec& how) {
  std::vector<Field> fields = definitions(src, fieldsOf(src, how.fields));
  std::vector<TagSpec> tags;
  if (how.withTags) tags = tagsOver(src, fields);
  Test test = how.where.bind(src);
  Replacement r = Replacement::begin(file, fields, tags, Replacement::Old::Discard);
  Table& dst = r.table();
  long n = 0;
  walk(src, test, [&] {
    copyRow(dst, src, true);
    ++n;
  });
  r.commit();
  return n;
}

void copyStructure(const Table& model, const fs::path& file, bool withTags) {
  std::vector<TagSpec> tags;
  if (withTags) tags = model.tags();
  Replacement r = Replacement::begin(file, model.fields(), tags, Replacement::Old::Discard);
  r.commit();
}

long appendFrom(Table& dst, Table& src, std::span<const std::string> fields,
                const Condition& where, Retry retry) {
  struct Pair {
    int to, from;
  };
  std::vector<Pair> pairs;
  if (fields.empty()) {
    for (int i = 0; i < dst.fieldCount(); ++i) {
      int f = src.findField(dst.fields()[i].name);
      if (f >= 0) pairs.push_back({i, f});
    }
  } else {
    for (const auto& n : fields) pairs.push_back({dst.field(n), src.field(n)});
  }
  bool check = false;
  for (const Pair& p : pairs) {
    const Field& a = dst.fields()[p.to];
    const Field& b = src.fields()[p.from];
    if (!sameKind(a.type, b.type)) fail(err::kFieldType, "Tip de camp nepotrivit", a.name, "adaugare");
    if (numericType(a.type) && !(a == Field{a.name, b.type, b.width, b.decimals})) check = true;
  }
  // Rows appended meanwhile (the source may be this very file) are not taken again.
  Test cond = where.bind(src);
  const long last = src.recordCount();
  Test test = [cond, last](const Table& row) { return row.recno() <= last && (!cond || cond(row)); };
  // Amounts that may not fit are all tried before the first row is written.
  if (check) {
    walk(src, test, [&] {
      for (const Pair& p : pairs) {
        const Field& a = dst.fields()[p.to];
        if (numericType(a.type) && !fits(a, src.num(p.from), false))
          fail(err::kFieldValue, "Valoare prea mare pentru campul", a.name, "adaugare");
      }
    });
  }
  // Tables of one layout: the rows as they lie, in blocks.
  if (fields.empty() && rowsCopyAsTheyLie(dst, src)) {
    const long n = appendRowsAsTheyLie(dst, src, cond, last);
    dst.flush();
    return n;
  }
  WholeLock lock(dst, retry);
  long n = 0;
  walk(src, test, [&] {
    dst.appendBlank();
    // Every field of the name: fields of one definition take the stored bytes as they are.
    if (fields.empty()) dst.setFrom(src);
    else
      for (const Pair& p : pairs) dst.setValue(p.to, src.value(p.from));
    if (src.deleted()) dst.markDeleted();
    ++n;
  });
  dst.flush();
  return n;
}

long sortTo(Table& src, const fs::path& file, std::span<const SortKey> keys, const CopySpec& how) {
  KeyMaker key;
  for (const SortKey& k : keys) {
    key.fields.push_back(src.field(k.field));
    key.descending.push_back(k.descending);
    if (src.fields()[key.fields.back()].type == FieldType::Memo)
      fail(err::kFieldType, "Tip de camp nepotrivit", k.field, "sortare");
  }
  std::vector<Field> fields = definitions(src, fieldsOf(src, how.fields));
  std::vector<TagSpec> tags;
  if (how.withTags) tags = tagsOver(src, fields);
  Test test = how.where.bind(src);
  Replacement r = Replacement::begin(file, fields, tags, Replacement::Old::Discard);
  KeyedRows rows;
  rows.collect(src, test, key);
  Table& dst = r.table();
  for (size_t i = 0; i < rows.size(); ++i) {
    src.go(rows.rec(i));
    copyRow(dst, src, true);
  }
  r.commit();
  return static_cast<long>(rows.size());
}

// ---- totals and selections -------------------------------------------------------------------

namespace {

// Writes one row per distinct key of `rows` into `dst`: the fields of the key's first row, with
// the fields `sums` of `src` summed into the fields `sumsTo` of `dst`.
long writeGroups(Table& src, Table& dst, const KeyedRows& rows, const std::vector<int>& sums,
                 const std::vector<int>& sumsTo) {
  long n = 0;
  std::vector<Decimal> total(sums.size());
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    std::fill(total.begin(), total.end(), Decimal());
    while (j < rows.size() && rows.sameKey(i, j)) {
      if (!sums.empty()) {
        src.go(rows.rec(j));
        for (size_t k = 0; k < sums.size(); ++k) total[k] += src.num(sums[k]);
      }
      ++j;
    }
    src.go(rows.rec(i));
    dst.appendBlank();
    dst.setFrom(src);
    for (size_t k = 0; k < sums.size(); ++k) dst.setNum(sumsTo[k], total[k]);
    ++n;
    i = j;
  }
  return n;
}

}  // namespace

long totalTo(Table& src, const fs::path& file, std::string_view key,
             std::span<const std::string> sums, const Condition& where) {
  KeyMaker km;
  km.useExpr = true;
  km.expr = src.compile(key);
  std::vector<int> sumFields;
  if (sums.empty()) {
    for (int i = 0; i < src.fieldCount(); ++i)
      if (numericType(src.fields()[i].type)) sumFields.push_back(i);
  } else {
    for (const auto& s : sums) {
      int f = src.field(s);
      if (!numericType(src.fields()[f].type)) fail(err::kFieldType, "Tip de camp nepotrivit", s, "totalizare");
      sumFields.push_back(f);
    }
  }
  Test test = where.bind(src);
  Replacement r = Replacement::begin(file, src.fields(), {}, Replacement::Old::Discard);
  KeyedRows rows;
  rows.collect(src, test, km);
  long n = writeGroups(src, r.table(), rows, sumFields, sumFields);
  r.commit();
  return n;
}

long distinctTo(Table& src, const fs::path& file, std::span<const std::string> fields,
                const Condition& where) {
  return groupTo(src, file, fields, {}, where);
}

long groupTo(Table& src, const fs::path& file, std::span<const std::string> keys,
             std::span<const std::string> sums, const Condition& where) {
  if (keys.empty()) fail(err::kStructure, "Structura gresita", "", "grupare");
  KeyMaker km;
  km.fields = fieldsOf(src, keys);
  km.descending.assign(km.fields.size(), false);
  for (int f : km.fields)
    if (src.fields()[f].type == FieldType::Memo)
      fail(err::kFieldType, "Tip de camp nepotrivit", src.fields()[f].name, "grupare");
  std::vector<int> sumFields, sumsTo;
  for (const auto& s : sums) {
    int f = src.field(s);
    if (!numericType(src.fields()[f].type)) fail(err::kFieldType, "Tip de camp nepotrivit", s, "grupare");
    if (std::find(km.fields.begin(), km.fields.end(), f) != km.fields.end() ||
        std::find(sumFields.begin(), sumFields.end(), f) != sumFields.end())
      fail(err::kStructure, "Structura gresita", s, "grupare");
    sumFields.push_back(f);
    sumsTo.push_back(static_cast<int>(km.fields.size() + sumsTo.size()));
  }
  std::vector<int> all = km.fields;
  all.insert(all.end(), sumFields.begin(), sumFields.end());
  Test test = where.bind(src);
  Replacement r = Replacement::begin(file, definitions(src, all), {}, Replacement::Old::Discard);
  KeyedRows rows;
  rows.collect(src, test, km);
  long n = writeGroups(src, r.table(), rows, sumFields, sumsTo);
  r.commit();
  return n;
}

namespace {

// The value of a key as compared by a semi-join: texts without trailing blanks.
std::string joinKey(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Character: return "C" + rtrim(v.str());
    case Value::Kind::Numeric: return "N" + v.num().toString();
    case Value::Kind::Date: return "D" + rtrim(v.str());
    case Value::Kind::Logical: return v.truth() ? "LT" : "LF";
  }
  return {};
}

}  // namespace

long semiJoinTo(Table& a, std::string_view keyA, Table& b, std::string_view keyB,
                const fs::path& file, const CopySpec& how) {
  Expr ka = a.compile(keyA), kb = b.compile(keyB);
  if (ka.kind() != kb.kind())
    fail(err::kExprType, "Tipuri nepotrivite in expresie", std::string(keyB), "selectie");
  std::vector<Field> fields = definitions(a, fieldsOf(a, how.fields));
  std::vector<TagSpec> tags;
  if (how.withTags) tags = tagsOver(a, fields);
  Test test = how.where.bind(a);
  std::unordered_set<std::string> present;
  walk(b, {}, [&] { present.insert(joinKey(kb.eval(&b))); });
  Replacement r = Replacement::begin(file, fields, tags, Replacement::Old::Discard);
  Table& dst = r.table();
  long n = 0;
  walk(a, test, [&] {
    if (!present.count(joinKey(ka.eval(&a)))) return;
    copyRow(dst, a, true);
    ++n;
  });
  r.commit();
  return n;
}

// ---- changes in place ------------------------------------------------------------------------

namespace {

// Walks `t` in record order, restoring its order afterwards.
template <class F>
long inRecordOrder(Table& t, const Test& test, F&& fn) {
  std::string saved = t.order();
  t.setOrder("");
  long n = 0;
  try {
    walk(t, test, [&] {
      fn();
      ++n;
    });
  } catch (...) {
    try {
      t.setOrder(saved);
    } catch (...) {
    }
    throw;
  }
  t.setOrder(saved);
  return n;
}

// Whether every assignment of `steps` gives each row the same bytes, read by no tag, on a table
// this open has to itself, so that the rows can be patched in blocks: constants alone, fields
// neither memos nor read by a key or a tag's condition, an exclusive open without a filter.
template <class S>
bool constantsAlone(Table& t, const std::vector<S>& steps) {
  if (!t.exclusive()) return false;
  Table::Impl& m = Table::Impl::of(t);
  if (m.filter || m.opt.readOnly || m.cutShort || m.staleIndex || m.indexAbsent) return false;
  for (const S& s : steps) {
    if (!s.expr.reads().empty() || upperAscii(s.expr.text()).find("RECNO") != std::string::npos) return false;
    if (t.fields()[s.field].type == FieldType::Memo) return false;
    if (m.cdx)
      for (const auto& tag : m.cdx->tags()) {
        if (tag.key.empty()) return false;
        for (const Expr* e : {&tag.key, &tag.cond})
          for (int f : e->reads())
            if (f == s.field) return false;
      }
  }
  return true;
}

// Gives every visible row of `t` the fields `fields` as `edit` sets them on the first one,
// patching the rows' bytes in blocks; the pointer is left as a walk in record order leaves it.
long setEverywhere(Table& t, const std::vector<int>& fields, const std::function<void()>& edit) {
  const std::string saved = t.order();
  t.setOrder("");
  auto restore = [&] { t.setOrder(saved); };
  long n = 0;
  try {
    t.goTop();
    if (!t.eof()) {
      edit();  // the engine's own conversions and refusals, on the first row
      Table::Impl& m = Table::Impl::of(t);
      std::vector<std::pair<int, std::string>> patches;
      for (int f : fields) {
        const int at = m.offsets[f];
        patches.emplace_back(at, std::string(t.record() + at, static_cast<size_t>(t.fields()[f].width)));
      }
      n = m.patchRows(patches);
      m.setEof();
    }
  } catch (...) {
    try {
      restore();
    } catch (...) {
    }
    throw;
  }
  restore();
  return n;
}

}  // namespace

long replaceWhere(Table& t, const Condition& where, const std::function<void(Table&)>& edit,
                  Retry retry) {
  Test test = where.bind(t);
  WholeLock lock(t, retry);
  return inRecordOrder(t, test, [&] { edit(t); });
}

long replaceWhere(Table& t, const Condition& where, std::span<const Assignment> assignments,
                  Retry retry) {
  struct Step {
    int field;
    Expr expr;
  };
  std::vector<Step> steps;
  for (const Assignment& a : assignments) {
    int f = t.field(a.field);
    Expr e = t.compile(a.expr);
    FieldType ft = t.fields()[f].type;
    bool ok = false;
    switch (e.kind()) {
      case Value::Kind::Character: ok = textType(ft); break;
      case Value::Kind::Numeric: ok = numericType(ft); break;
      case Value::Kind::Date: ok = dateType(ft); break;
      case Value::Kind::Logical: ok = ft == FieldType::Logical; break;
    }
    if (!ok) fail(err::kFieldType, "Tip de camp nepotrivit", a.field, "inlocuire");
    steps.push_back({f, e});
  }
  if (where.empty() && constantsAlone(t, steps)) {
    std::vector<int> targets;
    for (const Step& s : steps) targets.push_back(s.field);
    return setEverywhere(t, targets, [&] {
      for (const Step& s : steps) t.setValue(s.field, s.expr.eval(&t));
    });
  }
  std::vector<Value> values(steps.size());
  return replaceWhere(
      t, where,
      [&](Table& row) {
        for (size_t i = 0; i < steps.size(); ++i) values[i] = steps[i].expr.eval(&row);
        for (size_t i = 0; i < steps.size(); ++i) row.setValue(steps[i].field, values[i]);
      },
      retry);
}

long deleteWhere(Table& t, const Condition& where, Retry retry) {
  return replaceWhere(t, where, [](Table& row) { row.markDeleted(); }, retry);
}

long deleteAndPack(Table& t, const Condition& where) {
  if (!t.exclusive())
    fail(err::kExclusiveNeeded, "Tabela nu este deschisa exclusiv", fileName(t.path()), "stergere");
  long n = deleteWhere(t, where);
  t.pack();
  return n;
}

// ---- structure -------------------------------------------------------------------------------

StructureChange changeStructure(const fs::path& file, std::span<const Field> fields) {
  StructureChange out;
  std::vector<TagSpec> tags;
  {
    OpenOptions o;
    o.readOnly = true;
    Table peek = Table::open(file, o);
    tags = tagsOver(peek, fields, &out.droppedTags);
  }
  Replacement r = Replacement::begin(file, fields, tags, Replacement::Old::Keep);
  Table* old = r.old();
  Table& dst = r.table();
  struct Pair {
    int to, from;
  };
  std::vector<Pair> pairs;
  for (int i = 0; i < dst.fieldCount(); ++i) {
    int f = old->findField(dst.fields()[i].name);
    if (f < 0) continue;
    const Field& a = dst.fields()[i];
    const Field& b = old->fields()[f];
    bool ok = sameKind(a.type, b.type) && (!dateType(a.type) || a.type == b.type);
    if (a.type == FieldType::Double && b.type != FieldType::Double) ok = false;
    if (!ok) fail(err::kFieldType, "Tip de camp nepotrivit", a.name, "modificare structura");
    pairs.push_back({i, f});
  }
  auto tooWide = [&](const Field& f) {
    fail(err::kFieldValue, "Valoare prea mare pentru campul", f.name,
         "modificare structura, inregistrarea " + std::to_string(old->recno()));
  };
  old->setOrder("");
  old->clearFilter();
  old->setHideDeleted(false);
  walk(*old, {}, [&] {
    dst.appendBlank();
    for (const Pair& p : pairs) {
      const Field& a = dst.fields()[p.to];
      const Field& b = old->fields()[p.from];
      if (textType(a.type)) {
        std::string s = b.type == FieldType::Memo ? old->memo(p.from) : rtrim(old->str(p.from));
        if (a.type == FieldType::Character) {
          if (rtrim(s).size() > static_cast<size_t>(a.width)) tooWide(a);
          dst.setStr(p.to, s);
        } else {
          dst.setMemo(p.to, s);
        }
      } else if (numericType(a.type)) {
        Decimal v = old->num(p.from);
        if (!fits(a, v, true)) tooWide(a);
        dst.setNum(p.to, v);
      } else {
        dst.setValue(p.to, old->value(p.from));
      }
    }
    if (old->deleted()) dst.markDeleted();
    ++out.rows;
  });
  r.commit();
  return out;
}

}  // namespace kempa::table
