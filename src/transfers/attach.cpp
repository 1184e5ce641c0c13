// The attach engine: the source open for this workstation alone and the work batch's new set
// begun before anything is written; the source's rewrites; the work rows copied into the new
// set, their listed columns zeroed; one pass over the source updating or appending; the tags
// built over the finished rows and the swap. The counts follow the swap.
#include "transfers/attach.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "centralisation/rows.h"
#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/fsname.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/screen/confirm.h"
#include "platform/screen/field.h"
#include "platform/screen/form.h"
#include "platform/screen/key.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "platform/table/table_errors.h"
#include "transfers/earlier.h"

namespace kempa::transfers {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;
namespace cz = kempa::centralisation;
namespace fs = std::filesystem;

constexpr const char* kSourcePrompt = "COD LOT SURSA     :";
constexpr const char* kWorkPrompt = "COD LOT DESTINATIE:";
constexpr const char* kOnePrompt = "LOT destinatie ";
constexpr const char* kCorrect = "CORECT?(d/n)";
constexpr const char* kMissing = " nu exista";
constexpr const char* kWaitEnter = "    Tastati ENTER ";
constexpr const char* kSameBatch = "Lotul sursa si destinatie sunt acelasi";
constexpr const char* kChanged = "Inreg. modificate in lot ";
constexpr const char* kAdded = "Inreg. adaugate   in lot ";
constexpr const char* kDoubled = "Chei duble in lot sursa ";
constexpr int kNoticeRow = 24, kTitleRow = 1, kInputCol = 10;

bool inList(const std::vector<std::string>& list, std::string_view code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

// The variant's count of values for each of its forms, from `variante` (the first row of a form
// in `kvar` order, as the central update reads it).
std::map<std::string, int> variantCounts(Run& run, const std::string& variant) {
  std::map<std::string, int> out;
  const fs::path file = run.shared("variante.dbf");
  if (!files::fileExists(file)) return out;
  tb::Table v = tb::Table::open(file, {tb::Access::Shared, true});
  v.setOrder("kvar");
  for (bool f = v.seek(variant); f && v.keyStartsWith(variant); v.skip()) {
    const std::string form = v.str("codform");
    if (!out.count(form)) out[form] = static_cast<int>(v.num("nrval").toLong());
  }
  return out;
}

// A work row as the step leaves it: its amounts in cents and the flags it sets (-1: as read).
struct Slot {
  std::array<long long, cz::kVals> vals{};
  short nrval = -1;
  signed char octv = -1;
};

// A 30-character row key held without an allocation.
using Key = std::array<char, cz::kKeyWidth>;
Key keyOf(std::string_view k) {
  Key out{};
  k.copy(out.data(), out.size());
  return out;
}
std::string_view view(const Key& k) { return {k.data(), k.size()}; }
struct KeyHash {
  size_t operator()(const Key& k) const { return std::hash<std::string_view>()(view(k)); }
};

// The source columns a step reads: 01 to 04.
inline constexpr size_t kSourceCols = 4;

// A source row taken: its key and the amounts it can give, in cents.
struct Source {
  Key key;
  std::array<long long, kSourceCols> vals{};
};

class Attach {
 public:
  Attach(Run& run, const AttachStep& s, const std::string& source, const std::string& work,
         const AttachProbe& probe)
      : run_(run), s_(s), sourceName_(source), workName_(work), probe_(probe), step_(run) {}

  std::optional<AttachCounts> run() {
    run_.varer = 0;
    const std::string variant = workName_.size() >= 2 ? workName_.substr(workName_.size() - 2) : "";
    bool ok = step_.run("variante", "use variante", [&] { counts_ = variantCounts(run_, variant); }) && open();
    ok = ok && step_.run(sourceName_, "replace " + sourceName_, [&] { rewrite(); }) &&
         step_.run(workName_, "read " + workName_, [&] { readWork(); }) &&
         step_.run(sourceName_, "scan " + sourceName_, [&] { walk(); }) &&
         step_.run(workName_, "write " + workName_, [&] { write(); }) &&
         step_.run(workName_, "index on " + workName_, [&] { index(); }) &&
         step_.run(workName_, "commit " + workName_, [&] { work_.commit(probe_.afterCommit); });
    work_.abandon();
    if (source_.isOpen()) step_.run("", "use in " + sourceName_, [&] { source_.close(); });
    if (!ok || run_.varer) return std::nullopt;
    return result_;
  }

 private:
  // The source for this workstation alone, then the work batch held and its new set begun: a
  // refusal of either leaves both batches as they stand.
  bool open() {
    if (!step_.open(sourceName_, "use " + sourceName_ + " exclusive", [&] {
          source_ = tb::Table::open(run_.local(sourceName_ + ".dbf"), {tb::Access::Exclusive});
        }))
      return false;
    return step_.open(workName_, "use " + workName_ + " exclusive", [&] {
      const fs::path file = run_.local(workName_ + ".dbf");
      std::vector<tb::Field> fields;
      {
        tb::Table old = tb::Table::open(file, {tb::Access::Exclusive});
        fields = old.fields();
        tags_ = old.tags();
      }
      work_ = tb::Replacement::begin(file, fields, {}, tb::Replacement::Old::Keep);
    });
  }

  // The pseudo-holders are made with the source closed, each table put in place whole; the
  // source is then taken again for the rewrites in place.
  void rewrite() {
    for (Rewrite r : s_.before) {
      switch (r) {
        case Rewrite::form_titsc11:
          source_.close();
          form_titsc11(run_, sourceName_);
          source_ = tb::Table::open(run_.local(sourceName_ + ".dbf"), {tb::Access::Exclusive});
          break;
        case Rewrite::inloc_ff: inloc_ff(source_); break;
        case Rewrite::sch_plixa: sch_plixa(source_); break;
        case Rewrite::sch_190: sch_190(source_); break;
      }
      if (probe_.afterRewrite) probe_.afterRewrite(r);
    }
  }

  // Every row of the work batch read once in record order: its key, its amounts with the
  // listed columns of the listed forms at 0; every key and holder noted.
  void readWork() {
    tb::Table& old = *work_.old();
    const cz::RowLayout rows(old);
    keys_.reserve(static_cast<size_t>(old.recordCount()) + static_cast<size_t>(source_.recordCount()));
    slots_.reserve(static_cast<size_t>(old.recordCount()));
    for (old.goTop(); !old.eof(); old.skip()) {
      const std::string key = rows.key(old);
      const cz::Cents from = rows.cents(old);
      Slot slot;
      for (size_t c = 0; c < slot.vals.size(); ++c) slot.vals[c] = static_cast<long long>(from[c]);
      const std::string_view form = std::string_view(key).substr(kForm, 2);
      for (const Zeroing& z : s_.anulare)
        if (inList(z.forms, form) || (z.rows && z.rows(key)))
          for (int c : z.cols) slot.vals[static_cast<size_t>(c - 1)] = 0;
      keys_.emplace(keyOf(key), slots_.size());
      units_.insert(key.substr(0, kForm));
      slots_.push_back(slot);
    }
    kept_ = slots_.size();
  }

  int countFor(std::string_view form, int otherwise) const {
    const auto it = counts_.find(std::string(form));
    if (it != counts_.end()) return it->second;
    if (s_.count == Count::seven) return 7;
    if (form == "20") return 7;
    if (form == "21") return 9;
    return otherwise;
  }

  // The source rows taken, in the step's order: record order, or a tag's, whose equal keys stand
  // in record order too.
  std::vector<Source> readSource() {
    const cz::RowLayout in(source_);
    std::vector<Source> out;
    for (source_.goTop(); !source_.eof(); source_.skip()) {
      const std::string key = in.key(source_);
      if (s_.takes && !s_.takes(key)) continue;
      Source r;
      r.key = keyOf(key);
      if (s_.source20) r.key[kCode + 2] = '2', r.key[kCode + 3] = '0';
      const cz::Cents v = in.cents(source_);
      for (size_t c = 0; c < r.vals.size(); ++c) r.vals[c] = static_cast<long long>(v[c]);
      out.push_back(r);
    }
    // indtit: form, type and code, then the holder.
    const auto indtit = [](const Source& a, const Source& b) {
      const int c = view(a.key).substr(kForm).compare(view(b.key).substr(kForm));
      return c != 0 ? c < 0 : view(a.key).substr(0, kForm) < view(b.key).substr(0, kForm);
    };
    if (s_.order == SourceOrder::indtit)
      std::stable_sort(out.begin(), out.end(), indtit);
    else if (s_.order == SourceOrder::titind)
      std::stable_sort(out.begin(), out.end(), [](const Source& a, const Source& b) { return view(a.key) < view(b.key); });
    return out;
  }

  void walk() {
    std::unordered_set<Key, KeyHash> seen;
    seen.reserve(static_cast<size_t>(source_.recordCount()));
    long taken = 0;
    for (const Source& src : readSource()) {
      const std::string_view key = view(src.key);
      if (!units_.count(std::string(key.substr(0, kForm)))) continue;
      const std::string_view form = key.substr(kForm, 2);
      const auto found = keys_.find(src.key);
      const bool doubled = !seen.insert(src.key).second;
      size_t at = 0;
      const bool appended = found == keys_.end();
      if (!appended) {
        at = found->second;
        if (!doubled) ++result_.modified;
        const bool marks = !s_.marksUpdated || s_.marksUpdated(key);
        if (marks && s_.octvUpdated != kUntouched) slots_[at].octv = static_cast<signed char>(s_.octvUpdated);
        if (marks && s_.count != Count::untouched && !s_.countAppendedOnly)
          slots_[at].nrval = static_cast<short>(countFor(form, -1));
      } else {
        at = slots_.size();
        keys_.emplace(src.key, at);
        appended_.push_back(std::string(key));
        Slot slot;
        slot.octv = static_cast<signed char>(s_.octvAppended);
        slot.nrval = static_cast<short>(s_.count == Count::untouched ? 0 : countFor(form, 0));
        slots_.push_back(slot);
        ++result_.added;
      }
      if (doubled) ++result_.doubled;
      Slot& slot = slots_[at];
      const auto move = [&](const Move& m) {
        long long v = 0;
        if (__builtin_mul_overflow(src.vals[static_cast<size_t>(m.from - 1)], s_.multiplier, &v))
          throw Error(tb::err::kFieldValue, "Valoare prea mare pentru campul '" + cz::valName(m.to) + "'", "scriere");
        slot.vals[static_cast<size_t>(m.to - 1)] = v;
      };
      std::for_each(s_.moves.begin(), s_.moves.end(), move);
      if (s_.special(key)) {
        std::for_each(s_.specialMoves.begin(), s_.specialMoves.end(), move);
        if (appended) std::for_each(s_.appendedSpecialMoves.begin(), s_.appendedSpecialMoves.end(), move);
      }
      ++taken;
      if (probe_.onRow) probe_.onRow(taken);
    }
  }

  // The new set in one sequential pass: each old row with its fields (deletion mark and fields
  // beyond the batch layout with them) and the step's values, then the appended rows.
  void write() {
    tb::Table& t = work_.table();
    tb::Table& old = *work_.old();
    const cz::RowLayout out(t);
    const int nrval = t.field("nrval"), octv = t.field("octv");
    const auto put = [&](const Slot& slot) {
      cz::Cents vals{};
      for (size_t c = 0; c < vals.size(); ++c) vals[c] = slot.vals[c];
      out.setVals(t, vals);
      if (slot.octv >= 0) t.setNum(octv, Decimal(slot.octv));
      if (slot.nrval >= 0) t.setNum(nrval, Decimal(slot.nrval));
    };
    const cz::RowLayout in(old);
    std::vector<int> others;  // codsort, nrval, octv, octbl and any field beyond the layout
    for (int f = 0; f < t.fieldCount(); ++f) {
      const std::string& name = t.fields()[static_cast<size_t>(f)].name;
      const bool keyOrAmount =
          std::find_if(std::begin(cz::kKeyFieldNames), std::end(cz::kKeyFieldNames), [&](const char* k) {
            return equalNoCase(name, k);
          }) != std::end(cz::kKeyFieldNames) ||
          (name.size() == 5 && equalNoCase(name.substr(0, 3), "val"));
      if (!keyOrAmount) others.push_back(f);
    }
    size_t at = 0;
    for (old.goTop(); !old.eof() && at < kept_; old.skip(), ++at) {
      const std::string key = in.key(old);
      if (dropped(key)) continue;
      t.appendBlank();
      out.set(t, key, {});
      for (int f : others) t.setValue(f, old.value(f));
      if (old.deleted()) t.markDeleted();
      put(slots_[at]);
    }
    const int octbl = t.field("octbl");
    for (const std::string& key : appended_) {
      const Slot& slot = slots_[at++];
      if (dropped(key)) continue;
      t.appendBlank();
      out.set(t, key, {});
      if (!s_.octblAppended.empty()) t.setStr(octbl, s_.octblAppended);
      put(slot);
    }
  }

  // `sc11`: of the holder-65 rows only type 02 is kept; no other holder's row is touched.
  bool dropped(std::string_view key) const {
    return s_.sc11 && holder65Row(key) && key.substr(kType, 2) != "02";
  }

  void index() {
    for (const tb::TagSpec& s : tags_) work_.table().indexOn(s);
  }

  Run& run_;
  const AttachStep& s_;
  std::string sourceName_, workName_;
  const AttachProbe& probe_;
  Step step_;
  tb::Table source_;
  tb::Replacement work_;
  std::vector<tb::TagSpec> tags_;
  std::map<std::string, int> counts_;                // the variant's count by form
  std::vector<Slot> slots_;                          // the old rows in record order, then the appended
  size_t kept_ = 0;                                  // old rows among the slots
  std::vector<std::string> appended_;                // keys of the appended slots, in order
  std::unordered_map<Key, size_t, KeyHash> keys_;    // work row key -> slot (the first of a key)
  std::unordered_set<std::string> units_;            // holder keys of the work batch
  AttachCounts result_;
};

// -- The dialog --------------------------------------------------------------------------------

// A typed code names a batch only as four digits; one with blanks names none.
bool named(const std::string& code) {
  return code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Line 24's notice, then the wait for Enter; the line is cleared again.
void notice(Run& run, const std::string& text) {
  sc::Surface& s = run.terminal->screen();
  s.fill(kNoticeRow, 0, 1, s.cols());
  s.put(kNoticeRow, 0, text + kWaitEnter);
  for (;;) {
    const sc::Key k = run.terminal->getKey();
    if (k == sc::key::Enter || k == sc::key::Esc) break;
  }
  s.fill(kNoticeRow, 0, 1, s.cols());
}


// The codes of a two-code step, confirmed and told apart; nothing after Esc at the codes.
std::optional<std::pair<std::string, std::string>> askTwo(Run& run, int top) {
  sc::Surface& s = run.terminal->screen();
  for (;;) {
    s.fill(top, 0, s.rows() - top, s.cols());
    sc::Field source(s, top, kInputCol, kSourcePrompt, 4), work(s, top + 1, kInputCol, kWorkPrompt, 4);
    source.picture(sc::Picture::digits());
    work.picture(sc::Picture::digits());
    sc::Form form;
    form.add(source);
    form.add(work);
    form.draw();
    if (form.read().how == sc::Exit::Esc) return std::nullopt;
    bool again = false;
    for (;;) {
      const sc::Answer a = sc::Confirm(s, top + 3, kInputCol, kCorrect, "dn").ask();
      if (a.is('n')) again = true;
      if (a.is('n') || a.is('d') || a.how != sc::Exit::Enter) break;
    }
    if (again) continue;
    const std::string from = source.text(), to = work.text();
    if (named(from) && from == to) {
      notice(run, kSameBatch);
      continue;
    }
    return std::make_pair(from, to);
  }
}

// The work code of a one-code step; nothing after Esc.
std::optional<std::string> askOne(Run& run, const AttachStep& st, int top) {
  sc::Surface& s = run.terminal->screen();
  for (;;) {
    s.fill(top, 0, s.rows() - top, s.cols());
    sc::Field work(s, top, kInputCol, kOnePrompt, 4);
    work.picture(sc::Picture::digits());
    const sc::FieldResult r = work.read();
    if (r.how == sc::Exit::Esc) return std::nullopt;
    if (equalNoCase("lot" + r.text, st.source)) {
      notice(run, kSameBatch);
      continue;
    }
    return r.text;
  }
}

}  // namespace

std::optional<AttachCounts> attach(Run& run, const AttachStep& s, const std::string& source,
                                   const std::string& work, const AttachProbe& probe) {
  HandlerScope scope(run, erori, s.module);
  return Attach(run, s, source, work, probe).run();
}

void runAttach(Run& run, const AttachStep& st, const AttachProbe& probe) {
  sc::Surface& s = run.terminal->screen();
  s.clear();
  s.put(kTitleRow, kInputCol, st.title);
  int row = kTitleRow + 1;
  for (const std::string& h : st.hints) s.put(row++, kInputCol, h);
  const int top = row + 1;
  std::string source, work;
  // Each batch named must be there before anything is touched: "lot" and the rest of its name.
  std::vector<std::pair<std::string, bool>> needed;
  if (st.twoCodes) {
    const auto codes = askTwo(run, top);
    if (!codes) return s.clear();
    source = "lot" + codes->first;
    work = "lot" + codes->second;
    needed = {{codes->first, named(codes->first)}, {codes->second, named(codes->second)}};
  } else {
    const auto code = askOne(run, st, top);
    if (!code) return s.clear();
    source = "lot" + st.source.substr(3);
    work = "lot" + *code;
    needed = {{st.source.substr(3), true}, {*code, named(*code)}};
  }
  for (const auto& [rest, good] : needed)
    if (!good || !files::fileExists(run.workdir, "lot" + rest + ".dbf")) {
      notice(run, "lot" + rest + kMissing);
      return s.clear();
    }
  const auto counts = attach(run, st, source, work, probe);
  if (!st.twoCodes || !counts) return s.clear();
  s.fill(kTitleRow + 1, 0, s.rows() - kTitleRow - 1, s.cols());
  s.put(3, 0, kChanged + count(counts->modified));
  s.put(4, 0, kAdded + count(counts->added));
  if (counts->doubled) s.put(5, 0, kDoubled + std::to_string(counts->doubled));
}

}  // namespace kempa::transfers
