// The engine of the preparation family: opens, the fold `vecvec` into `l13`, the texts pass
// with the holder lines `vectit`, the indicator lines `vecind` and the copy of the amounts
// `vecsum`. What differs between the members is in their Member row.
#include "reports/output/preparation.h"

#include <array>
#include <unordered_map>

#include "common/guard.h"
#include "platform/base/text.h"
#include "platform/table/table.h"
#include "reports/output/vectors.h"

namespace kempa::output {

namespace {

namespace tb = kempa::table;
namespace sk = kempa::screen;

constexpr const char* kNoClass = "lipsa cod clasificatie";

bool is25(const std::string& tipind) { return tipind == "25"; }

std::string inCase(Case c, const std::string& text, const std::string& tipind) {
  if (c == Case::capitals || (c == Case::storedFor25 && !is25(tipind))) return capitals(text);
  return text;
}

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
      : ind_(nomind), records_(nomopc), m_(m), sort_(ind_.field("codsort")), form_(ind_.field("codform")),
        textl_(ind_.field("textl")) {}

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
  // The lines of a sector + class, coded as the member says.
  Name classLines(const std::string& tit) {
    Name n;
    for (const HolderRecord& r : records_.of(tit)) {
      Line l;
      bool firstLine = n.lines.empty();
      switch (m_.holderCode) {
        case HolderCode::sectorClass:
        case HolderCode::selectedKey: l.cod = firstLine ? r.sect + r.clas : ""; break;
        case HolderCode::classOnly: l.cod = firstLine ? r.clas : ""; break;
        case HolderCode::sectorClassEvery: l.cod = r.sect + r.clas; break;
      }
      l.text = inCase(m_.holderCase, r.textl, "");
      n.lines.push_back(std::move(l));
    }
    return n;
  }

  // The holder's own lines, by its whole sector + fiscal code.
  Name holderLines(const std::string& tit) {
    Name n;
    std::string key = padTo(tit, kHolderKey).substr(0, kHolderKey);
    for (const HolderRecord& r : records_.ofHolder(tit)) {
      std::string sc = r.sect + r.clas;
      if (n.lines.empty()) n.codfisc = sc;
      Line l;
      if (m_.holderCode == HolderCode::selectedKey) l.cod = n.lines.empty() ? key : "";
      else l.cod = n.lines.empty() ? sc : "";
      l.text = inCase(m_.holderCase, r.textl, "");
      n.lines.push_back(std::move(l));
    }
    return n;
  }

  // The lines of `key` (sector + class), the first coded `cod`.
  void linesOfClass(Name& n, const std::string& key, const std::string& cod) {
    bool first = true;
    for (const HolderRecord& r : records_.of(key)) {
      n.lines.push_back({first ? cod : "", inCase(m_.holderCase, r.textl, "")});
      first = false;
    }
  }

  // The holder's class group, then its class when longer than two characters; a group the
  // register lacks, or a holder without a class, stands as one line saying so.
  Name classGroup(const std::string& tit) {
    Name n;
    const std::vector<HolderRecord>& recs = records_.ofHolder(tit);
    if (recs.empty()) return n;
    std::string key = padTo(tit, kHolderKey).substr(0, kHolderKey);
    std::string sect = recs.front().sect, clas = padTo(recs.front().clas, 4);
    if (!trim(clas).empty()) linesOfClass(n, sect + clas.substr(0, 2) + "  ", clas);
    if (n.lines.empty()) n.lines.push_back({key.substr(0, 3), kNoClass});
    if (trim(clas).size() > 2) linesOfClass(n, sect + clas, clas);
    return n;
  }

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
  HolderRecords records_;
  const Member& m_;
  int sort_, form_, textl_;
  std::unordered_map<std::string, Name> holders_;     // vector's tit -> lines
  std::unordered_map<std::string, Name> chapters_;    // chapter (code 1-4) -> heading lines
  std::unordered_map<std::string, Name> indicators_;  // sort code|type -> lines
};

// ---- The fold (vecvec)

void vecvec(Step& s, Tables& t, const SortedSelection& in, const Member& m) {
  VectorWriter w(s, t.l13);
  HolderLookup holders(t.nomopc);
  for (size_t i = 0; i < in.size(); ++i) {
    if (i == 0 || !in.sameRun(i - 1, i)) {
      std::string tit = in.get(i, "tit"), codfisc;
      if (m.fold == Fold::byClass) {
        const HolderKey& h = holders.find(tit);
        tit = h.tit;
        codfisc = h.codfisc;
      }
      w.begin(in, i, tit, codfisc, in.get(i, "inds"), in.get(i, "tipind"), in.get(i, "linie"), "");
    }
    w.amount(in, i);
  }
}

// ---- The texts (vecind, vectit, vecsum)

class Texts {
 public:
  Texts(Tables& t, const Member& m)
      : l13_(t.l13), l12_(t.l12), m_(m), names_(t.nomind, t.nomopc, m), g_(t.l13),
        cod_(l12_.field("cod")), text_(l12_.field("text")), octs_(l12_.field("octs")), sit_(l12_.field("sit")),
        cap_(l12_.field("cap")), ant_(l12_.field("ant")), codfisc_(l12_.field("codfisc")) {
    for (int i = 0; i < kPositions; ++i) sums_[static_cast<size_t>(i)] = l12_.field("suma" + two(i + 1));
  }

  void run() {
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
  Shape shape{m.name, m.sort, m.run, "codsort", m.tag, m.textsCaption,
              [&m](Run&, Step& s, Tables& t, const SortedSelection& in) { vecvec(s, t, in, m); },
              [&m](Run&, Step&, Tables& t) { Texts(t, m).run(); }};
  runShape(run, shape);
}

}  // namespace kempa::output
