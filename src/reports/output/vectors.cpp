/*
 * Turns the selection `l11` into print lines in two passes: a fold that writes vectors of amounts
 * to `l13`, and a texts pass that writes the lines to `l12`. runShape drives both for one Shape,
 * which supplies the sort, the orders and the two passes as data and callbacks. The selection is
 * read into memory and sorted there, so the fold compares neighbouring rows without going back to
 * the table. The holder lookups remember their answers, found or not, and the two writers append a
 * row and fill its fields by numbers resolved once.
 */
#include "reports/output/vectors.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/screen/terminal.h"
#include "platform/table/codec.h"

namespace kempa::output {

namespace tb = kempa::table;
namespace sk = kempa::screen;

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

// Works byte by byte on code page 1250 text, so the length stays the same. The cast to unsigned
// keeps letters above 127 from becoming negative where char is signed.
std::string capitals(std::string s) {
  for (char& c : s) c = static_cast<char>(tb::upper1250(static_cast<unsigned char>(c)));
  return s;
}

// Returns 0 for anything that is not two digits from 01 to kPositions: "07" gives 7, while "7", "
// 7" and "00" give 0. Callers can therefore use 0 as "no such column".
int position(const std::string& poz) {
  if (poz.size() != 2 || poz[0] < '0' || poz[0] > '9' || poz[1] < '0' || poz[1] > '9') return 0;
  int p = (poz[0] - '0') * 10 + (poz[1] - '0');
  return p >= 1 && p <= kPositions ? p : 0;
}

// Refreshes at once, so the caption is on screen before the long work it announces begins.
void caption(Run& run, int row, const char* text) {
  sk::Terminal& t = *run.terminal;
  t.screen().put(row, kCaptionCol, text, sk::attr::Bold);
  t.refresh();
}

// The index file goes with the data file, so that no index of the old rows is left beside a new
// table of the same name.
void removeTable(Run& run, const std::string& name) {
  files::deleteFile(run.local(name + ".dbf"));
  files::deleteFile(run.local(name + ".cdx"));
}

// `l12` takes its structure from `l12x` and starts without rows; unlike `l13`, it is created
// without tags.
tb::Table makeL12(Run& run) {
  tb::Table x = tb::Table::open(run.local("l12x"), {tb::Access::Shared, true});
  return tb::Table::createFrom(run.local("l12.dbf"), x, false);
}

// ---- Holder lookup

HolderLookup::HolderLookup(tb::Table& nomopc)
    : t_(nomopc), sect_(t_.field("codsect")), ord_(t_.field("codord")), clas_(t_.field("codclas")) {}

// Answers are kept under the selection's code as given, before trimming, and a missing holder is
// remembered too, so a repeated code costs no second seek.
const HolderKey& HolderLookup::find(const std::string& selTit) {
  auto it = cache_.find(selTit);
  if (it != cache_.end()) return it->second;
  std::string key = trim(selTit);
  // A lone sector character stands for the sector itself, whose entry has a blank code: "2" is
  // sought as "2" and four blanks, since the seek must match whole.
  if (key.size() == 1) key += "    ";
  HolderKey h;
  h.key = key;
  if (!key.empty() && t_.seek(key, tb::Match::Whole)) {
    h.tit = t_.str(sect_) + t_.str(clas_);
    h.codfisc = t_.str(ord_);
    h.found = true;
  } else {
    // A holder without an entry still gets a title, marked by the prefix, and its code is taken
    // from the selection: "31234" gives "1234" padded to ten characters.
    h.tit = kMissingHolder + key;
    h.codfisc = padTo(selTit, 11).substr(1, 10);
  }
  return cache_.emplace(selTit, std::move(h)).first->second;
}

HolderRecords::HolderRecords(tb::Table& nomopc)
    : t_(nomopc), sect_(t_.field("codsect")), clas_(t_.field("codclas")), ord_(t_.field("codord")),
      text_(t_.field("textl")) {}

// Finds the entries whose sector and class together equal `tit` padded to five characters. A blank
// `tit` gives an empty list.
const std::vector<HolderRecord>& HolderRecords::of(const std::string& tit) {
  auto it = cache_.find(tit);
  if (it != cache_.end()) return it->second;
  std::vector<HolderRecord> recs;
  std::string key = trim(tit);
  std::string five = padTo(tit, 5);
  // This walk and the one in ofHolder use different tags of the same table, so each sets its own
  // before seeking; an answer from the cache leaves the order alone.
  t_.setOrder("codclas");
  if (!key.empty() && t_.seek(key))
    for (; !t_.eof(); t_.skip(1)) {
      HolderRecord r{t_.str(sect_), t_.str(clas_), t_.str(ord_), t_.str(text_)};
      // The seek used the trimmed key, which may also begin longer codes, so the padded five
      // characters decide where the group ends.
      if (r.sect + r.clas != five) break;
      recs.push_back(std::move(r));
    }
  return cache_.emplace(tit, std::move(recs)).first->second;
}

// The key is brought to kHolderKey characters before the cache is asked, so titles that differ
// only beyond that width share one answer. The entries of one holder lie next to each other in
// `cheie1`, and the walk stops at the first other key.
const std::vector<HolderRecord>& HolderRecords::ofHolder(const std::string& tit) {
  std::string key = padTo(tit, kHolderKey).substr(0, kHolderKey);
  auto it = byHolder_.find(key);
  if (it != byHolder_.end()) return it->second;
  std::vector<HolderRecord> recs;
  t_.setOrder("cheie1");
  if (!trim(key).empty() && t_.seek(key, tb::Match::Whole))
    for (; !t_.eof() && t_.str(sect_) + t_.str(ord_) == key; t_.skip(1))
      recs.push_back({t_.str(sect_), t_.str(clas_), t_.str(ord_), t_.str(text_)});
  return byHolder_.emplace(key, std::move(recs)).first->second;
}

// ---- The selection sorted

SortedSelection::SortedSelection(tb::Table& l11, const std::vector<std::string>& sort,
                                 const std::vector<std::string>& run) {
  // The sort's fields first, so that one comparison of the leading bytes orders two rows.
  std::vector<std::string> names = sort;
  // Fields already placed by the sort are not stored twice. Only the sort's fields and these ten
  // get a slice, so the run fields and the names passed to get or same have to be among them.
  for (const char* name : {"sit", "cap", "ant", "tit", "form", "tipind", "linie", "poz", "inds", "suma"})
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  std::vector<int> fields;
  for (const std::string& name : names) {
    int f = l11.field(name);
    int w = l11.fields()[static_cast<size_t>(f)].width;
    slices_[name] = {width_, w};
    fields.push_back(f);
    width_ += static_cast<size_t>(w);
    // Ends up at the end of the last sort field. With sort fields 4 and 1 bytes wide, the slices
    // start at 0 and 4 and the first 5 bytes are the key.
    if (std::find(sort.begin(), sort.end(), name) != sort.end()) sortWidth_ = width_;
  }
  suma_ = slice("suma");
  // Values are joined without separators, so the slices hold only because each field comes back at
  // its full width.
  for (l11.goTop(); !l11.eof(); l11.skip(1))
    for (int f : fields) buf_ += l11.str(f);
  size_t n = width_ ? buf_.size() / width_ : 0;
  for (const std::string& f : run) runBy_.push_back(slice(f));
  order_.resize(n);
  // The sort moves these row numbers and leaves the bytes in place; later access by position goes
  // through order_.
  for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint32_t>(i);
  // Rows of equal keys keep the order of the selection.
  std::stable_sort(order_.begin(), order_.end(),
                   [this](uint32_t a, uint32_t b) { return std::memcmp(row(a), row(b), sortWidth_) < 0; });
}

// `i` is the place in the sorted order, not a record number, and the value keeps its padding.
std::string SortedSelection::get(size_t i, const std::string& name) const {
  Slice s = slice(name);
  return std::string(row(order_[i]) + s.off, static_cast<size_t>(s.width));
}

Decimal SortedSelection::suma(size_t i) const {
  return Decimal::parseField(std::string_view(row(order_[i]) + suma_.off, static_cast<size_t>(suma_.width)));
}

// Compares stored bytes, padding included. With no run fields all rows form one run.
bool SortedSelection::sameRun(size_t i, size_t j) const {
  const char* x = row(order_[i]);
  const char* y = row(order_[j]);
  for (const Slice& s : runBy_)
    if (std::memcmp(x + s.off, y + s.off, static_cast<size_t>(s.width)) != 0) return false;
  return true;
}

// Like sameRun for fields chosen by the caller, but each name is looked up again on every call.
bool SortedSelection::same(size_t i, size_t j, const std::vector<std::string>& fields) const {
  const char* x = row(order_[i]);
  const char* y = row(order_[j]);
  for (const std::string& f : fields) {
    Slice s = slice(f);
    if (std::memcmp(x + s.off, y + s.off, static_cast<size_t>(s.width)) != 0) return false;
  }
  return true;
}

// ---- Fields

L13Fields::L13Fields(const tb::Table& t)
    : sit(t.field("sit")), cap(t.field("cap")), ant(t.field("ant")), tit(t.field("tit")),
      codfisc(t.field("codfisc")), ind(t.field("ind")), tipind(t.field("tipind")), linie(t.field("linie")),
      poz(t.field("poz")) {
  // Index 0 holds suma01, so position p is found at p - 1.
  for (int i = 0; i < kPositions; ++i) sums[static_cast<size_t>(i)] = t.field("suma" + two(i + 1));
}

// Appends a row and leaves it current, which amount relies on: it writes to whatever row was begun
// last.
void VectorWriter::begin(const SortedSelection& in, size_t i, const std::string& tit, const std::string& codfisc,
                         const std::string& ind, const std::string& tipind, const std::string& linie,
                         const std::string& poz) {
  t_.appendBlank();
  t_.setStr(g_.sit, in.get(i, "sit"));
  t_.setStr(g_.cap, in.get(i, "cap"));
  t_.setStr(g_.ant, in.get(i, "ant"));
  t_.setStr(g_.tit, tit);
  t_.setStr(g_.codfisc, codfisc);
  t_.setStr(g_.ind, padTo(ind, 14));
  t_.setStr(g_.tipind, tipind);
  t_.setStr(g_.linie, linie);
  t_.setStr(g_.poz, poz);
  // Positions that no amount reaches must hold zero.
  for (int c : g_.sums) t_.setNum(c, zero_);
}

// Sets the amount rather than adding it, so a second row with the same position replaces the
// first. The row's `poz` ends as the last valid position written.
void VectorWriter::amount(const SortedSelection& in, size_t i) {
  std::string poz = in.get(i, "poz");
  int p = position(poz);
  if (p == 0) {
    // A position outside the range is tried by field name, for instance suma00, inside a step, so
    // a failure is reported with that name; `poz` is left as it was.
    s_.run("l13", "replace suma" + poz, [&] { t_.setNum("suma" + poz, in.suma(i)); });
    return;
  }
  t_.setNum(g_.sums[static_cast<size_t>(p - 1)], in.suma(i));
  t_.setStr(g_.poz, poz);
}

LineWriter::LineWriter(tb::Table& l12)
    : t_(l12), cod_(t_.field("cod")), text_(t_.field("text")), octs_(t_.field("octs")), sit_(t_.field("sit")),
      cap_(t_.field("cap")), ant_(t_.field("ant")), codfisc_(t_.field("codfisc")) {
  // A negative number marks a column that `l12` does not have; line() passes over it.
  for (int i = 0; i < kPositions; ++i) sums_[static_cast<size_t>(i)] = t_.findField("suma" + two(i + 1));
}

// `sums` is asked with numbers from 1 and only up to `upTo`: with 3, suma01 to suma03 are filled
// and the rest are zero. An empty function gives zeros throughout.
void LineWriter::line(const std::string& cod, const std::string& text, char kind, const std::string& sit,
                      const std::string& cap, const std::string& ant, const std::string& codfisc,
                      const std::function<Decimal(int)>& sums, int upTo) {
  t_.appendBlank();
  for (int i = 0; i < kPositions; ++i) {
    int f = sums_[static_cast<size_t>(i)];
    if (f >= 0) t_.setNum(f, sums && i < upTo ? sums(i + 1) : zero_);
  }
  t_.setStr(cod_, cod);
  t_.setStr(text_, text);
  t_.setStr(octs_, std::string(1, kind));
  t_.setStr(sit_, sit);
  t_.setStr(cap_, cap);
  t_.setStr(ant_, ant);
  t_.setStr(codfisc_, codfisc);
}

// Holds references, so `l13` and `g` must outlive the result. It reads the record current when it
// is called, so `l13` has to stand on the wanted row by then.
std::function<Decimal(int)> vectorSums(const tb::Table& l13, const L13Fields& g) {
  return [&l13, &g](int i) { return l13.num(g.sums[static_cast<size_t>(i - 1)]); };
}

// ---- One member from start to close

void runShape(Run& run, const Shape& m) {
  sk::Terminal& term = *run.terminal;
  term.screen().clear();
  run.varer = 0;
  HandlerScope scope(run, erori, m.name);
  Step s(run);
  Tables t;
  // The previous work's lines must never be printed as this one's: both tables go before
  // anything opens, and whatever fails below leaves `l12` empty.
  s.run("l12", "delete l12", [&] { removeTable(run, "l12"); });
  s.run("l13", "delete l13", [&] { removeTable(run, "l13"); });
  s.open("nomind", std::string("use nomind order ") + m.nomindOrder, [&] {
    t.nomind = tb::Table::open(run.shared("nomind"), {tb::Access::Shared, true, true});
    t.nomind.setOrder(m.nomindOrder);
  });
  s.open("nomopc", "use nomopc order cheie1", [&] {
    t.nomopc = tb::Table::open(run.shared("nomopc"), {tb::Access::Shared, true, true});
    t.nomopc.setOrder("cheie1");
  });
  s.open("l11", "use l11 exclusive", [&] { t.l11 = tb::Table::open(run.local("l11"), {tb::Access::Exclusive}); });
  // The deletes and opens are not tested one by one; varer, set to zero above, answers for them
  // together.
  bool ok = run.varer == 0;
  std::optional<SortedSelection> sorted;
  if (ok) ok = s.run("l11", "sort l11", [&] { sorted.emplace(t.l11, m.sort, m.run); });
  if (ok)
    ok = s.open("l13", "use l13x, copy to l13 with tags", [&] {
      tb::Table x = tb::Table::open(run.local("l13x"), {tb::Access::Shared, true});
      t.l13 = tb::Table::createFrom(run.local("l13.dbf"), x, true);
      // An empty order name leaves `l13` in record order; the pointer itself must not be null.
      if (*m.l13Order) t.l13.setOrder(m.l13Order);
    });
  if (ok) {
    caption(run, kFoldRow, kFoldCaption);
    ok = s.run("l13", "vecvec", [&] {
      m.fold(run, s, t, *sorted);
      t.l13.flush();
    });
  }
  // The fold was the last user of the sorted rows, so their memory is given back before the texts
  // pass.
  sorted.reset();
  // Made even when an earlier step failed, so that an empty `l12` exists; the lines are written
  // only if both went well.
  bool lines = s.open("l12", "use l12x, copy to l12", [&] { t.l12 = makeL12(run); });
  if (ok && lines) {
    caption(run, kTextsRow, m.textsCaption);
    s.run("l12", "vecind", [&] {
      m.texts(run, s, t);
      t.l12.flush();
    });
  }
  // Runs after failures as well, and skips the tables that were never opened.
  for (tb::Table* x : {&t.l12, &t.l13, &t.l11, &t.nomopc, &t.nomind})
    if (x->isOpen()) s.run(x->name(), "close", [x] { x->close(); });
  term.screen().clear();
}

}  // namespace kempa::output
