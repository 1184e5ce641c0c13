// The engine of the earlier-period batches: the central base open shared and the fixed batch
// held exclusively before anything is written, one pass over the base, the taken rows written in
// the base's `titind` order into a new set of the batch's files, its tags built over the finished
// rows, and the swap. The counts and the closing message follow the swap, so they never announce
// a batch that is not in place.
#include "transfers/earlier.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "centralisation/rows.h"
#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "transfers/choice.h"

namespace kempa::transfers {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;
namespace cz = kempa::centralisation;

constexpr const char* kPeriodTitle = "ALEGERE TIP BUGET - TRIM./AN - ";
constexpr const char* kAfterChoice = "Dupa alegere tastati ESC";
constexpr const char* kRemoved = "Inreg. eliminate  in lot ";
constexpr const char* kChanged = "Inreg. modificate in lot ";
constexpr const char* kAdded = "Inreg. adaugate   in lot ";

// Where the parts of the 30-character key stand.
constexpr size_t kForm = 12, kType = 14, kCode = 16, kCodeWidth = 14;

// A set of two-character codes, looked up by their two bytes; an empty list takes every code.
class Codes {
 public:
  explicit Codes(const std::vector<std::string>& a, const std::vector<std::string>& b = {})
      : every_(a.empty() && b.empty()), bits_(65536) {
    for (const auto* list : {&a, &b})
      for (const std::string& c : *list) bits_[index(c)] = true;
  }
  bool has(std::string_view c) const { return every_ || bits_[index(c)]; }

 private:
  static size_t index(std::string_view c) {
    const auto byte = [&](size_t i) { return i < c.size() ? static_cast<unsigned char>(c[i]) : 0u; };
    return byte(0) << 8 | byte(1);
  }
  bool every_;
  std::vector<bool> bits_;
};

// A row taken from the base: its key and the values of its form's takes, in their order.
struct Taken {
  char key[cz::kKeyWidth];
  long long vals[kMaxTakes];
};

// An amount in cents as held for the write; N(17,2) always fits.
long long narrow(__int128 v) {
  if (v > INT64_MAX || v < INT64_MIN)
    throw Error(tb::err::kFieldValue, "Valoare prea mare pentru campul 'val'", "citire");
  return static_cast<long long>(v);
}

bool inCut(std::string_view rowNumber, const Cut& c) {
  const auto part = [&](size_t n) { return padTo(rowNumber, n); };
  if (part(c.lo.size()) < c.lo) return false;
  const std::string up = part(c.hi.size());
  return c.hiIncluded ? up <= c.hi : up < c.hi;
}

class Refill {
 public:
  Refill(Run& run, const Member& m, bool year, const RefillProbe& probe)
      : run_(run), m_(m), probe_(probe), step_(run), forms_(m.forms, year ? m.yearForms : std::vector<std::string>{}),
        types_(m.types), cutForms_(m.cutForms) {}

  long run() {
    run_.varer = 0;
    if (!takeTables()) return release(-1);
    const bool built = step_.run("untforin", "scan " + run_.cale + "untforin", [&] { walk(); }) &&
                       step_.run(m_.batch, "index on " + m_.batch, [&] { index(); }) &&
                       step_.run(m_.batch, "commit " + m_.batch, [&] { batch_.commit(probe_.afterCommit); });
    if (!built || run_.varer) return release(-1);
    return release(written_);
  }

 private:
  // The base open shared, then the fixed batch held exclusively and its new set begun: a refusal
  // of either leaves the batch as it stands.
  bool takeTables() {
    if (!step_.open("untforin", "use " + run_.cale + "untforin", [&] {
          base_ = tb::Table::open(run_.shared("untforin.dbf"), {tb::Access::Shared, true});
        }))
      return false;
    return step_.open(m_.batch, "use " + m_.batch + " exclusive", [&] {
      const std::filesystem::path file = run_.local(m_.batch + ".dbf");
      std::vector<tb::Field> fields;
      {
        tb::Table old = tb::Table::open(file, {tb::Access::Exclusive});
        fields = old.fields();
        tags_ = old.tags();
      }
      batch_ = tb::Replacement::begin(file, fields, {}, tb::Replacement::Old::Keep);
    });
  }

  long release(long result) {
    batch_.abandon();
    if (base_.isOpen()) step_.run("", "use in untforin", [&] { base_.close(); });
    return result;
  }

  bool takes(std::string_view key) const {
    const std::string_view form = key.substr(kForm, 2), code = key.substr(kCode, kCodeWidth);
    if (!forms_.has(form) || !types_.has(key.substr(kType, 2))) return false;
    if (m_.withoutChapter50 && code.substr(0, 2) == "50") return false;
    if (!m_.title.empty() && code.substr(4, 2) != m_.title) return false;
    if (!m_.cuts.empty() && cutForms_.has(form))
      for (const Cut& c : m_.cuts)
        if (inCut(code.substr(2), c)) return false;
    return true;
  }

  const std::vector<Take>& columnsOf(std::string_view form) const {
    static const std::vector<Take> none;
    const ColumnMap* other = nullptr;
    for (const ColumnMap& c : m_.columns) {
      if (c.forms.empty()) other = other ? other : &c;
      if (std::find(c.forms.begin(), c.forms.end(), form) != c.forms.end()) return c.takes;
    }
    return other ? other->takes : none;
  }

  // The written row's key: the base row's with the member's form and code.
  void recode(std::string& key) const {
    switch (m_.form) {
      case FormRule::asRead: return;
      case FormRule::annexes: {
        const char* to = key.compare(kForm, 2, "27") == 0 ? "26" : key.compare(kForm, 2, "29") == 0 ? "28" : nullptr;
        if (to) key.replace(kForm, 2, to).replace(kCode, 2, to);
        return;
      }
      case FormRule::byChapter:
        key.replace(kForm, 2, key.compare(kCode, 2, "50") < 0 ? "20" : "21");
        return;
    }
  }

  // One pass in record order keeps each taken row's key and values (the read-ahead serves it,
  // where a walk of the tag reads row by row); the rows are then written in the base's `titind`
  // order, equal keys in record order.
  void walk() {
    const cz::RowLayout in(base_);
    std::vector<Taken> taken;
    long last = 0;  // the row the pass is at: a pass the engine starts again starts afresh
    const auto keep = [&](const tb::Table& t) {
      if (t.recno() <= last) taken.clear();
      last = t.recno();
      const std::string key = in.key(t);
      if (key[0] != '3' || !takes(key)) return false;
      const cz::Cents from = in.cents(t);
      Taken row{};
      key.copy(row.key, cz::kKeyWidth);
      const std::vector<Take>& cols = columnsOf(std::string_view(key).substr(kForm, 2));
      for (size_t i = 0; i < cols.size(); ++i) row.vals[i] = narrow(from[static_cast<size_t>(cols[i].from - 1)]);
      taken.push_back(row);
      return false;
    };
    // The pass runs as the filter of one count(): one read of the shared base, whose header is
    // looked at once rather than once a row.
    base_.setFilter(keep);
    base_.count();
    base_.clearFilter();
    std::stable_sort(taken.begin(), taken.end(),
                     [](const Taken& a, const Taken& b) { return std::memcmp(a.key, b.key, cz::kKeyWidth) < 0; });
    write(taken);
  }

  void write(const std::vector<Taken>& taken) {
    tb::Table& t = batch_.table();
    const cz::RowLayout out(t);
    const int codsort = t.field("codsort"), nrval = t.field("nrval"), octv = t.field("octv"), octbl = t.field("octbl");
    const Decimal count(m_.nrval), zero(0);
    for (const Taken& row : taken) {
      std::string key(row.key, cz::kKeyWidth);
      cz::Cents vals{};
      const std::vector<Take>& cols = columnsOf(std::string_view(key).substr(kForm, 2));
      for (size_t i = 0; i < cols.size(); ++i) vals[static_cast<size_t>(cols[i].to - 1)] = row.vals[i];
      recode(key);
      t.appendBlank();
      out.set(t, key, vals);
      t.setStr(codsort, "");
      t.setNum(nrval, count);
      t.setNum(octv, zero);
      t.setStr(octbl, "");
      ++written_;
      if (probe_.onRow) probe_.onRow(written_);
    }
  }

  void index() {
    for (const tb::TagSpec& s : tags_) batch_.table().indexOn(s);
  }

  Run& run_;
  const Member& m_;
  const RefillProbe& probe_;
  Step step_;
  Codes forms_, types_, cutForms_;  // what the member takes, where its cuts apply
  tb::Table base_;                  // the central base, shared, read in record order
  tb::Replacement batch_;           // the new set of the fixed batch
  std::vector<tb::TagSpec> tags_;   // the fixed batch's tags, built over the new rows
  long written_ = 0;
};

// selbilan's period choice: "TRIM" (false), "AN" (true), or nothing for "IESIRE".
std::optional<bool> periodChoice(Run& run, int top) {
  ChoiceDialog d;
  d.title = kPeriodTitle;
  d.hint = kAfterChoice;
  d.groups = {{{"TRIM", "AN", "IESIRE"}}};
  d.exitButton = 2;
  d.top = top;
  const auto chosen = choose(run, d);
  if (!chosen) return std::nullopt;
  return (*chosen)[0] == 1;
}

}  // namespace

std::string count(long n) {
  const std::string d = std::to_string(n);
  return std::string(d.size() < 10 ? 10 - d.size() : 0, ' ') + d;
}

long refill(Run& run, const Member& m, bool year, const RefillProbe& probe) {
  HandlerScope scope(run, erori, m.module);
  return Refill(run, m, year, probe).run();
}

void runMember(Run& run, const Member& m, const RefillProbe& probe) {
  sc::Terminal& term = *run.terminal;
  sc::Surface& s = term.screen();
  s.clear();
  int row = 0;
  for (const std::string& line : m.heading) s.put(row++, 0, line);
  bool year = false;
  if (m.periodChoice) {
    const auto chosen = periodChoice(run, row + 1);
    if (!chosen) return s.clear();
    year = *chosen;
    s.fill(row, 0, s.rows() - row, s.cols());
  }
  const long written = refill(run, m, year, probe);
  if (written >= 0) {
    if (m.counts) {
      s.put(row + 1, 0, kRemoved + count(0));
      s.put(row + 2, 0, kChanged + count(0));
      s.put(row + 3, 0, kAdded + count(written));
    }
    sc::MessageBox(term, {m.closing}).waitKey();
  }
  s.clear();
}

}  // namespace kempa::transfers
