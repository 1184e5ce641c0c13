// The treasury print list `vectrz`: the treasury fusion table `l23` turned straight into print
// lines, holder by holder; under each holder, indicator by indicator, the holder's total over
// all treasuries, then one line per treasury named by its county's register entry. No value
// vectors and no selection: the situation, page and header layouts are fixed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/text.h"
#include "platform/screen/terminal.h"
#include "platform/table/table.h"
#include "reports/output/codes.h"
#include "reports/output/output.h"
#include "reports/output/vectors.h"

namespace kempa::output {

namespace {

namespace tb = kempa::table;
namespace sk = kempa::screen;

constexpr const char* kTitle = "Constituire vector editare pentru editare pe trezorerii";
constexpr const char* kFixed = "Lucreaza cu sit=0123,cap=123,ant=000";
constexpr int kTitleRow = 3, kFixedRow = 5;
constexpr const char* kSit = "0123";
constexpr const char* kCap = "123";
constexpr const char* kAnt = "000";
constexpr int kValues = 15;
constexpr int kHolderWidth = 8;

struct Sources {
  tb::Table nomopc, nomind, l23, l12x, l12;
};

// The rows of `l23` in the order of its tag `cheie2`, held in memory: read once in record order
// and sorted stably, since a walk of the tag fetches every row by its number, which costs
// forty times the read.
class FusedRows {
 public:
  explicit FusedRows(tb::Table& l23) {
    int sect = l23.field("codsect"), ord = l23.field("codord"), form = l23.field("codform"), tip = l23.field("tipind"),
        ind = l23.field("codind"), nrval = l23.field("nrval");
    std::vector<int> vals;
    for (int i = 0; i < kValues; ++i) vals.push_back(l23.field("val" + two(i + 1)));
    buf_.reserve(static_cast<size_t>(l23.recordCount()) * kRow);
    for (l23.goTop(); !l23.eof(); l23.skip(1)) {
      std::string o = padTo(l23.str(ord), 10);
      // cheie2: codsect + the holder's 8 characters + codform + tipind + codind + the treasury
      buf_ += l23.str(sect) + o.substr(0, kHolderWidth) + l23.str(form) + l23.str(tip) + l23.str(ind) + o.substr(8, 2);
      buf_ += o;
      int n = static_cast<int>(l23.num(nrval).toLong());
      n = n < 0 ? 0 : n > kValues ? kValues : n;
      buf_ += two(n);
      // The values beyond nrval are never printed.
      for (int k = 0; k < n; ++k) buf_ += padTo(l23.str(vals[static_cast<size_t>(k)]), kValueWidth);
      buf_.append(static_cast<size_t>(kValues - n) * kValueWidth, ' ');
    }
    order_.resize(buf_.size() / kRow);
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<uint32_t>(i);
    std::stable_sort(order_.begin(), order_.end(),
                     [this](uint32_t a, uint32_t b) { return std::memcmp(row(a), row(b), kKey) < 0; });
  }

  size_t size() const { return order_.size(); }
  std::string sect(size_t i) const { return at(i, 0, 1); }
  std::string ord(size_t i) const { return at(i, kKey, 10); }
  std::string tipind(size_t i) const { return at(i, 11, 2); }
  std::string codind(size_t i) const { return at(i, 13, 14); }
  int count(size_t i) const { return std::stoi(at(i, kKey + 10, 2)); }
  // `val01` to `val` nrval of row i.
  std::function<Decimal(int)> sums(size_t i) const {
    return [this, i](int k) {
      return Decimal::parseField(std::string_view(row(order_[i]) + kVals + static_cast<size_t>(k - 1) * kValueWidth,
                                                  kValueWidth));
    };
  }

 private:
  static constexpr size_t kKey = 29, kValueWidth = 17, kVals = kKey + 12, kRow = kVals + kValues * kValueWidth;
  const char* row(uint32_t r) const { return buf_.data() + static_cast<size_t>(r) * kRow; }
  std::string at(size_t i, size_t off, size_t n) const { return std::string(row(order_[i]) + off, n); }

  std::string buf_;              // per row: key, codord, nrval, the fifteen values as stored
  std::vector<uint32_t> order_;  // the rows in key order
};

class TreasuryList {
 public:
  explicit TreasuryList(Sources& s)
      : s_(s), out_(s.l12), oSect_(s.nomopc.field("codsect")),
        oOrd_(s.nomopc.field("codord")), oClas_(s.nomopc.field("codclas")), oText_(s.nomopc.field("textl")),
        iTip_(s.nomind.field("tipind")), iInd_(s.nomind.field("codind")), iText_(s.nomind.field("textl")) {}

  void run() {
    FusedRows rows(s_.l23);
    std::string holder, indicator;
    for (row_ = 0, rows_ = &rows; row_ < rows.size(); ++row_) {
      std::string sect = rows.sect(row_), ord = rows.ord(row_), tip = rows.tipind(row_), ind = rows.codind(row_);
      std::string h = sect + ord.substr(0, kHolderWidth), i = tip + ind;
      bool newHolder = row_ == 0 || h != holder;
      if (newHolder) vectitt(sect, ord.substr(0, kHolderWidth));
      if (newHolder || i != indicator) vecindt(tip, ind);
      else vecjudt(ord.substr(kHolderWidth, 2));
      holder = h;
      indicator = i;
    }
  }

 private:
  void line(const std::string& cod, const std::string& text, char kind, const std::string& codfisc,
            bool withAmounts) {
    // antcap: the fixed situation and layouts; scrsume: the row's amounts.
    out_.line(cod, text, kind, kSit, kCap, kAnt, codfisc, rows_->sums(row_), withAmounts ? rows_->count(row_) : 0);
  }

  // A holder's title lines, from its register entry; a sector's totals block under the
  // sector's entry with a blank holder code.
  void vectitt(const std::string& sect, const std::string& ord8) {
    tb::Table& r = s_.nomopc;
    std::string key = sect + ord8 + "  ";
    if (!r.seek(key, tb::Match::Whole)) {
      line("", "", ' ', ord8, false);
      return;
    }
    bool firstLine = true;
    for (; !r.eof() && r.str(oSect_) + r.str(oOrd_) == key; r.skip(1), firstLine = false)
      line(firstLine ? r.str(oClas_) : "", capitals(r.str(oText_)), ' ', firstLine ? r.str(oOrd_) : "", false);
  }

  // An indicator's lines with the amounts of the group's first row on the last of them.
  void vecindt(const std::string& tipind, const std::string& codind) {
    const std::vector<std::string>& texts = indicatorTexts(tipind, codind);
    if (texts.empty()) {
      line(codind, "", '0', "", true);
      return;
    }
    for (size_t i = 0; i < texts.size(); ++i)
      line(i == 0 ? displayCode(kRuleTreasury, codind, tipind) : "", texts[i], '0', "", i + 1 == texts.size());
  }

  // A treasury's line, named by the first county entry whose holder code begins with its number.
  void vecjudt(const std::string& nn) { line(nn, treasuryText(nn), '0', "", true); }

  const std::vector<std::string>& indicatorTexts(const std::string& tipind, const std::string& codind) {
    std::string key = tipind + codind;
    auto it = indicators_.find(key);
    if (it != indicators_.end()) return it->second;
    std::vector<std::string> texts;
    tb::Table& n = s_.nomind;
    if (n.seek(key, tb::Match::Whole))
      for (; !n.eof() && n.str(iTip_) == tipind && n.str(iInd_) == codind; n.skip(1)) texts.push_back(n.str(iText_));
    return indicators_.emplace(key, std::move(texts)).first->second;
  }

  const std::string& treasuryText(const std::string& nn) {
    auto it = treasuries_.find(nn);
    if (it != treasuries_.end()) return it->second;
    std::string text;
    if (!trim(nn).empty() && s_.nomopc.seek("2" + nn)) text = s_.nomopc.str(oText_);
    return treasuries_.emplace(nn, std::move(text)).first->second;
  }

  Sources& s_;
  LineWriter out_;
  const FusedRows* rows_ = nullptr;  // while the walk runs
  size_t row_ = 0;                   // the row walked
  int oSect_, oOrd_, oClas_, oText_;
  int iTip_, iInd_, iText_;
  std::unordered_map<std::string, std::vector<std::string>> indicators_;  // tipind + codind -> texts
  std::unordered_map<std::string, std::string> treasuries_;               // number -> county's text
};

}  // namespace

void vectrz(Run& run) {
  sk::Terminal& term = *run.terminal;
  term.screen().clear();
  caption(run, kTitleRow, kTitle);
  caption(run, kFixedRow, kFixed);
  run.varer = 0;
  HandlerScope scope(run, erori, "vectrz");
  Step s(run);
  Sources t;
  // Whatever `l12` the last model left must not be printed as this list: it goes first, and a
  // failed open leaves it empty.
  s.run("l12", "delete l12", [&] { removeTable(run, "l12"); });
  s.open("nomopc", "use nomopc order cheie1", [&] {
    t.nomopc = tb::Table::open(run.shared("nomopc"), {tb::Access::Shared, true, true});
    t.nomopc.setOrder("cheie1");
  });
  s.open("nomind", "use nomind order cheie1", [&] {
    t.nomind = tb::Table::open(run.shared("nomind"), {tb::Access::Shared, true, true});
    t.nomind.setOrder("cheie1");
  });
  s.open("l23", "use l23 exclusive", [&] { t.l23 = tb::Table::open(run.local("l23"), {tb::Access::Exclusive, true}); });
  s.open("l12x", "use l12x exclusive", [&] { t.l12x = tb::Table::open(run.local("l12x"), {tb::Access::Exclusive, true}); });
  bool ok = run.varer == 0;
  if (t.l12x.isOpen())
    ok = s.open("l12", "copy structure to l12", [&] { t.l12 = tb::Table::createFrom(run.local("l12.dbf"), t.l12x, false); }) && ok;
  if (ok)
    s.run("l12", "vectrz", [&] {
      TreasuryList(t).run();
      t.l12.flush();
    });
  for (tb::Table* x : {&t.l12, &t.l12x, &t.l23, &t.nomind, &t.nomopc})
    if (x->isOpen()) s.run(x->name(), "close", [x] { x->close(); });
  term.screen().clear();
}

}  // namespace kempa::output
