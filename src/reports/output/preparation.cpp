// The engine of the preparation family: opens, the fold `vecvec` into `l13`, the texts pass
// with the holder lines `vectit`, the indicator lines `vecind` and the copy of the amounts
// `vecsum`. What differs between the members is in their Member row.
#include "reports/output/preparation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/screen/terminal.h"
#include "platform/table/codec.h"
#include "platform/table/table.h"

namespace kempa::output {

namespace {

namespace tb = kempa::table;
namespace sk = kempa::screen;

constexpr const char* kFoldCaption = "CONSTITUIRE vector sume";
constexpr int kFoldRow = 3, kTextsRow = 5, kCaptionCol = 2;
constexpr int kPositions = 29;
constexpr const char* kMissingHolder = "** ";
constexpr const char* kNoClass = "lipsa cod clasificatie";
constexpr size_t kHolderKey = 11, kClassKey = 5;

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

std::string capitals(std::string s) {
  for (char& c : s) c = static_cast<char>(tb::upper1250(static_cast<unsigned char>(c)));
  return s;
}

bool is25(const std::string& tipind) { return tipind == "25"; }

std::string inCase(Case c, const std::string& text, const std::string& tipind) {
  if (c == Case::capitals || (c == Case::storedFor25 && !is25(tipind))) return capitals(text);
  return text;
}

// The output position "01".."29" as its column number, or 0.
int position(const std::string& poz) {
  if (poz.size() != 2 || poz[0] < '0' || poz[0] > '9' || poz[1] < '0' || poz[1] > '9') return 0;
  int p = (poz[0] - '0') * 10 + (poz[1] - '0');
  return p >= 1 && p <= kPositions ? p : 0;
}

void caption(Run& run, int row, const char* text) {
  sk::Terminal& t = *run.terminal;
  t.screen().put(row, kCaptionCol, text, sk::attr::Bold);
  t.refresh();
}

// ---- The tables of a run

struct Tables {
  tb::Table nomind, nomopc, l11, l13, l12;
};

// The removal of a working table with its index file, whatever made it.
void removeTable(Run& run, const std::string& name) {
  files::deleteFile(run.local(name + ".dbf"));
  files::deleteFile(run.local(name + ".cdx"));
}

// `l12` made empty from its template.
tb::Table makeL12(Run& run) {
  tb::Table x = tb::Table::open(run.local("l12x"), {tb::Access::Shared, true});
  return tb::Table::createFrom(run.local("l12.dbf"), x, false);
}

// ---- Holder lookup of the fold

struct HolderKey {
  std::string tit, codfisc;
};

class HolderLookup {
 public:
  explicit HolderLookup(tb::Table& nomopc) : t_(nomopc), sect_(t_.field("codsect")),
      ord_(t_.field("codord")), clas_(t_.field("codclas")) {}

  // The whole `codsect` + `codord` is sought: a holder missing from the register never takes
  // the class and name of another whose code begins with its own.
  const HolderKey& find(const std::string& selTit) {
    auto it = cache_.find(selTit);
    if (it != cache_.end()) return it->second;
    std::string key = trim(selTit);
    if (key.size() == 1) key += "    ";
    HolderKey h;
    if (!key.empty() && t_.seek(key, tb::Match::Whole)) {
      h.tit = t_.str(sect_) + t_.str(clas_);
      h.codfisc = t_.str(ord_);
    } else {
      h.tit = kMissingHolder + key;
      h.codfisc = padTo(selTit, 11).substr(1, 10);
    }
    return cache_.emplace(selTit, std::move(h)).first->second;
  }

 private:
  tb::Table& t_;
  int sect_, ord_, clas_;
  std::unordered_map<std::string, HolderKey> cache_;  // selection `tit` -> vector's tit, codfisc
};

// ---- Names of the texts pass

struct Line {
  std::string cod, text;
};

struct Name {
  bool found = false;
  std::vector<Line> lines;  // when found
  std::string codfisc;      // of a holder: `codsect` + `codclas` of its first register line
};

class Names {
 public:
  Names(tb::Table& nomind, tb::Table& nomopc, const Member& m)
      : ind_(nomind), opc_(nomopc), m_(m), sort_(ind_.field("codsort")), form_(ind_.field("codform")),
        textl_(ind_.field("textl")), sect_(opc_.field("codsect")), ord_(opc_.field("codord")), clas_(opc_.field("codclas")),
        otext_(opc_.field("textl")) {}

  // The lines of the holder of a vector's `tit`.
  const Name& holder(const std::string& tit) {
    auto it = holders_.find(tit);
    if (it != holders_.end()) return it->second;
    Name n;
    if (m_.titles == Titles::classLines) n = classLines(tit);
    else if (m_.titles == Titles::holderLines) n = holderLines(tit);
    else n = classGroup(tit);
    n.found = !n.lines.empty();
    return holders_.emplace(tit, std::move(n)).first->second;
  }

  // The register lines of the chapter heading `chapter` + 10 blanks, whatever their form.
  const Name& chapter(const std::string& chapter) {
    auto it = chapters_.find(chapter);
    if (it != chapters_.end()) return it->second;
    Name n;
    std::string code = padTo(chapter, 14);
    if (!trim(code).empty() && ind_.seek(code, tb::Match::Whole))
      for (; !ind_.eof() && ind_.str(sort_) == code; ind_.skip(1))
        n.lines.push_back({n.lines.empty() ? code : "", ind_.str(textl_)});
    n.found = !n.lines.empty();
    return chapters_.emplace(chapter, std::move(n)).first->second;
  }

 private:
  // The lines of a sector + class under the tag `codclas`, coded as the member says.
  Name classLines(const std::string& tit) {
    Name n;
    opc_.setOrder("codclas");
    std::string key = trim(tit);
    std::string five = padTo(tit, kClassKey);
    if (!key.empty() && opc_.seek(key)) {
      for (; !opc_.eof(); opc_.skip(1)) {
        std::string sect = opc_.str(sect_), clas = opc_.str(clas_);
        if (sect + clas != five) break;
        Line l;
        bool firstLine = n.lines.empty();
        switch (m_.holderCode) {
          case HolderCode::sectorClass:
          case HolderCode::selectedKey: l.cod = firstLine ? sect + clas : ""; break;
          case HolderCode::classOnly: l.cod = firstLine ? clas : ""; break;
          case HolderCode::sectorClassEvery: l.cod = sect + clas; break;
        }
        l.text = inCase(m_.holderCase, opc_.str(otext_), "");
        n.lines.push_back(std::move(l));
      }
    }
    return n;
  }

  // The holder's own lines, sought by its whole 11-character key (a sector total: its digit and
  // ten blanks, the sector's own entry).
  Name holderLines(const std::string& tit) {
    Name n;
    opc_.setOrder("cheie1");
    std::string key = padTo(tit, kHolderKey).substr(0, kHolderKey);
    if (trim(key).empty() || !opc_.seek(key, tb::Match::Whole)) return n;
    for (; !opc_.eof() && opc_.str(sect_) + opc_.str(ord_) == key; opc_.skip(1)) {
      std::string sc = opc_.str(sect_) + opc_.str(clas_);
      if (n.lines.empty()) n.codfisc = sc;
      Line l;
      if (m_.holderCode == HolderCode::selectedKey) l.cod = n.lines.empty() ? key : "";
      else l.cod = n.lines.empty() ? sc : "";
      l.text = inCase(m_.holderCase, opc_.str(otext_), "");
      n.lines.push_back(std::move(l));
    }
    return n;
  }

  // The lines of `key` (sector + class) under the tag `codclas`, the first coded `cod`.
  void linesOfClass(Name& n, const std::string& key, const std::string& cod) {
    opc_.setOrder("codclas");
    if (!opc_.seek(key, tb::Match::Whole)) return;
    bool first = true;
    for (; !opc_.eof() && opc_.str(sect_) + opc_.str(clas_) == key; opc_.skip(1), first = false)
      n.lines.push_back({first ? cod : "", inCase(m_.holderCase, opc_.str(otext_), "")});
  }

  // The holder's class group, then its class when longer than two characters; a group the
  // register lacks, or a holder without a class, stands as one line saying so.
  Name classGroup(const std::string& tit) {
    Name n;
    opc_.setOrder("cheie1");
    std::string key = padTo(tit, kHolderKey).substr(0, kHolderKey);
    if (trim(key).empty() || !opc_.seek(key, tb::Match::Whole)) return n;
    std::string sect = opc_.str(sect_), clas = padTo(opc_.str(clas_), 4);
    if (!trim(clas).empty()) linesOfClass(n, sect + clas.substr(0, 2) + "  ", clas);
    if (n.lines.empty()) n.lines.push_back({key.substr(0, 3), kNoClass});
    if (trim(clas).size() > 2) linesOfClass(n, sect + clas, clas);
    opc_.setOrder("cheie1");
    return n;
  }

 public:

  // The lines of a sort code `ind` of type `tipind`; a code none of whose records the walk
  // takes stands as a missing one.
  const Name& indicator(const std::string& ind, const std::string& tipind) {
    std::string key = ind + "|" + tipind;
    auto it = indicators_.find(key);
    if (it != indicators_.end()) return it->second;
    // The records of the sort code, with their forms.
    std::vector<std::pair<std::string, std::string>> recs;  // codform, textl
    if (!trim(ind).empty() && ind_.seek(ind, tb::Match::Whole))
      for (; !ind_.eof() && ind_.str(sort_) == padTo(ind, 14); ind_.skip(1))
        recs.emplace_back(ind_.str(form_), ind_.str(textl_));
    size_t from = 0, to = 0;
    walk(recs, ind, tipind, from, to);
    const CodeRule& rule = is25(tipind) ? *m_.codes25 : *m_.codesOther;
    Name n;
    for (size_t i = from; i < to; ++i) {
      Line l;
      l.cod = i == from ? displayCode(rule, ind, tipind) : furtherCode(rule, ind, tipind);
      l.text = inCase(m_.indicatorCase, recs[i].second, tipind);
      n.lines.push_back(std::move(l));
    }
    n.found = !n.lines.empty();
    return indicators_.emplace(key, std::move(n)).first->second;
  }

 private:
  // The records [from, to) of `recs` that the member's walk takes.
  void walk(const std::vector<std::pair<std::string, std::string>>& recs, const std::string& ind,
            const std::string& tipind, size_t& from, size_t& to) const {
    from = 0;
    to = 0;
    if (recs.empty()) return;
    auto while_ = [&](auto pred) {
      to = from;
      while (to < recs.size() && pred(recs[to].first)) ++to;
    };
    if (m_.walk == Walk::every) {
      to = recs.size();
    } else if (m_.walk == Walk::sameForm) {
      std::string form = recs[0].first;
      while_([&](const std::string& f) { return f == form; });
    } else if (is25(tipind)) {
      std::string form = padTo(ind, 2);
      while (from < recs.size() && recs[from].first != form) ++from;
      while_([&](const std::string& f) { return f == form; });
    } else {
      while_([](const std::string& f) { return f == "20" || f == "21"; });
    }
  }

  tb::Table& ind_;
  tb::Table& opc_;
  const Member& m_;
  int sort_, form_, textl_, sect_, ord_, clas_, otext_;
  std::unordered_map<std::string, Name> holders_;     // vector's tit -> lines
  std::unordered_map<std::string, Name> chapters_;    // chapter (code 1-4) -> heading lines
  std::unordered_map<std::string, Name> indicators_;  // sort code|type -> lines
};

// ---- The fold (vecvec)

// The selection held for its stable sort: each row's fields side by side at fixed places in one
// buffer (the amount as stored), read once in record order; about seventy bytes a row. A sort
// into a table would read every row back by its number, which costs as much again as the whole
// preparation.
class SortedSelection {
 public:
  SortedSelection(tb::Table& l11, const Member& m) {
    // The sort's fields first, so that one comparison of the leading bytes orders two rows.
    std::vector<std::string> names = m.sort;
    for (const char* name : {"sit", "cap", "ant", "tit", "form", "tipind", "linie", "poz", "inds", "suma"})
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    std::vector<int> fields;
    for (const std::string& name : names) {
      int f = l11.field(name);
      int w = l11.fields()[static_cast<size_t>(f)].width;
      slices_[name] = {width_, w};
      fields.push_back(f);
      width_ += static_cast<size_t>(w);
      if (std::find(m.sort.begin(), m.sort.end(), name) != m.sort.end()) sortWidth_ = width_;
    }
    suma_ = slice("suma");
    for (l11.goTop(); !l11.eof(); l11.skip(1))
      for (int f : fields) buf_ += l11.str(f);
    size_t n = width_ ? buf_.size() / width_ : 0;
    for (const std::string& f : m.run) runBy_.push_back(slice(f));
    order_.resize(n);
    for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint32_t>(i);
    // Rows of equal keys keep the order of the selection.
    std::stable_sort(order_.begin(), order_.end(),
                     [this](uint32_t a, uint32_t b) { return std::memcmp(row(a), row(b), sortWidth_) < 0; });
  }

  size_t size() const { return order_.size(); }
  // Field `name` of the i-th row in sort order.
  std::string get(size_t i, const std::string& name) const {
    Slice s = slice(name);
    return std::string(row(order_[i]) + s.off, static_cast<size_t>(s.width));
  }
  Decimal suma(size_t i) const {
    return Decimal::parseField(std::string_view(row(order_[i]) + suma_.off, static_cast<size_t>(suma_.width)));
  }
  // Whether rows i and j in sort order belong to one vector.
  bool sameRun(size_t i, size_t j) const {
    const char* x = row(order_[i]);
    const char* y = row(order_[j]);
    for (const Slice& s : runBy_)
      if (std::memcmp(x + s.off, y + s.off, static_cast<size_t>(s.width)) != 0) return false;
    return true;
  }

 private:
  struct Slice {
    size_t off = 0;
    int width = 0;
  };
  Slice slice(const std::string& name) const { return slices_.at(name); }
  const char* row(uint32_t r) const { return buf_.data() + static_cast<size_t>(r) * width_; }

  std::unordered_map<std::string, Slice> slices_;  // field -> where it stands in a row
  size_t width_ = 0;                               // bytes of a row
  size_t sortWidth_ = 0;                           // the leading bytes that the sort compares
  Slice suma_;                                     // the amount's place
  std::string buf_;                                // the rows, in record order
  std::vector<uint32_t> order_;                    // the sort
  std::vector<Slice> runBy_;                       // the member's run
};

struct L13Fields {
  int sit, cap, ant, tit, codfisc, ind, tipind, linie, poz;
  std::array<int, kPositions> sums;
  explicit L13Fields(const tb::Table& t)
      : sit(t.field("sit")), cap(t.field("cap")), ant(t.field("ant")), tit(t.field("tit")),
        codfisc(t.field("codfisc")), ind(t.field("ind")), tipind(t.field("tipind")), linie(t.field("linie")),
        poz(t.field("poz")) {
    for (int i = 0; i < kPositions; ++i) sums[static_cast<size_t>(i)] = t.field("suma" + two(i + 1));
  }
};

void vecvec(Run& run, Step& s, Tables& t, const SortedSelection& in, const Member& m) {
  caption(run, kFoldRow, kFoldCaption);
  tb::Table& out = t.l13;
  L13Fields g(out);
  HolderLookup holders(t.nomopc);
  const Decimal zero;
  for (size_t i = 0; i < in.size(); ++i) {
    if (i == 0 || !in.sameRun(i - 1, i)) {
      out.appendBlank();
      out.setStr(g.sit, in.get(i, "sit"));
      out.setStr(g.cap, in.get(i, "cap"));
      out.setStr(g.ant, in.get(i, "ant"));
      out.setStr(g.ind, padTo(in.get(i, "inds"), 14));
      out.setStr(g.tipind, in.get(i, "tipind"));
      out.setStr(g.linie, in.get(i, "linie"));
      if (m.fold == Fold::asSelected) {
        out.setStr(g.tit, in.get(i, "tit"));
      } else {
        const HolderKey& h = holders.find(in.get(i, "tit"));
        out.setStr(g.tit, h.tit);
        out.setStr(g.codfisc, h.codfisc);
      }
      for (int c : g.sums) out.setNum(c, zero);
    }
    // The last row of a position wins; a position without a column goes to the handler and
    // the fold goes on with the next row.
    std::string poz = in.get(i, "poz");
    int p = position(poz);
    if (p == 0) {
      s.run("l13", "replace suma" + poz, [&] { out.setNum("suma" + poz, in.suma(i)); });
      continue;
    }
    out.setNum(g.sums[static_cast<size_t>(p - 1)], in.suma(i));
    out.setStr(g.poz, poz);
  }
  out.flush();
}

// ---- The texts (vecind, vectit, vecsum)

class Texts {
 public:
  Texts(Tables& t, const Member& m)
      : l13_(t.l13), l12_(t.l12), opc_(t.nomopc), m_(m), names_(t.nomind, t.nomopc, m), g_(t.l13),
        cod_(l12_.field("cod")), text_(l12_.field("text")), octs_(l12_.field("octs")), sit_(l12_.field("sit")),
        cap_(l12_.field("cap")), ant_(l12_.field("ant")), codfisc_(l12_.field("codfisc")) {
    for (int i = 0; i < kPositions; ++i) sums_[static_cast<size_t>(i)] = l12_.field("suma" + two(i + 1));
  }

  void run() {
    opc_.setOrder("codclas");
    l13_.setOrder(m_.tag);
    std::string previous;
    bool first = true;
    for (l13_.goTop(); !l13_.eof(); l13_.skip(1)) {
      std::string lead =
          l13_.str(g_.sit) + '|' + (m_.first == First::holders ? l13_.str(g_.tit) : l13_.str(g_.ind));
      bool starts = first || lead != previous;
      first = false;
      previous = lead;
      if (m_.first == First::holders) {
        if (starts) holderLines(false);
        if (m_.chapters) {
          std::string chapter = l13_.str(g_.ind).substr(0, 4);
          if (starts || chapter != chapter_) chapterLines(chapter);
          chapter_ = chapter;
        }
        indicatorLines(true);
        continue;
      }
      // Indicator first: its lines once, then one holder per vector; in the execution account
      // the first vector's amounts stand on the indicator and that vector has no holder lines.
      bool onIndicator = false;
      if (starts) {
        onIndicator = m_.amounts == Amounts::firstIndicator &&
                      names_.indicator(l13_.str(g_.ind), l13_.str(g_.tipind)).found;
        indicatorLines(onIndicator);
      }
      if (!onIndicator) holderLines(true);
    }
    l12_.flush();
  }

 private:
  // One print line of the current vector, with its amounts when `withAmounts`.
  void line(const std::string& cod, const std::string& text, char kind, bool holderLine, bool withAmounts) {
    l12_.appendBlank();
    // vecsum: suma01 up to the vector's highest position, zero above it and on other lines.
    int upTo = withAmounts ? position(l13_.str(g_.poz)) : 0;
    for (int i = 0; i < kPositions; ++i)
      l12_.setNum(sums_[static_cast<size_t>(i)], i < upTo ? l13_.num(g_.sums[static_cast<size_t>(i)]) : zero_);
    l12_.setStr(cod_, cod);
    l12_.setStr(text_, text);
    l12_.setStr(octs_, std::string(1, kind));
    l12_.setStr(sit_, l13_.str(g_.sit));
    l12_.setStr(cap_, l13_.str(g_.cap));
    l12_.setStr(ant_, l13_.str(g_.ant));
    std::string codfisc;
    if (m_.codfisc == Codfisc::holderLines && holderLine) codfisc = l13_.str(g_.codfisc);
    else if (m_.codfisc == Codfisc::everyLine) codfisc = blockCodfisc_;
    l12_.setStr(codfisc_, codfisc);
  }

  // A chapter's heading: its lines with zero amounts, or one line with its code alone.
  void chapterLines(const std::string& chapter) {
    const Name& n = names_.chapter(chapter);
    if (!n.found) {
      line(padTo(chapter, 14), "", m_.kinds.indicator, false, false);
      return;
    }
    for (const Line& l : n.lines) line(l.cod, l.text, m_.kinds.indicator, false, false);
  }

  // vectit: the holder's name lines, or the one line of a holder missing from the register.
  void holderLines(bool amounts) {
    std::string tit = l13_.str(g_.tit);
    const Name& n = names_.holder(tit);
    blockCodfisc_ = n.codfisc;
    if (!n.found) {
      line(tit, "", m_.kinds.missingHolder, true, amounts);
      return;
    }
    for (size_t i = 0; i < n.lines.size(); ++i)
      line(n.lines[i].cod, n.lines[i].text, m_.kinds.holder, true, amounts && i + 1 == n.lines.size());
  }

  // vecind: the indicator's lines, or one bare line with its sort code.
  void indicatorLines(bool amounts) {
    std::string ind = l13_.str(g_.ind), tipind = l13_.str(g_.tipind);
    const Name& n = names_.indicator(ind, tipind);
    if (!n.found) {
      line(ind, "", m_.kinds.missingIndicator, false, amounts);
      return;
    }
    char kind = is25(tipind) ? m_.kinds.indicator25 : m_.kinds.indicator;
    for (size_t i = 0; i < n.lines.size(); ++i)
      line(n.lines[i].cod, n.lines[i].text, kind, false, amounts && i + 1 == n.lines.size());
  }

  tb::Table& l13_;
  tb::Table& l12_;
  tb::Table& opc_;
  const Member& m_;
  Names names_;
  L13Fields g_;
  int cod_, text_, octs_, sit_, cap_, ant_, codfisc_;
  std::array<int, kPositions> sums_{};
  const Decimal zero_;
  std::string blockCodfisc_;  // `codfisc` of the current block's holder (Codfisc::everyLine)
  std::string chapter_;       // the chapter whose heading stands last
};

}  // namespace

void prepare(Run& run, const Member& m) {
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
  s.open("nomind", "use nomind order codsort", [&] {
    t.nomind = tb::Table::open(run.shared("nomind"), {tb::Access::Shared, true, true});
    t.nomind.setOrder("codsort");
  });
  s.open("nomopc", "use nomopc order cheie1", [&] {
    t.nomopc = tb::Table::open(run.shared("nomopc"), {tb::Access::Shared, true, true});
    t.nomopc.setOrder("cheie1");
  });
  s.open("l11", "use l11 exclusive", [&] { t.l11 = tb::Table::open(run.local("l11"), {tb::Access::Exclusive}); });
  bool ok = run.varer == 0;
  std::optional<SortedSelection> sorted;
  if (ok) ok = s.run("l11", "sort l11", [&] { sorted.emplace(t.l11, m); });
  if (ok)
    ok = s.open("l13", "use l13x, copy to l13 with tags", [&] {
      tb::Table x = tb::Table::open(run.local("l13x"), {tb::Access::Shared, true});
      t.l13 = tb::Table::createFrom(run.local("l13.dbf"), x, true);
      t.l13.setOrder(m.tag);
    });
  if (ok) ok = s.run("l13", "vecvec", [&] { vecvec(run, s, t, *sorted, m); });
  sorted.reset();
  bool lines = s.open("l12", "use l12x, copy to l12", [&] { t.l12 = makeL12(run); });
  if (ok && lines) {
    caption(run, kTextsRow, m.textsCaption);
    s.run("l12", "vecind", [&] { Texts(t, m).run(); });
  }
  for (tb::Table* x : {&t.l12, &t.l13, &t.l11, &t.nomopc, &t.nomind})
    if (x->isOpen()) s.run(x->name(), "close", [x] { x->close(); });
  term.screen().clear();
}

}  // namespace kempa::output
