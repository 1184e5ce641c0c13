/*
 * Adds up table rows key by key and writes the sums back into the central base `untforin`.
 * RunWalker folds neighbouring rows of one name into a single sum, so its input must come sorted.
 * BaseWork wraps the base: `take` holds and opens it, `order` or `scratch` sets the key to sum by,
 * `sumRuns` gives the result rows, `write` builds a replacement file from the old rows and the
 * results, and `release` lets go. Whether `scratch` could read its key expression decides if the
 * sums follow a real tag or are made in memory. `write` closes the base, so the summing has to
 * come before it.
 */
#include "centralisation/consolidation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <optional>

#include "batches/central_update.h"
#include "common/registry.h"
#include "platform/base/decimal.h"
#include "platform/base/fsname.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"

namespace kempa::centralisation {

namespace tb = kempa::table;

// `from` counts from 1, as SUBSTR does, so ind(3, 2) gives the third and fourth characters of
// `codind`.
std::string_view KeyView::ind(int from, int n) const {
  return codind().substr(static_cast<size_t>(from - 1), static_cast<size_t>(n));
}

// Each part is cut or padded with blanks to its fixed width, so every field stands at the same
// place in each key and keys can be compared as plain characters. A part "7" for a field three
// wide becomes "7" and two blanks.
std::string makeKey(std::string_view tipunt, std::string_view codsect, std::string_view codord,
                    std::string_view codform, std::string_view tipind, std::string_view codind) {
  std::string k;
  k.reserve(kKeyWidth);
  const std::string_view parts[6] = {tipunt, codsect, codord, codform, tipind, codind};
  for (int i = 0; i < 6; ++i) {
    std::string p(parts[i].substr(0, static_cast<size_t>(kKeyFieldWidths[i])));
    p.resize(static_cast<size_t>(kKeyFieldWidths[i]), ' ');
    k += p;
  }
  return k;
}

// -- Runs ------------------------------------------------------------------------------------

void RunWalker::add(std::string_view key, const Cents& v, int nrval) {
  KeyView kv{key};
  // A refused row does not end the open run: rows of one name on both sides of it still go into
  // one sum.
  if (!rule_.input(kv)) return;
  std::string named = rule_.named(kv);
  // Only a change of name ends a run. If equal names are not neighbours, the same name is emitted
  // more than once.
  if (open_ && named != named_) finish();
  if (!open_) {
    open_ = true;
    named_ = std::move(named);
    // The key is copied because the caller's view may point to a temporary string; `walk` passes
    // one. The run keeps the key of its first accepted row.
    run_ = Summed{std::string(key), Cents{}, 0};
  }
  // Amounts past the row's own count are left out and a count out of range is brought into it.
  // Rows with counts 3 and 5 add columns 1 to 3 and 1 to 5, and the run ends with `nrval` 5. A row
  // with count 0 still opens a run.
  int n = std::clamp(nrval, 0, kVals);
  for (int i = 0; i < n; ++i) run_.sums[static_cast<size_t>(i)] += v[static_cast<size_t>(i)];
  run_.nrval = std::max(run_.nrval, n);
}

// Must also be called after the last row, or the last run is lost. The run is marked closed before
// it is emitted, so a second call emits nothing.
void RunWalker::finish() {
  if (!open_) return;
  open_ = false;
  emit_(run_);
}

// Goes through the table in whatever order is set on it; the caller sets one that brings equal
// names together. Without `withNrval` every amount column counts.
void walk(tb::Table& t, RunWalker& w, bool withNrval) {
  RowLayout l(t);
  int nrval = withNrval ? t.field("nrval") : -1;
  for (t.goTop(); !t.eof(); t.skip()) {
    int n = nrval < 0 ? kVals : static_cast<int>(t.num(nrval).toLong());
    w.add(l.key(t), l.cents(t), n);
  }
  w.finish();
}

// -- The central base ------------------------------------------------------------------------

bool BaseWork::take() {
  std::filesystem::path file = run_.shared("untforin.dbf");
  // The hold is taken before the table is opened and is kept apart from it, because `write` closes
  // the table while the file is being replaced. If the open fails the hold remains, so `release`
  // is due after a failed `take` too.
  if (!step_.open("untforin", "hold " + run_.cale + "untforin", [&] { hold_ = tb::Hold::take(file); }))
    return false;
  return step_.open("untforin", "use " + run_.cale + "untforin exclusive",
                    [&] { base_ = tb::Table::open(file, {tb::Access::Exclusive}); });
}

// Builds a real tag in the base, where `scratch` may only remember one.
bool BaseWork::order(const std::string& name, const std::string& key) {
  return step_.run("untforin", "index on " + name, [&] { base_.indexOn({name, key, ""}); });
}

namespace {

std::string_view trimmed(std::string_view s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string_view::npos ? std::string_view{} : s.substr(a, b - a + 1);
}

// Where the key field `name` stands in the 30-character key, when the table stores it as wide.
std::optional<std::pair<int, int>> keyField(const tb::Table& t, std::string_view name) {
  // `from` adds up the widths of the fields passed over, so at a match it is the place of that
  // field in the key.
  int from = 0;
  for (int i = 0; i < 6; ++i) {
    if (equalNoCase(std::string(name), kKeyFieldNames[i])) {
      int f = t.findField(name);
      if (f < 0) return std::nullopt;
      const tb::Field& d = t.fields()[static_cast<size_t>(f)];
      // With another type or width the tag's characters would not be those of the row's key, so
      // the caller has to use a real index.
      if (d.type != tb::FieldType::Character || d.width != kKeyFieldWidths[i]) return std::nullopt;
      return std::pair{from, kKeyFieldWidths[i]};
    }
    from += kKeyFieldWidths[i];
  }
  return std::nullopt;
}

// The key expression `key` as spans of the 30-character key: terms joined by "+", each a key
// field or SUBSTR of one, no character taken twice (a tag's key is then those characters).
template <class Span>
std::optional<std::vector<Span>> keySpans(const tb::Table& t, std::string_view key) {
  // Anything not understood gives no spans at all, which sends `scratch` to `order`; an expression
  // is never taken in part.
  std::vector<Span> spans;
  bool taken[kKeyWidth] = {};
  while (!key.empty()) {
    size_t plus = key.find('+');
    std::string_view term = trimmed(key.substr(0, plus));
    key = plus == std::string_view::npos ? std::string_view{} : key.substr(plus + 1);
    int from = 0, len = 0;
    if (term.size() > 7 && equalNoCase(std::string(term.substr(0, 7)), "SUBSTR(") && term.back() == ')') {
      // The 8 characters left out are "SUBSTR(" and the closing bracket.
      std::string_view args = term.substr(7, term.size() - 8);
      size_t c1 = args.find(','), c2 = c1 == std::string_view::npos ? c1 : args.find(',', c1 + 1);
      if (c2 == std::string_view::npos) return std::nullopt;
      auto field = keyField(t, trimmed(args.substr(0, c1)));
      // Takes one or two digits with blanks around them; anything else gives -1, which the range
      // test below refuses.
      auto number = [](std::string_view d) {
        d = trimmed(d);
        int n = 0;
        if (d.empty() || d.size() > 2) return -1;
        for (char c : d) {
          if (c < '0' || c > '9') return -1;
          n = n * 10 + (c - '0');
        }
        return n;
      };
      int at = number(args.substr(c1 + 1, c2 - c1 - 1)), n = number(args.substr(c2 + 1));
      // A piece reaching past its field is refused: start 3 with length 2 in a field three wide
      // needs 2 + 2 = 4 characters.
      if (!field || at < 1 || n < 1 || at - 1 + n > field->second) return std::nullopt;
      // SUBSTR(codind,3,2) thus starts two characters after the start of `codind` and is 2 long.
      from = field->first + at - 1;
      len = n;
    } else if (auto field = keyField(t, term)) {
      std::tie(from, len) = *field;
    } else {
      return std::nullopt;
    }
    // `sumInMemory` relies on this: with no character taken twice, the rearranged key is as long
    // as the row's key and fits its entry.
    for (int i = from; i < from + len; ++i) {
      if (taken[i]) return std::nullopt;
      taken[i] = true;
    }
    spans.push_back({from, len});
  }
  if (spans.empty()) return std::nullopt;
  return spans;
}

}  // namespace

// When the expression can be read as spans, no index is built here: the tag is only remembered,
// `sumRuns` then works in memory, and `tags` lists it for the new base and the work tables.
// Otherwise the tag is built at once.
bool BaseWork::scratch(const std::string& name, const std::string& key) {
  std::optional<std::vector<Span>> spans = keySpans<Span>(base_, key);
  if (!spans) return order(name, key);
  scratch_ = {name, key, ""};
  spans_ = std::move(*spans);
  return true;
}

// The remembered tag takes the place of one with the same name, or comes last, so callers see the
// list as if it had been built.
std::vector<tb::TagSpec> BaseWork::tags() const {
  std::vector<tb::TagSpec> out = base_.tags();
  if (spans_.empty()) return out;
  for (tb::TagSpec& t : out)
    if (equalNoCase(t.name, scratch_.name)) {
      t = scratch_;
      return out;
    }
  out.push_back(scratch_);
  return out;
}

tb::Table BaseWork::workTable(const std::string& name) {
  return tb::Table::create(run_.local(name + ".dbf"), base_.fields(), tags());
}

std::vector<ResultRow> BaseWork::sumRuns(std::span<const BasePass> passes) {
  // The rows of all passes in one vector, a pass's rows from `from[p]` to `from[p + 1]`.
  std::vector<ResultRow> out;
  std::vector<size_t> from;
  // Without spans each pass is a walk of its own over the base in its current order. With spans
  // all passes share two readings of the base.
  if (spans_.empty()) {
    for (const BasePass& p : passes) {
      from.push_back(out.size());
      centralisation::sumRuns(base_, p.rule, p.keyOf, nullptr, out);
    }
    from.push_back(out.size());
  } else {
    from = sumInMemory(passes, out);
  }
  // Work tables are filled only when `out` has stopped growing, since growth could move the rows
  // the spans point to.
  for (size_t p = 0; p < passes.size(); ++p)
    if (passes[p].work)
      appendRows(*passes[p].work, std::span<const ResultRow>(out).subspan(from[p], from[p + 1] - from[p]));
  return out;
}

// The walk of the scratch tag without the tag: the input rows' keys read in stored order and
// sorted as the tag orders them (equal keys by record number), so that each row learns its run;
// then the amounts are read in stored order again, into the sums of their runs. A tag walk
// reads one row at a time.
std::vector<size_t> BaseWork::sumInMemory(std::span<const BasePass> passes, std::vector<ResultRow>& out) {
  tb::Table& t = base_;
  // The base is left in stored order afterwards; the earlier order is not set again.
  t.setOrder("");
  RowLayout l(t);
  // An entry's key: the pass, the scratch key, the rest of the row's key; `pieces` say where
  // its characters after the pass come from in the row's key.
  std::vector<Span> pieces = spans_;
  int keyLen = 0;
  bool inKey[kKeyWidth] = {};
  for (const Span& s : spans_) {
    keyLen += s.len;
    std::fill(inKey + s.from, inKey + s.from + s.len, true);
  }
  // The characters outside the scratch key follow in their own order, neighbours joined in one
  // piece. If the scratch key takes characters 5 to 9, the pieces are 5 to 9, 0 to 4 and 10 to 29.
  for (int i = 0; i < kKeyWidth; ++i)
    if (!inKey[i]) {
      if (pieces.back().from + pieces.back().len == i && pieces.size() > spans_.size()) ++pieces.back().len;
      else pieces.push_back({i, 1});
    }
  auto pack = [&pieces](const char* key, char* to) {
    for (const Span& s : pieces) to = std::copy_n(key + s.from, s.len, to);
  };
  auto unpack = [&pieces](const char* from, char* key) {
    for (const Span& s : pieces) {
      std::copy_n(from, s.len, key + s.from);
      from += s.len;
    }
  };
  struct Entry {
    std::array<char, 32> k;  // 1 + kKeyWidth, and a byte so that keys compare by words
    uint32_t rec;
  };
  // The comparison below may read the word at bytes 24 to 31 even when only part of it counts;
  // this keeps that read inside the array.
  static_assert(1 + kKeyWidth < 32);
  std::vector<Entry> entries;
  bool oneRun = true;  // no row is input of two passes: one run number a row serves them all
  entries.reserve(static_cast<size_t>(t.recordCount()));  // pages are taken only as filled
  for (t.goTop(); !t.eof(); t.skip()) {
    std::string key = l.key(t);
    KeyView kv{key};
    int inputs = 0;
    // A row gets one entry for each pass that accepts it, and none if no pass does.
    for (size_t p = 0; p < passes.size(); ++p) {
      if (!passes[p].rule.input(kv)) continue;
      if (++inputs > 1) oneRun = false;
      Entry e{};
      // The pass leads the key, so sorting puts each pass's entries together. It has to fit a char
      // that is read back as a number, so at most 127.
      e.k[0] = static_cast<char>(p);
      pack(key.data(), e.k.data() + 1);
      e.rec = static_cast<uint32_t>(t.recno());
      entries.push_back(e);
    }
  }
  // By the pass and the scratch key as big-endian words, then the record number.
  const size_t cmpLen = 1 + static_cast<size_t>(keyLen), words = cmpLen / 8, rest = cmpLen % 8;
  // For a scratch key of 12 characters, 13 bytes are compared: one whole word and 5 bytes of the
  // next, whose other 3 bytes are masked out. With no rest the shift would be by 64, which is
  // undefined, hence the test.
  const uint64_t restMask = rest ? ~uint64_t{0} << (64 - 8 * rest) : 0;
  // Swapping the bytes makes the first character the most significant, so comparing two numbers
  // gives the same result as comparing the characters one by one.
  auto word = [](const Entry& e, size_t i) {
    uint64_t w;
    std::memcpy(&w, e.k.data() + 8 * i, 8);
    return __builtin_bswap64(w);
  };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    for (size_t i = 0; i < words; ++i)
      if (uint64_t x = word(a, i), y = word(b, i); x != y) return x < y;
    if (uint64_t x = word(a, words) & restMask, y = word(b, words) & restMask; x != y) return x < y;
    // Makes the order complete, so the unstable sort still puts the lowest record number first
    // among equal keys, and that row's key becomes the first key of its run.
    return a.rec < b.rec;
  });
  // The runs as RunWalker makes them along the tag.
  const long rows = t.recordCount();
  std::vector<std::vector<int32_t>> runOf(oneRun ? 1 : passes.size());
  std::vector<char> firsts;        // each run's first key
  std::vector<uint8_t> runPass;    // each run's pass
  std::string key(kKeyWidth, ' '), named;
  int pass = -1;
  for (const Entry& e : entries) {
    // The full key is put back in its usual order because `named` may look at characters outside
    // the scratch key.
    unpack(e.k.data() + 1, key.data());
    int p = e.k[0];
    std::string nm = passes[static_cast<size_t>(p)].rule.named(KeyView{key});
    // A new pass starts a new run even if the name stays the same, as separate walks would.
    if (p != pass || nm != named) {
      pass = p;
      named = std::move(nm);
      runPass.push_back(static_cast<uint8_t>(p));
      firsts.insert(firsts.end(), key.begin(), key.end());
    }
    std::vector<int32_t>& of = runOf[oneRun ? 0 : static_cast<size_t>(p)];
    // Record numbers start at 1, hence one place more than there are rows; -1 marks a row in no
    // run. A pass without input keeps its vector empty.
    if (of.empty()) of.assign(static_cast<size_t>(rows) + 1, -1);
    of[e.rec] = static_cast<int32_t>(runPass.size() - 1);
  }
  // Swapping with an empty vector gives the memory back, which `clear` would not do, before the
  // result rows are made.
  std::vector<Entry>().swap(entries);
  // The result rows made first, one per run in the order of the runs (a pass's runs follow
  // each other), and the amounts added straight into them in one more reading in stored order.
  std::vector<size_t> from(passes.size() + 1, 0);
  // Counts the runs of each pass one place further on, then adds them up: 3, 0 and 2 runs become
  // 0, 3, 3, 5, so the second pass has an empty range.
  for (uint8_t p : runPass) ++from[p + 1u];
  for (size_t p = 0; p < passes.size(); ++p) from[p + 1] += from[p];
  out.reserve(runPass.size());
  for (size_t id = 0; id < runPass.size(); ++id) {
    std::string_view first(firsts.data() + id * kKeyWidth, kKeyWidth);
    // A run's number is also its place in `out`, which holds only if `out` comes in empty, as
    // `sumRuns` passes it.
    out.push_back({passes[runPass[id]].keyOf(KeyView{first}), Cents{}});
  }
  std::vector<char>().swap(firsts);
  for (t.goTop(); !t.eof(); t.skip()) {
    const long r = t.recno();
    // The amounts are read only for a row that belongs to a run, and once even if several passes
    // use it.
    std::optional<Cents> c;
    for (const std::vector<int32_t>& of : runOf) {
      if (of.empty()) continue;
      const int32_t id = of[static_cast<size_t>(r)];
      if (id < 0) continue;
      if (!c) c = l.cents(t);
      Cents& s = out[static_cast<size_t>(id)].v;
      for (int i = 0; i < kVals; ++i) s[static_cast<size_t>(i)] += (*c)[static_cast<size_t>(i)];
    }
  }
  return from;
}

namespace {

// The last result row of each key, in a table of open addressing: every row of the base asks
// for its key, and few of them find one.
class LastOfKey {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  explicit LastOfKey(const std::vector<ResultRow>& rows) : rows_(rows) {
    // A power of two lets `probe` wrap with a mask, and at least twice the number of rows leaves
    // free slots, so that a search for an absent key ends. 100 rows give 256 slots.
    size_t n = 16;
    while (n < 2 * rows.size()) n *= 2;
    slots_.assign(n, Slot{});
    for (size_t i = 0; i < rows.size(); ++i) {
      const uint64_t h = std::hash<std::string_view>{}(rows[i].key);
      Slot& s = slots_[probe(rows[i].key, h)];
      // A later row with the same key lands on the same slot and replaces the earlier one.
      s = {static_cast<uint32_t>(h), static_cast<uint32_t>(i)};
    }
  }
  size_t find(std::string_view key) const {
    const Slot& s = slots_[probe(key, std::hash<std::string_view>{}(key))];
    return s.row == kEmpty ? kNone : s.row;
  }

 private:
  static constexpr uint32_t kEmpty = static_cast<uint32_t>(-1);
  struct Slot {
    uint32_t hash = 0, row = kEmpty;
  };
  // The slot of `key`, or the empty one where it would go.
  size_t probe(std::string_view key, uint64_t h) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = h & mask;; at = (at + 1) & mask) {
      const Slot& s = slots_[at];
      // The stored half of the hash is compared first, so the key itself is read only when that
      // agrees.
      if (s.row == kEmpty || (s.hash == static_cast<uint32_t>(h) && rows_[s.row].key == key)) return at;
    }
  }
  // Refers to the caller's rows, which must stay unchanged as long as the lookup is in use.
  const std::vector<ResultRow>& rows_;
  std::vector<Slot> slots_;
};

void setCols(tb::Table& t, const RowLayout& l, std::string_view key, const Cents& v, const std::vector<int>& cols,
             bool withKey) {
  // Column numbers count from 1. With the key, the columns not listed are passed as zero; without
  // it, only the listed columns are written and the others keep what the row has.
  Cents c{};
  for (int i : cols) c[static_cast<size_t>(i - 1)] = v[static_cast<size_t>(i - 1)];
  if (withKey) {
    l.set(t, key, c);
    return;
  }
  for (int i : cols) t.setNum(valName(i), Decimal::fromScaled(v[static_cast<size_t>(i - 1)], 2));
}

}  // namespace

bool BaseWork::write(std::vector<ResultRow>&& rows, int cols, const std::string& scratch, bool keepScratch,
                     const std::function<bool(const KeyView&)>& drop, const WriteProbe& probe) {
  WriteColumns which;
  for (int i = 1; i <= cols; ++i) which.cols.push_back(i);
  // The rows are passed a second time as owned, so they can be freed before the commit.
  return write(rows, &rows, which, scratch, keepScratch, drop, probe);
}

bool BaseWork::write(const std::vector<ResultRow>& rows, const WriteColumns& which, const std::string& scratch,
                     bool keepScratch, const std::function<bool(const KeyView&)>& drop, const WriteProbe& probe) {
  return write(rows, nullptr, which, scratch, keepScratch, drop, probe);
}

bool BaseWork::write(const std::vector<ResultRow>& rows, std::vector<ResultRow>* owned, const WriteColumns& which,
                     const std::string& scratch, bool keepScratch, const std::function<bool(const KeyView&)>& drop,
                     const WriteProbe& probe) {
  const std::vector<int>& cols = which.cols;
  // Fields and tags are copied now because the next step closes the base they come from.
  std::vector<tb::Field> fields = base_.fields();
  std::vector<tb::TagSpec> tags;
  for (const tb::TagSpec& t : this->tags()) {
    // With an empty `scratch` no tag is left out.
    bool isScratch = !scratch.empty() && equalNoCase(t.name, scratch);
    if (!isScratch || keepScratch) tags.push_back(t);
  }
  if (!step_.run("untforin", "use in untforin", [&] { base_.close(); })) return false;
  tb::Replacement rep;
  if (!step_.open("untforin", "use " + run_.cale + "untforin exclusive", [&] {
        rep = tb::Replacement::begin(run_.shared("untforin.dbf"), fields, tags, tb::Replacement::Old::Keep);
      }))
    return false;
  return step_.run("untforin", "replace untforin", [&] {
    tb::Table& out = rep.table();
    {
      const LastOfKey last(rows);
      std::vector<char> done(rows.size(), 0);
      RowLayout lo(out);
      long written = 0;
      auto wrote = [&] {
        if (probe) probe(++written);
      };
      if (tb::Table* old = rep.old()) {
        RowLayout li(*old);
        old->setOrder("");
        // Goes by record number, so the rows kept stay in their stored order in the new file.
        for (long r = 1; r <= old->recordCount(); ++r) {
          old->go(r);
          std::string key = li.key(*old);
          // A dropped row does not use up its result: if `rows` has the same key, that result is
          // added as a new row below.
          if (drop && drop(KeyView{key})) continue;
          out.appendBlank();
          out.setFrom(*old);
          if (old->deleted()) {
            // A deleted row is carried over as deleted and takes no amounts, so its key can still
            // match a later row or be added new.
            out.markDeleted();
          } else if (size_t at = last.find(key); at != LastOfKey::kNone && !done[at]) {
            // Only the first live row of a key takes the sums. Further rows with that key are
            // cleared if `clear` asks for it, and otherwise stay as copied.
            done[at] = 1;
            setCols(out, lo, key, rows[at].v, cols, false);
          } else if (which.clear && which.clear(KeyView{key})) {
            setCols(out, lo, key, Cents{}, cols, false);
          }
          wrote();
        }
      }
      for (size_t i = 0; i < rows.size(); ++i) {
        size_t at = last.find(rows[i].key);
        // Of several results with one key only the last counts: if rows 2 and 5 share a key, row 2
        // is skipped here. Results already put into an old row are skipped as well.
        if (at != i || done[i]) continue;
        done[i] = 1;
        out.appendBlank();
        setCols(out, lo, rows[i].key, rows[i].v, cols, true);
        wrote();
      }
    }
    // Their memory serves the sort of the new base's tags.
    if (owned) std::vector<ResultRow>().swap(*owned);
    // Raised before the commit, so a run stopped between the two leaves the old base with a new
    // generation, not a new base with the old one.
    batches::raiseGeneration(run_);
    rep.commit([&](int s) {
      if (probe) probe(1000 + s);
    });
  });
}

void BaseWork::release() {
  // After `write` the table is already closed and only the hold is left. The hold goes last, once
  // the table is closed.
  if (base_.isOpen()) step_.run("", "use in untforin", [&] { base_.close(); });
  hold_.release();
}

tb::Table workTable(Run& run, tb::Table& base, const std::string& name) {
  return tb::Table::createFrom(run.local(name + ".dbf"), base, true);
}

void appendRows(tb::Table& t, std::span<const ResultRow> rows) {
  RowLayout l(t);
  for (const ResultRow& r : rows) {
    t.appendBlank();
    l.set(t, r.key, r.v);
  }
}

std::vector<ResultRow> sumRuns(tb::Table& src, RunRule rule,
                               const std::function<std::string(const KeyView& first)>& keyOf, tb::Table* work) {
  std::vector<ResultRow> out;
  sumRuns(src, std::move(rule), keyOf, work, out);
  return out;
}

void sumRuns(tb::Table& src, RunRule rule, const std::function<std::string(const KeyView& first)>& keyOf,
             tb::Table* work, std::vector<ResultRow>& out) {
  // `out` may already hold rows of earlier passes; only those added by this call go to `work`.
  const size_t from = out.size();
  RunWalker w(std::move(rule), [&](const Summed& s) { out.push_back({keyOf(KeyView{s.first}), s.sums}); });
  walk(src, w);
  if (work) appendRows(*work, std::span<const ResultRow>(out).subspan(from));
}

// False both when `nomdet` cannot be opened and when the code is not in it; the message with
// `missing` is shown only in the second case.
bool variantKnown(Run& run, Step& step, const std::string& code, const std::string& missing) {
  bool found = false;
  if (!step.open("nomdet", "use " + run.cale + "nomdet order codvar", [&] {
        tb::Table t = tb::Table::open(run.shared("nomdet.dbf"), {tb::Access::Shared, true});
        t.setOrder("codvar");
        found = t.seek(code);
      }))
    return false;
  if (!found) screen::MessageBox(*run.terminal, {missing, "Asigurati corectarea si reluati "}).prompt("Tastati ENTER ").waitEnter();
  return found;
}

void waitingLine(Run& run, const std::string& text) {
  run.terminal->screen().clear();
  run.terminal->screen().put(1, 2, text);
  // Puts the line on the screen now, before the caller goes on with its work.
  run.terminal->refresh();
}

void closingNotice(Run& run, const std::string& text, const std::string& wait, const std::string& title) {
  screen::MessageBox box(*run.terminal, {text});
  box.prompt(wait);
  if (!title.empty()) box.title(title);
  box.waitEnter();
  run.terminal->screen().clear();
}

void registerConsolidations(Registry& r) {
  // The lambdas pick the form that takes only the run; `centrz`, for one, also has a form with a
  // probe, so its bare name would be ambiguous.
  r.add("calcdetj", [](Run& run) { calcdetj(run); });
  r.add("cencap", [](Run& run) { cencap(run); });
  r.add("cencap_s4", [](Run& run) { cencap_s4(run); });
  r.add("ceninst", [](Run& run) { ceninst(run); });
  r.add("totdet_ch_l", totdet_ch_l);
  r.add("calcdetv_l", calcdetv_l);
  r.add("centrz", [](Run& run) { centrz(run); });
  r.add("cendet", [](Run& run) { cendet(run); });
}

}  // namespace kempa::centralisation
