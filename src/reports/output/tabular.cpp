// The tabular members of the preparation family: a row of the print is a holder, or a holder's
// output line, rather than an indicator. They run on the engine's start and close and share its
// sort, holder lookup and copy of amounts; what they add is their vector shapes (holder and
// line, holder head, output line with its pseudo code, indicator head), their line kinds, the
// regrouping by holder of `vecspl_tit` and the browse of the vectors of `vectab`.
#include <string>
#include <vector>

#include "common/guard.h"
#include "common/registry.h"
#include "platform/base/text.h"
#include "platform/screen/grid.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "reports/output/output.h"
#include "reports/output/vectors.h"

namespace kempa::output {

namespace {

namespace tb = kempa::table;
namespace sk = kempa::screen;

constexpr const char* kTexts = "INTRODUCE texte";

// The pseudo code of an output line: no holder key, no sort code.
std::string pseudo(const std::string& linie) { return "0000" + linie + "00"; }

const std::vector<std::string> kSitTit = {"sit", "tit"};
const std::vector<std::string> kInds = {"inds"};
const std::vector<std::string> kLinie = {"linie"};
const std::vector<std::string> kSitTitLinie = {"sit", "tit", "linie"};

// Whether row i of the selection begins a run of `fields`.
bool starts(const SortedSelection& in, size_t i, const std::vector<std::string>& fields) {
  return i == 0 || !in.same(i - 1, i, fields);
}

// vecspc: one vector per holder and output line; a holder missing from the register is named
// in a wait window once for each of its vectors.
void foldSimple(Run& run, Step& s, Tables& t, const SortedSelection& in) {
  VectorWriter w(s, t.l13);
  HolderLookup holders(t.nomopc);
  for (size_t i = 0; i < in.size(); ++i) {
    if (starts(in, i, kSitTitLinie)) {
      const HolderKey& h = holders.find(in.get(i, "tit"));
      w.begin(in, i, h.tit, h.codfisc, "", "", in.get(i, "linie"), "");
      if (!h.found) sk::tell(*run.terminal, {h.key});
    }
    w.amount(in, i);
  }
}

// vecspl, vecspl_tit: per holder a head vector, then one vector per output line under the pseudo
// code; `byHolder` gives the head the holder's class as `codfisc` and its lines that `codfisc`.
void foldContinuous(Step& s, Tables& t, const SortedSelection& in, bool byHolder) {
  VectorWriter w(s, t.l13);
  HolderLookup holders(t.nomopc);
  std::string codfisc;
  for (size_t i = 0; i < in.size(); ++i) {
    if (starts(in, i, kSitTit)) {
      std::string tit = in.get(i, "tit");
      const HolderKey& h = holders.find(tit);
      codfisc = !byHolder ? h.codfisc : h.found ? h.tit : tit.substr(0, 10);
      w.begin(in, i, h.tit, codfisc, "", in.get(i, "tipind"), "", "01");
    }
    if (starts(in, i, kSitTit) || !in.same(i - 1, i, kLinie))
      w.begin(in, i, pseudo(in.get(i, "linie")), byHolder ? codfisc : "", "", "", "", "");
    w.amount(in, i);
  }
}

// vectab: per holder, per run of one indicator an indicator head vector, then one vector per
// output line with the pseudo code in place of the indicator.
void foldCard(Step& s, Tables& t, const SortedSelection& in) {
  VectorWriter w(s, t.l13);
  HolderLookup holders(t.nomopc);
  for (size_t i = 0; i < in.size(); ++i) {
    bool holder = starts(in, i, kSitTit);
    bool indicator = holder || !in.same(i - 1, i, kInds);
    const HolderKey& h = holders.find(in.get(i, "tit"));
    std::string tipind = in.get(i, "tipind");
    if (indicator) w.begin(in, i, h.tit, h.codfisc, in.get(i, "inds"), tipind, "", "");
    if (indicator || !in.same(i - 1, i, kLinie))
      w.begin(in, i, h.tit, h.codfisc, pseudo(in.get(i, "linie")), tipind, "", "");
    w.amount(in, i);
  }
}

// ---- Print lines

// The line kinds of a holder's name lines: all but the last, the last, and the one line of a
// vector whose `tit` the register lacks (a missing holder, a pseudo code).
struct Kinds {
  char lead, last, single;
};

// vecspc, vecspl, vecspl_tit: each vector in `titind` order gives its holder's name lines in
// capitals, `codclas` first, with the vector's `codfisc` and its amounts on the last line.
void textsByHolder(Tables& t, Kinds k) {
  tb::Table& l13 = t.l13;
  L13Fields g(l13);
  LineWriter out(t.l12);
  t.nomopc.setOrder("codclas");
  HolderRecords records(t.nomopc);
  for (l13.goTop(); !l13.eof(); l13.skip(1)) {
    std::string tit = l13.str(g.tit), sit = l13.str(g.sit), cap = l13.str(g.cap), ant = l13.str(g.ant);
    std::string codfisc = l13.str(g.codfisc);
    int upTo = position(l13.str(g.poz));
    const std::vector<HolderRecord>& recs = records.of(tit);
    if (recs.empty()) out.line(tit, "", k.single, sit, cap, ant, codfisc, vectorSums(l13, g), upTo);
    for (size_t i = 0; i < recs.size(); ++i) {
      bool last = i + 1 == recs.size();
      out.line(i == 0 ? recs[i].clas : "", capitals(recs[i].textl), last ? k.last : k.lead, sit, cap, ant, codfisc,
               vectorSums(l13, g), last ? upTo : 0);
    }
  }
}

// scr_denum: in the order `cod` of `l12`, a holder's lines after its kind-"0" line take that
// line's text.
void scrDenum(tb::Table& l12) {
  if (!l12.hasTag("cod")) l12.indexOn({"cod", "sit+codfisc+octs+cod", ""});
  l12.setOrder("cod");
  int sit = l12.field("sit"), codfisc = l12.field("codfisc"), octs = l12.field("octs"), text = l12.field("text");
  std::string group, title;
  bool titled = false;
  for (l12.goTop(); !l12.eof(); l12.skip(1)) {
    std::string g = l12.str(sit) + l12.str(codfisc);
    if (g != group) {
      group = g;
      titled = false;
    }
    if (l12.str(octs) == "0") {
      title = l12.str(text);
      titled = true;
    } else if (titled) {
      l12.setStr(text, title);
    }
  }
  l12.flush();
}

// The mended `vecind` of the card: the vector's sort code sought among the records of its type;
// its lines while the record's sort code is the vector's, the code on the first. A pseudo code
// finds nothing and stands alone with the amounts.
class CardIndicators {
 public:
  explicit CardIndicators(tb::Table& nomind)
      : t_(nomind), tip_(t_.field("tipind")), sort_(t_.field("codsort")), text_(t_.field("textl")) {
    t_.setOrder("codsort");
  }

  std::vector<std::string> textsOf(const std::string& tipind, const std::string& ind) {
    std::string key = trim(ind);
    std::vector<std::string> texts;
    if (key.empty() || !t_.seek(padTo(key, 14), tb::Match::Whole)) return texts;
    for (; !t_.eof() && trim(t_.str(sort_)) == key; t_.skip(1))
      if (t_.str(tip_) == tipind) texts.push_back(t_.str(text_));
    return texts;
  }

 private:
  tb::Table& t_;
  int tip_, sort_, text_;
};

// vectab's texts, `l13` in record order: per run of one holder its name lines (in capitals for a
// sector total or a one-character code), then each vector's indicator lines.
void textsCard(Tables& t) {
  tb::Table& l13 = t.l13;
  L13Fields g(l13);
  LineWriter out(t.l12);
  t.nomopc.setOrder("codclas");
  HolderRecords records(t.nomopc);
  CardIndicators indicators(t.nomind);
  std::string previous;
  for (l13.goTop(); !l13.eof(); l13.skip(1)) {
    std::string tit = l13.str(g.tit), sit = l13.str(g.sit), cap = l13.str(g.cap), ant = l13.str(g.ant);
    std::string codfisc = l13.str(g.codfisc);
    if (l13.recno() == 1 || sit + tit != previous) {
      const std::vector<HolderRecord>& recs = records.of(tit);
      if (recs.empty()) out.line(tit, "", ' ', sit, cap, ant, codfisc);
      for (size_t i = 0; i < recs.size(); ++i) {
        bool total = trim(padTo(recs[i].ord, 10).substr(1, 4)).empty();
        out.line(i == 0 ? recs[i].clas : "", total ? capitals(recs[i].textl) : recs[i].textl, ' ', sit, cap, ant,
                 codfisc);
      }
    }
    previous = sit + tit;
    std::string ind = l13.str(g.ind);
    int upTo = position(l13.str(g.poz));
    std::vector<std::string> texts = indicators.textsOf(l13.str(g.tipind), ind);
    if (texts.empty()) out.line(ind, "", '0', sit, cap, ant, "", vectorSums(l13, g), upTo);
    for (size_t i = 0; i < texts.size(); ++i) {
      bool last = i + 1 == texts.size();
      out.line(i == 0 ? trim(ind) : "", texts[i], '0', sit, cap, ant, "", vectorSums(l13, g), last ? upTo : 0);
    }
  }
}

// The value vectors in a grid, every field editable; the run goes on with what it leaves.
void browse(Run& run, tb::Table& l13) {
  sk::Terminal& term = *run.terminal;
  sk::BrowseGrid grid(term, l13, sk::Rect{1, 0, term.rows() - 2, term.cols()});
  for (const tb::Field& f : l13.fields()) grid.column(f.name, f.name);
  grid.run();
  l13.flush();
}

Shape byHolder(const char* name, std::vector<std::string> sort, const char* nomindOrder,
               std::function<void(Run&, Step&, Tables&, const SortedSelection&)> fold, Kinds kinds,
               bool regroup) {
  return {name, std::move(sort), {}, nomindOrder, "titind", kTexts, std::move(fold),
          [kinds, regroup](Run&, Step& s, Tables& t) {
            textsByHolder(t, kinds);
            if (regroup) s.run("l12", "scr_denum", [&] { scrDenum(t.l12); });
          }};
}

}  // namespace

void vecspc(Run& run) {
  runShape(run, byHolder("vecspc", {"sit", "linie", "tit", "poz"}, "cheie1", foldSimple, {'0', '0', '0'}, false));
}

void vecspl(Run& run) {
  auto fold = [](Run&, Step& s, Tables& t, const SortedSelection& in) { foldContinuous(s, t, in, false); };
  runShape(run, byHolder("vecspl", {"sit", "tit", "linie", "poz"}, "codind", fold, {' ', '0', ' '}, false));
}

void vecspl_tit(Run& run) {
  auto fold = [](Run&, Step& s, Tables& t, const SortedSelection& in) { foldContinuous(s, t, in, true); };
  runShape(run, byHolder("vecspl_tit", {"sit", "tit", "linie", "poz"}, "codind", fold, {' ', '0', '1'}, true));
}

void vectab(Run& run) {
  Shape s{"vectab", {"sit", "linie", "tit", "poz"}, {}, "cheie1", "", kTexts,
          [](Run&, Step& st, Tables& t, const SortedSelection& in) { foldCard(st, t, in); },
          [](Run& r, Step& st, Tables& t) {
            st.run("l13", "browse l13", [&] { browse(r, t.l13); });
            textsCard(t);
          }};
  runShape(run, s);
}

}  // namespace kempa::output
