/*
 * Copies the marked rows of a source table into `temp`, and builds the lists from which columns,
 * holders and chapters are marked. gather empties `temp`, puts a temporary tag on the source and
 * walks it in one of two nestings, holders outside and indicators inside or the reverse. Both
 * walks build prefix keys, so the tag key must name the same fields in the same order and widths
 * as those keys. A Writer shared by the walk appends the rows and copies the amounts. The tag is
 * dropped before the optional purge of `temp`.
 */
#include "reports/definitions/liste_gather.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/base/text.h"
#include "platform/table/codec.h"
#include "platform/table/table.h"

namespace kempa::definitions {

namespace tb = kempa::table;

// The values are positional and follow the field order of Twin, so reordering its flags would
// change both twins without an error.
const Twin kListl = {"listl", true, false, true, true, true, true, true};
const Twin kListe = {"liste", false, true, false, false, false, false, false};

namespace {

constexpr int kValues = 15;

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

// Cuts or pads to exactly `width` bytes. Search keys are joined from such pieces, so a piece of
// the wrong length would shift everything after it.
std::string fit(std::string_view s, size_t width) {
  std::string out(s.substr(0, std::min(s.size(), width)));
  out.resize(width, ' ');
  return out;
}

// The cast to unsigned char keeps letters above 127 from reaching the conversion as negative
// numbers.
std::string capitals(std::string s) {
  for (char& c : s) c = static_cast<char>(tb::upper1250(static_cast<unsigned char>(c)));
  return s;
}

// Drops the temporary tag however the gathering ends; a failure to drop it is not hidden
// behind the gathering's own error, and a later run replaces a tag left by a killed one.
class TempTag {
 public:
  // If indexOn throws, the object was never completed, so the destructor does not run.
  TempTag(tb::Table& t, tb::TagSpec tag) : t_(t), name_(tag.name) { t_.indexOn(tag); }
  ~TempTag() {
    try {
      drop();
    } catch (...) {
    }
  }
  // gather calls this directly so that a failed drop reaches its caller; the destructor must
  // swallow errors because it may run while another one is passing through. `dropped_` is set
  // first, so a drop that threw is not tried a second time by the destructor.
  void drop() {
    if (dropped_) return;
    dropped_ = true;
    if (t_.isOpen() && t_.hasTag(name_)) t_.dropTag(name_);
  }

 private:
  tb::Table& t_;
  std::string name_;
  bool dropped_ = false;
};

// Adds rows to `temp` with the marked columns' amounts from the source's row.
class Writer {
 public:
  Writer(tb::Table& source, tb::Table& nomind, tb::Table& temp, const Gathering& g)
      : src_(source), nomind_(nomind), temp_(temp), g_(g) {
    // Field numbers are looked up once, and the marked columns close up to the left in `temp`:
    // with "03" and "07" marked, val03 goes to val01 and val07 to val02.
    for (const ColumnEntry& c : g.columns) {
      from_.push_back(source.field("val" + c.codcol));
      to_.push_back(temp.field("val" + two(static_cast<int>(to_.size()) + 1)));
    }
    cod_ = temp.field("cod");
    codfisc_ = temp.field("codfisc");
    den_ = temp.field("denumire");
    nomind_.setOrder("cheie1");
  }

  // The other row writers leave `codfisc` unset; purge relies on that to tell holder rows from
  // indicator rows.
  void holderRow(const std::string& cod, const std::string& codfisc, const std::string& name) {
    temp_.appendBlank();
    temp_.setStr(cod_, cod);
    temp_.setStr(codfisc_, codfisc);
    temp_.setStr(den_, name);
  }

  // A row of the source: its indicator code, its name, and (`amounts`) its marked columns.
  void indicatorRow(bool amounts) {
    temp_.appendBlank();
    temp_.setStr(cod_, src_.str("codind"));
    temp_.setStr(den_, indicatorName(src_.str("tipind"), src_.str("codind")));
    if (amounts) copyAmounts();
  }

  // A holder row under an indicator (mode i), with the row's amounts.
  void holderAmounts(const std::string& cod, const std::string& name) {
    temp_.appendBlank();
    temp_.setStr(cod_, cod);
    temp_.setStr(den_, name);
    copyAmounts();
  }

 private:
  void copyAmounts() {
    for (size_t i = 0; i < from_.size(); ++i) temp_.setNum(to_[i], src_.num(from_[i]));
  }

  // The returned reference stays valid as the cache grows, because unordered_map does not move its
  // elements. A code missing from `nomind` is cached too, as thirty asterisks, so it is sought
  // only once. The seek needs the order set in the constructor.
  const std::string& indicatorName(const std::string& tipind, const std::string& codind) {
    std::string key = tipind + codind;
    auto it = names_.find(key);
    if (it != names_.end()) return it->second;
    std::string name = nomind_.seek(key, tb::Match::Whole) ? nomind_.str("texts") : std::string(30, '*');
    return names_.emplace(key, name).first->second;
  }

  tb::Table& src_;
  tb::Table& nomind_;
  tb::Table& temp_;
  const Gathering& g_;
  std::vector<int> from_, to_;  // source and temp fields of each marked column
  int cod_ = 0, codfisc_ = 0, den_ = 0;
  std::unordered_map<std::string, std::string> names_;  // nomind short texts by type + code
};

void tell(const Gathering& g, const std::string& line) {
  if (g.progress) g.progress(line);
}

// Holders, then indicators.
void byHolder(tb::Table& src, Writer& w, const Gathering& g) {
  const Twin& twin = *g.twin;
  // -1 switches the test off, so the field is looked up only for a twin that skips blocked rows.
  int octbl = twin.skipBlocked ? src.field("octbl") : -1;
  for (const HolderEntry& h : g.holders) {
    tell(g, "Titular : " + h.codclas);
    w.holderRow(h.codsect + h.codclas, h.codord, h.texts);
    // Follows the tag key field by field. With `tipunt` the form starts at the 13th character (1 +
    // 1 + 10 before it), without it at the 12th, which is why a short `codord` must be padded.
    std::string unit = (twin.unitType ? h.tipunt : "") + h.codsect + fit(h.codord, 10) + g.form;
    for (const ChapterEntry& c : g.chapters) {
      // For the whole form the key ends after the form code, so the prefix matches each indicator
      // of that holder and form.
      std::string key = unit + (c.codind == kWholeForm ? "" : c.codind);
      for (src.seek(key); src.keyStartsWith(key); src.skip()) {
        // `continue` still runs the skip in the loop header, so a blocked row cannot hold up the
        // walk.
        if (octbl >= 0 && rtrim(src.str(octbl)) == "d") continue;
        tell(g, "Indicator : " + rtrim(src.str("codind")));
        w.indicatorRow(true);
      }
    }
  }
}

// Indicators, then holders (the central base).
void byIndicator(tb::Table& src, tb::Table& nomopc, Writer& w, const Gathering& g) {
  std::map<std::string, const HolderEntry*> marked;  // by holder code alone, first in list order
  // emplace leaves an existing entry alone, so a repeated code keeps its first holder. The
  // pointers stay good because `g` is not changed during the gathering.
  for (const HolderEntry& h : g.holders) marked.emplace(fit(h.codord, 10), &h);
  nomopc.setOrder("cheie1");
  int codind = src.field("codind"), codsect = src.field("codsect"), codord = src.field("codord");
  for (const ChapterEntry& c : g.chapters) {
    std::string key = g.form + (c.codind == kWholeForm ? "" : c.codind);
    src.seek(key);
    // There is no skip at this level: the inner loop moves the source past the rows of the current
    // code. That needs `g.form` to fill the `codform` field; with a shorter one `same` would not
    // match the current row and the walk would stand still.
    while (src.keyStartsWith(key)) {
      std::string code = src.str(codind);
      tell(g, "Indicator : " + rtrim(code));
      // Written before any holder is looked up, so an indicator without marked holders still gets
      // its row, with no amounts.
      w.indicatorRow(false);
      std::string same = g.form + code;
      for (; src.keyStartsWith(same); src.skip()) {
        std::string ord = fit(src.str(codord), 10);
        std::string sect = src.str(codsect);
        tell(g, "Titular : " + sect + " " + rtrim(ord));
        auto it = marked.find(ord);
        if (it == marked.end()) continue;
        // The marked holders are matched by code alone, but the class is sought with the row's own
        // sector as well. A holder not found in the register gets 14 blanks as its code.
        std::string clas = nomopc.seek(sect + ord, tb::Match::Whole) ? nomopc.str("codclas") : "";
        w.holderAmounts(fit(clas, 14), capitals(it->second->texts));
      }
    }
  }
}

// Drops the indicator rows whose 15 amounts are all 0 (holder rows carry their code).
void purge(tb::Table& temp) {
  std::vector<int> vals;
  for (int i = 1; i <= kValues; ++i) vals.push_back(temp.field("val" + two(i)));
  int codfisc = temp.field("codfisc");
  bool any = false;
  for (temp.goTop(); !temp.eof(); temp.skip()) {
    // Holder rows are kept even when no indicator row is left under them.
    if (!rtrim(temp.str(codfisc)).empty()) continue;
    bool zero = std::all_of(vals.begin(), vals.end(), [&](int f) { return temp.num(f).isZero(); });
    if (zero) {
      temp.markDeleted();
      any = true;
    }
  }
  // Rows are only marked during the walk and removed here in one go, so the walk does not lose its
  // place.
  if (any) temp.pack();
}

}  // namespace

const std::vector<std::string>& batchFields() {
  static const std::vector<std::string> f = [] {
    std::vector<std::string> v = {"tipunt", "codsect", "codord", "codform", "tipind", "codind", "octbl"};
    for (int i = 1; i <= kValues; ++i) v.push_back("val" + two(i));
    return v;
  }();
  return f;
}

std::vector<ColumnEntry> buildColumns(tb::Table& nomcol, const std::string& form) {
  std::vector<ColumnEntry> out;
  nomcol.setOrder("cheie1");
  for (nomcol.seek(form); nomcol.keyStartsWith(form); nomcol.skip())
    out.push_back({fit(nomcol.str("codcol"), 2), fit(nomcol.str("dens"), 15)});
  return out;
}

// Takes the register rows whose `nrrd` is 1, in sector and holder-code order, then sorts them. The
// class is already cut to two characters, so classes that differ only later count as equal and
// keep the register's order.
std::vector<HolderEntry> buildHolders(tb::Table& nomopc, const Twin& twin) {
  std::vector<HolderEntry> out;
  nomopc.setOrder("cheie1");
  for (nomopc.goTop(); !nomopc.eof(); nomopc.skip()) {
    if (trim(nomopc.str("nrrd")) != "1") continue;
    out.push_back({twin.unitType ? fit(nomopc.str("tipunt"), 1) : std::string(),
                   fit(nomopc.str("codsect"), 1), fit(nomopc.str("codclas"), 2),
                   fit(nomopc.str("codord"), 10), fit(nomopc.str("texts"), 30)});
  }
  // Equal keys keep the register's sector and holder-code order.
  if (twin.byClass)
    std::stable_sort(out.begin(), out.end(),
                     [](const HolderEntry& a, const HolderEntry& b) { return a.codclas < b.codclas; });
  else
    std::stable_sort(out.begin(), out.end(),
                     [](const HolderEntry& a, const HolderEntry& b) { return a.codord < b.codord; });
  return out;
}

// Takes the entries of type "01" whose `nrrd` is 1. The whole-form entry is added last in every
// case, so the list is never empty.
std::vector<ChapterEntry> buildChapters(tb::Table& nomind) {
  std::vector<ChapterEntry> out;
  nomind.setOrder("cheie1");
  for (nomind.seek("01"); nomind.keyStartsWith("01"); nomind.skip())
    if (trim(nomind.str("nrrd")) == "1")
      out.push_back({fit(nomind.str("codind"), 4), fit(nomind.str("texts"), 25)});
  out.push_back({kWholeForm, fit("Formular ", 25)});
  return out;
}

std::string tempTagName(const Twin& twin, bool byInd) {
  return twin.askMode && byInd ? "indunt" : "untind";
}

// The field order must stay in step with the keys built in byHolder and byIndicator. A twin with
// `tipunt` gets the holder-first key whatever the mode, so it can only be walked by holder.
std::string tempTagKey(const Twin& twin, bool byInd) {
  if (twin.unitType) return "tipunt+codsect+codord+codform+codind";
  return byInd ? "codform+codind+tipunt+codsect+codord" : "codsect+codord+codform+codind";
}

void gather(tb::Table& source, tb::Table& nomind, tb::Table& nomopc, tb::Table& temp,
            const Gathering& g) {
  // Indicator rows do not name their holder; only the sequence in which rows are appended ties
  // them to the holder row above.
  temp.setOrder("");
  temp.zap();
  {
    TempTag tag(source, {tempTagName(*g.twin, g.byIndicator), tempTagKey(*g.twin, g.byIndicator), {}});
    Writer w(source, nomind, temp, g);
    if (g.byIndicator) byIndicator(source, nomopc, w, g);
    else byHolder(source, w, g);
    // Flushed before the tag is dropped, so an error from the drop comes after the rows are
    // written.
    temp.flush();
    tag.drop();
  }
  if (g.twin->purge) purge(temp);
  temp.goTop();
}

// Positions match those Writer gives the amounts: with "03" and "07" marked, col01 holds "03" and
// col02 holds "07", naming val01 and val02 of `temp`. Entries past the fifteenth are ignored, and
// unused positions stay blank.
void fillColbr(tb::Table& colbr, const std::vector<ColumnEntry>& marked) {
  colbr.zap();
  colbr.appendBlank();
  for (size_t i = 0; i < marked.size() && i < static_cast<size_t>(kValues); ++i) {
    std::string pos = two(static_cast<int>(i) + 1);
    colbr.setStr("col" + pos, marked[i].codcol);
    colbr.setStr("den" + pos, marked[i].dens);
  }
  colbr.flush();
}

}  // namespace kempa::definitions
