// The article and alineat synthesis `vecart`: the selection folded into vectors `l15`, summed by
// economic code per part (a situation of the work) and per sector (a holder code over all
// situations) into `l18` with a total line for each level (`veccen`), and written out as print
// lines `l12` with the names of `nomind` (`prenom`). The sums are exact and the accumulators
// grow with the keys: no fixed slot count.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/text.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"
#include "reports/output/codes.h"
#include "reports/output/output.h"
#include "reports/output/vectors.h"

namespace kempa::output {

namespace {

namespace tb = kempa::table;
namespace sk = kempa::screen;

constexpr const char* kTitle = "Constituire vectori pentru editare pe articole";
constexpr const char* kVectors = "Constituire vectori";
constexpr const char* kDrop1 = "Capitolele 50xx,98xx,99xx si articolele 89,90,91,92,93 se elimina";
constexpr const char* kDrop2 = "automat din prelucrare";
constexpr const char* kLevels = " Centralizare la nivel de sector si parti";
constexpr const char* kTexts = "Introduce texte";
constexpr const char* kOverNine = "Pozitie peste 09 in selectie: ";
constexpr const char* kTotalText = "CHELTUIEI TOTAL";
constexpr const char* kTotalCode = "0000";
constexpr const char* kSectorSit = "0000";
constexpr const char* kSectorAnt = "999";
constexpr int kSlots = 9;
constexpr int kTitleRow = 3, kVectorsRow = 5, kDropRow = 7, kLevelsRow = 10, kNamesRow = 12;

// The key table of the synthesis: the economic type at chapter level and its pure type.
struct Economic {
  const char* chapter;
  const char* pure;
};
constexpr Economic kEconomic[] = {{"09", "04"}, {"10", "05"}, {"13", "06"}, {"14", "07"}};

const char* pureType(const std::string& tipind) {
  for (const Economic& e : kEconomic)
    if (tipind == e.chapter) return e.pure;
  return nullptr;
}

// Amounts as exact cents: the fields carry two decimals, and 128 bits hold any sum of them.
using Cents = __int128;
using Sums = std::array<Cents, kSlots>;

Cents cents(const Decimal& d) {
  Decimal r = d.round(2);
  Cents m = r.mantissa();
  for (int s = r.scale(); s < 2; ++s) m *= 10;
  return m;
}

// A row of `l15` or `l18`.
struct Vector {
  enum Kind { detail, total, synthesis };
  Kind kind = detail;
  std::string sit, cap, ant, tit, tipind, ind, linie;
  int jv = 0;  // the highest position, 1..9
  Sums s{};
};

// ---- Vectors

bool dropped(const std::string& ind) {
  std::string chapter = ind.substr(0, 2), article = padTo(ind, 14).substr(4, 2);
  return chapter == "50" || chapter == "98" || chapter == "99" || article == "89" || article == "90" ||
         article == "91" || article == "92" || article == "93";
}

// `l17` folded into vectors; a position outside 01..09 stops the fold with its situation and
// position, since the synthesis carries nine positions and a total left short would print as it is.
bool fold(Run& run, tb::Table& l17, std::vector<Vector>& out) {
  int sit = l17.field("sit"), cap = l17.field("cap"), ant = l17.field("ant"), tit = l17.field("tit"),
      tip = l17.field("tipind"), ind = l17.field("ind"), linie = l17.field("linie"), poz = l17.field("poz"),
      suma = l17.field("suma");
  std::string previous;
  // At most one vector a row: reserved once, so that growing never holds two copies at once.
  out.reserve(static_cast<size_t>(l17.recordCount()));
  for (l17.goTop(); !l17.eof(); l17.skip(1)) {
    std::string code = l17.str(ind);
    if (dropped(code)) continue;
    std::string p = l17.str(poz);
    int at = position(p);
    if (at < 1 || at > kSlots) {
      sk::tell(*run.terminal, {kOverNine + l17.str(sit) + " " + p});
      return false;
    }
    std::string key = l17.str(sit) + l17.str(tit) + l17.str(linie) + l17.str(tip) + code;
    if (out.empty() || key != previous) {
      Vector v;
      v.sit = l17.str(sit);
      v.cap = l17.str(cap);
      v.ant = l17.str(ant);
      v.tit = l17.str(tit);
      v.tipind = l17.str(tip);
      v.ind = code;
      v.linie = l17.str(linie);
      out.push_back(std::move(v));
      previous = key;
    }
    Vector& v = out.back();
    v.s[static_cast<size_t>(at - 1)] = cents(l17.num(suma));
    v.jv = at;
  }
  return true;
}

// ---- The synthesis (veccen)

// The sums of one level: the total of its chapter rows and one slot per economic key, in the
// order the keys first occur.
class Accumulator {
 public:
  void clear() {
    total_ = {};
    totalLine_ = "00";
    slots_.clear();
    index_.clear();
  }
  void add(const Vector& v) {
    if (v.tipind == "01") {
      addTo(total_, v);
      totalLine_ = v.linie;
      return;
    }
    if (!pureType(v.tipind)) return;  // neither total nor synthesis
    std::string key = v.tipind + padTo(v.ind, 14).substr(4, 6);
    auto [it, fresh] = index_.emplace(key, slots_.size());
    if (fresh) slots_.push_back({key, {}, {}});
    Slot& slot = slots_[it->second];
    slot.linie = v.linie;
    addTo(slot.s, v);
  }
  // The level's total row and synthesis rows under `sit`, `tit`, `cap`, `ant`.
  void write(std::vector<Vector>& out, const std::string& sit, const std::string& tit, const std::string& cap,
             const std::string& ant) const {
    Vector t = row(sit, tit, cap, ant);
    t.kind = Vector::total;
    t.tipind = "01";
    t.ind = padTo(kTotalCode, 14);
    t.linie = totalLine_;
    t.s = total_;
    out.push_back(std::move(t));
    for (const Slot& slot : slots_) {
      Vector v = row(sit, tit, cap, ant);
      v.kind = Vector::synthesis;
      v.tipind = pureType(slot.key.substr(0, 2));
      v.ind = padTo(kTotalCode + rtrim(slot.key.substr(2)), 14);
      v.linie = slot.linie;
      v.s = slot.s;
      out.push_back(std::move(v));
    }
  }

 private:
  struct Slot {
    std::string key;  // type + economic code (characters 5-10 of the code)
    Sums s;
    std::string linie;
  };
  static void addTo(Sums& s, const Vector& v) {
    for (int i = 0; i < v.jv; ++i) s[static_cast<size_t>(i)] += v.s[static_cast<size_t>(i)];
  }
  static Vector row(const std::string& sit, const std::string& tit, const std::string& cap, const std::string& ant) {
    Vector v;
    v.sit = sit;
    v.tit = tit;
    v.cap = cap;
    v.ant = ant;
    v.jv = kSlots;
    return v;
  }

  Sums total_{};                                   // the chapter rows
  std::string totalLine_ = "00";                   // the last chapter row's line
  std::vector<Slot> slots_;                        // the keys in the order they first occur
  std::unordered_map<std::string, size_t> index_;  // key -> slot
};

// The order of the rows by the tag key that `key` writes, equal keys in their order of writing,
// as a walk of the tag gives them. The keys stand side by side in one buffer.
constexpr size_t kKeyWidth = 33;

template <typename Key>
std::vector<uint32_t> orderBy(const std::vector<const Vector*>& rows, Key key) {
  std::string keys;
  keys.reserve(rows.size() * kKeyWidth);
  for (const Vector* v : rows) key(*v, keys);
  std::vector<uint32_t> order(rows.size());
  std::iota(order.begin(), order.end(), uint32_t{0});
  const char* k = keys.data();
  std::stable_sort(order.begin(), order.end(),
                   [k](uint32_t a, uint32_t b) { return std::memcmp(k + a * kKeyWidth, k + b * kKeyWidth, kKeyWidth) < 0; });
  return order;
}

void put(std::string& out, const std::string& field, size_t width) {
  out.append(field, 0, std::min(field.size(), width));
  if (field.size() < width) out.append(width - field.size(), ' ');
}
// capl: tit + sit + tipind + ind + linie
void capl(const Vector& v, std::string& out) {
  put(out, v.tit, 11), put(out, v.sit, 4), put(out, v.tipind, 2), put(out, v.ind, 14), put(out, v.linie, 2);
}
// sitt: sit + tit + ind + tipind + linie
void sitt(const Vector& v, std::string& out) {
  put(out, v.sit, 4), put(out, v.tit, 11), put(out, v.ind, 14), put(out, v.tipind, 2), put(out, v.linie, 2);
}

// The rows of `l18`: the vectors of `l15` (pointed at, not copied) with the total and
// synthesis rows of every part and sector, which `added` holds.
struct L18 {
  std::vector<const Vector*> rows;
  std::deque<Vector> added;
};

void veccen(const std::vector<Vector>& l15, L18& out) {
  std::vector<const Vector*> in;
  in.reserve(l15.size());
  for (const Vector& v : l15) in.push_back(&v);
  std::vector<uint32_t> order = orderBy(in, capl);
  out.rows.reserve(l15.size() + l15.size() / 4);
  Accumulator part, sector;
  std::vector<Vector> levels;
  auto flush = [&] {
    for (Vector& v : levels) out.rows.push_back(&out.added.emplace_back(std::move(v)));
    levels.clear();
  };
  for (size_t k = 0; k < order.size();) {
    const std::string tit = in[order[k]]->tit;
    sector.clear();
    std::string lastCap;
    while (k < order.size() && in[order[k]]->tit == tit) {
      const Vector& first = *in[order[k]];
      const std::string sit = first.sit, cap = first.cap, ant = first.ant;
      part.clear();
      for (; k < order.size() && in[order[k]]->tit == tit && in[order[k]]->sit == sit; ++k) {
        const Vector& v = *in[order[k]];
        out.rows.push_back(&v);
        part.add(v);
        sector.add(v);
      }
      part.write(levels, sit, tit, cap, ant);
      flush();
      lastCap = cap;
    }
    sector.write(levels, kSectorSit, tit, lastCap, kSectorAnt);
    flush();
  }
}

// ---- Writing the vectors

void writeVectors(tb::Table& t, const std::vector<const Vector*>& rows) {
  int sit = t.field("sit"), cap = t.field("cap"), ant = t.field("ant"), tit = t.field("tit"),
      tip = t.field("tipind"), ind = t.field("ind"), linie = t.field("linie"), jv = t.field("jv");
  std::array<int, kSlots> sums{};
  for (int i = 0; i < kSlots; ++i) sums[static_cast<size_t>(i)] = t.field("suma" + two(i + 1));
  const Decimal zero;
  for (const Vector* p : rows) {
    const Vector& v = *p;
    t.appendBlank();
    t.setStr(sit, v.sit);
    t.setStr(cap, v.cap);
    t.setStr(ant, v.ant);
    t.setStr(tit, v.tit);
    t.setStr(tip, v.tipind);
    t.setStr(ind, v.ind);
    t.setStr(linie, v.linie);
    t.setStr(jv, two(v.jv));
    for (int i = 0; i < kSlots; ++i)
      t.setNum(sums[static_cast<size_t>(i)], i < v.jv ? Decimal::fromScaled(v.s[static_cast<size_t>(i)], 2) : zero);
  }
  t.flush();
}

// ---- The texts (prenom)

class Names {
 public:
  explicit Names(tb::Table& nomind)
      : t_(nomind), tip_(t_.field("tipind")), ind_(t_.field("codind")), text_(t_.field("textl")) {}

  // The `textl` of every record whose `tipind` + `codind` begins with `key`, in `cheie1` order.
  const std::vector<std::string>& of(const std::string& key) {
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    std::vector<std::string> texts;
    if (t_.seek(key))
      for (; !t_.eof() && (t_.str(tip_) + t_.str(ind_)).compare(0, key.size(), key) == 0; t_.skip(1))
        texts.push_back(t_.str(text_));
    return cache_.emplace(key, std::move(texts)).first->second;
  }

 private:
  tb::Table& t_;
  int tip_, ind_, text_;
  std::unordered_map<std::string, std::vector<std::string>> cache_;  // key -> texts
};

void prenom(tb::Table& nomind, tb::Table& l12, const L18& l18) {
  Names names(nomind);
  LineWriter out(l12);
  for (uint32_t k : orderBy(l18.rows, sitt)) {
    const Vector& v = *l18.rows[k];
    std::string key = v.kind == Vector::synthesis ? v.tipind + padTo(v.ind, 14).substr(4, 6) : v.tipind + trim(v.ind);
    std::string code = displayCode(kRuleSynthesis, v.ind, v.tipind);
    auto sums = [&v](int i) { return Decimal::fromScaled(v.s[static_cast<size_t>(i - 1)], 2); };
    const std::vector<std::string>& texts = names.of(key);
    if (texts.empty()) {
      // Only the total rows are the "CHELTUIEI TOTAL" line; a chapter the register lacks is
      // a missing indicator like any other.
      if (v.kind == Vector::total) out.line(kTotalCode, kTotalText, ' ', v.sit, v.cap, v.ant, "", sums, v.jv);
      else out.line(code, "***" + std::string(20, ' '), '0', v.sit, v.cap, v.ant, "", sums, v.jv);
      continue;
    }
    for (size_t i = 0; i < texts.size(); ++i)
      out.line(i == 0 ? code : "", texts[i], '0', v.sit, v.cap, v.ant, "", sums, i + 1 == texts.size() ? v.jv : 0);
  }
  l12.flush();
}

}  // namespace

void vecart(Run& run) {
  sk::Terminal& term = *run.terminal;
  term.screen().clear();
  run.varer = 0;
  HandlerScope scope(run, erori, "vecart");
  Step s(run);
  tb::Table l15, l18, l12, l11, l17, nomind;
  // `l12` goes first and comes back empty: a run that fails in any stage leaves the print
  // step's no-data notice, never the last model's lines.
  s.run("l12", "delete l12", [&] { removeTable(run, "l12"); });
  s.open("l12", "use l12x, copy to l12", [&] { l12 = makeL12(run); });
  auto fromL15x = [&](tb::Table& t, const char* name) {
    s.open(name, std::string("use l15x, copy structure to ") + name, [&] {
      tb::Table x = tb::Table::open(run.local("l15x"), {tb::Access::Shared, true});
      t = tb::Table::createFrom(run.local(std::string(name) + ".dbf"), x, false);
    });
  };
  fromL15x(l15, "l15");
  fromL15x(l18, "l18");
  caption(run, kTitleRow, kTitle);
  caption(run, kVectorsRow, kVectors);
  std::vector<Vector> vectors;
  bool ok = run.varer == 0;
  if (ok)
    ok = s.open("l17", "sort l11 to l17", [&] {
      l11 = tb::Table::open(run.local("l11"), {tb::Access::Exclusive, true});
      const tb::SortKey keys[] = {{"sit", false}, {"tit", false}, {"linie", false}, {"inds", false}, {"poz", false}};
      tb::sortTo(l11, run.local("l17.dbf"), keys);
      l11.close();
      l17 = tb::Table::open(run.local("l17"), {tb::Access::Exclusive, true});
    });
  if (ok) {
    caption(run, kDropRow, kDrop1);
    caption(run, kDropRow + 1, kDrop2);
    bool folded = false;
    ok = s.run("l15", "vecvec", [&] {
      folded = fold(run, l17, vectors);
      if (folded) {
        std::vector<const Vector*> rows;
        rows.reserve(vectors.size());
        for (const Vector& v : vectors) rows.push_back(&v);
        writeVectors(l15, rows);
        l15.indexOn({"capl", "tit+sit+tipind+ind+linie", ""});
      }
    }) && folded;
  }
  L18 synthesis;
  if (ok) {
    caption(run, kLevelsRow, kLevels);
    ok = s.run("l18", "veccen", [&] {
      veccen(vectors, synthesis);
      writeVectors(l18, synthesis.rows);
      l18.indexOn({"sitt", "sit+tit+ind+tipind+linie", ""});
    });
  }
  if (ok) {
    caption(run, kNamesRow, kTexts);
    ok = s.open("nomind", "use nomind order cheie1", [&] {
      nomind = tb::Table::open(run.shared("nomind"), {tb::Access::Shared, true, true});
      nomind.setOrder("cheie1");
    });
  }
  if (ok && !s.run("l12", "prenom", [&] { prenom(nomind, l12, synthesis); }))
    s.run("l12", "zap l12", [&] { l12.zap(); });
  for (tb::Table* x : {&l12, &l15, &l18, &l17, &l11, &nomind})
    if (x->isOpen()) s.run(x->name(), "close", [x] { x->close(); });
  term.screen().clear();
}

}  // namespace kempa::output
