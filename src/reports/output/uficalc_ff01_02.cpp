// The consolidation of forms 01, 02 and 25 on the sector total rows of the central base: the zero
// rows of the pair codes that a sector lacks, the netting of each surplus/deficit pair, the
// deduction of three fixed holders of sector 4 and of row 015 of form 03. Each step takes the
// total row whose code is the pair's or the row's code itself; longer codes (sub-rows) stay as
// they are.
#include <map>
#include <vector>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/text.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "reports/output/consolidated.h"

namespace kempa::output {

namespace tb = kempa::table;

namespace {

constexpr const char* kModule = "uficalc_ff01_02";
constexpr const char* kForms[] = {"01", "02", "25"};
// The key codes of step 4's rows and the three holders of its deduction (codord cut to eight).
constexpr const char* kInd04Codes[] = {"02004", "02006", "02015", "02016", "02023", "02024", "02031", "02032"};
constexpr const char* kInd04Sectors[] = {"0", "3", "4"};
constexpr const char* kHolders[] = {"28735088", "4420490 ", "27926330"};
constexpr const char* kKeyFields[] = {"tipunt", "codsect", "codord", "codform", "tipind", "codind"};
const std::string kBlankOrd(10, ' ');

std::string col(int c) { return std::string(c < 10 ? "val0" : "val") + std::to_string(c); }

std::string keyOf(const tb::Table& t) {
  std::string k;
  for (const char* f : kKeyFields) k += t.str(f);
  return k;
}

bool startsWithPairCode(const std::string& code) {
  for (const SurplusPair& p : surplusPairs())
    if (code.rfind(p.first, 0) == 0 || code.rfind(p.second, 0) == 0) return true;
  return false;
}

// The total rows of one run of the base: by sector, form and trimmed code, the first in `titind`
// order (of a code stored twice the later stays as it is).
class Totals {
 public:
  void load(tb::Table& base, const std::vector<std::string>& sectors) {
    rows_.clear();
    for (const std::string& s : sectors)
      for (const char* form : {"01", "02", "03", "25"}) {
        const std::string prefix = "1" + s + kBlankOrd + form;
        for (base.seek(prefix); base.keyStartsWith(prefix); base.skip())
          rows_.try_emplace(s + form + trim(base.str("codind")), base.recno());
      }
  }
  long find(const std::string& sect, const std::string& form, const std::string& code) const {
    auto it = rows_.find(sect + form + code);
    return it == rows_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, long> rows_;  // sector + form + code -> record number
};

class Consolidation {
 public:
  Consolidation(Run& run, tb::Table& base, tb::Table& nomind) : run_(run), base_(base), nomind_(nomind) {}

  // Step 1: `sect`, then `ufiexdef` anew with a zero row per pair-code indicator and sector.
  void scrie_ufiexdef() {
    tb::distinctTo(base_, run_.local("sect.dbf"), std::vector<std::string>{"codsect"});
    {
      tb::Table sect = tb::Table::open(run_.local("sect.dbf"), {tb::Access::Exclusive});
      for (sect.goTop(); !sect.eof(); sect.skip()) sectors_.push_back(sect.str("codsect"));
    }
    tb::Replacement r = tb::Replacement::begin(run_.shared("ufiexdef.dbf"), base_.fields(), base_.tags(),
                                               tb::Replacement::Old::Discard);
    tb::Table& out = r.table();
    for (nomind_.goTop(); !nomind_.eof(); nomind_.skip()) {
      if (trim(nomind_.str("nrrd")) != "1") continue;
      const std::string form = nomind_.str("codform");
      if (form != kForms[0] && form != kForms[1] && form != kForms[2]) continue;
      if (!startsWithPairCode(nomind_.str("codind"))) continue;
      for (const std::string& s : sectors_) {
        out.appendBlank();
        out.setStr("tipunt", "1");
        out.setStr("codsect", s);
        out.setStr("codform", form);
        out.setStr("tipind", "25");
        out.setStr("codind", nomind_.str("codind"));
        for (int c = 1; c <= 15; ++c) out.setNum(col(c), Decimal());
      }
    }
    r.commit();
  }

  // Step 2: the zero rows the base lacks, appended.
  void verif_rd() {
    tb::Table zeros = tb::Table::open(run_.shared("ufiexdef.dbf"), {tb::Access::Exclusive});
    zeros.setOrder("titind");
    for (zeros.goTop(); !zeros.eof(); zeros.skip()) {
      if (base_.seek(keyOf(zeros), tb::Match::Whole)) continue;
      base_.appendBlank();
      for (const char* f : kKeyFields) base_.setStr(f, zeros.str(f));
      for (int c = 1; c <= 15; ++c) base_.setNum(col(c), Decimal());
    }
    base_.flush();
    totals_.load(base_, sectors_);
  }

  // Step 3: every pair of every sector netted.
  void net() {
    for (const std::string& s : sectors_)
      for (const SurplusPair& p : surplusPairs()) {
        const long a = totals_.find(s, p.form, p.first), b = totals_.find(s, p.form, p.second);
        if (a == 0 || b == 0) continue;  // a partner missing: left as it is
        Columns first = read(a), second = read(b);
        netPair(first, second, p.cols, std::string(p.form) == "25");
        write(a, first, p.cols);
        write(b, second, p.cols);
      }
  }

  // Step 4: `ind04`, then the three holders' row 004 of form 02 deducted from its rows.
  void cons_sect13_rd04() {
    std::vector<tb::Field> keys;
    for (const char* f : kKeyFields) keys.push_back(base_.fields()[static_cast<size_t>(base_.field(f))]);
    tb::Replacement r = tb::Replacement::begin(run_.local("ind04.dbf"), keys, {}, tb::Replacement::Old::Discard);
    std::vector<long> rows;
    for (const char* s : kInd04Sectors)
      for (const char* code : kInd04Codes)
        if (long at = totals_.find(s, "02", code)) {
          rows.push_back(at);
          base_.go(at);
          r.table().appendBlank();
          r.table().setFrom(base_);
        }
    r.commit();
    Decimal d1, d2;
    for (const char* h : kHolders) {
      const std::string prefix = std::string("34") + h;
      for (base_.seek(prefix); base_.keyStartsWith(prefix); base_.skip())
        if (base_.str("codform") == "02" && trim(base_.str("codind")) == "02004") {
          d1 += base_.num("val01");
          d2 += base_.num("val02");
        }
    }
    for (long at : rows) consol_rd04(at, d1, d2);
  }

  // Step 5: row 004 of form 02 of sectors 0 and 1 less row 015 of form 03, column 3.
  void cons_sect1_rd04_rd15() {
    for (const char* s : {"0", "1"}) consol_rd04_rd15(s);
    base_.flush();
  }

 private:
  Columns read(long at) {
    base_.go(at);
    Columns v;
    for (int c = 1; c <= 4; ++c) v[static_cast<size_t>(c - 1)] = base_.num(col(c));
    return v;
  }
  void write(long at, const Columns& v, int cols) {
    base_.go(at);
    for (int c = 1; c <= cols; ++c) base_.setNum(col(c), v[static_cast<size_t>(c - 1)]);
  }
  void consol_rd04(long at, const Decimal& d1, const Decimal& d2) {
    base_.go(at);
    if (!base_.num("val01").isZero()) base_.setNum("val01", base_.num("val01") - d1);
    if (!base_.num("val02").isZero()) base_.setNum("val02", base_.num("val02") - d2);
  }
  void consol_rd04_rd15(const std::string& s) {
    const long rd04 = totals_.find(s, "02", "02004"), rd15 = totals_.find(s, "03", "03015");
    if (rd04 == 0 || rd15 == 0) return;
    base_.go(rd15);
    const Decimal less = base_.num("val03");
    base_.go(rd04);
    base_.setNum("val02", base_.num("val02") - less);
  }

  Run& run_;
  tb::Table& base_;
  tb::Table& nomind_;
  std::vector<std::string> sectors_;  // the rows of `sect`
  Totals totals_;
};

}  // namespace

const std::array<SurplusPair, 9>& surplusPairs() {
  static const std::array<SurplusPair, 9> pairs = {{
      {"01", "01085", "01086", 2},
      {"01", "01087", "01088", 2},
      {"02", "02015", "02016", 2},
      {"02", "02020", "02021", 2},
      {"02", "02023", "02024", 2},
      {"02", "02028", "02029", 2},
      {"02", "02031", "02032", 2},
      {"25", "25017", "25018", 4},
      {"25", "25019", "25020", 4},
  }};
  return pairs;
}

void netPair(Columns& a, Columns& b, int cols, bool crossRules) {
  Columns d;
  for (size_t i = 0; i < 4; ++i) d[i] = a[i] - b[i];
  for (size_t i = 0; i < static_cast<size_t>(cols); ++i) {
    if (d[i].sign() > 0) {
      a[i] = d[i];
      b[i] = Decimal();
    } else if (d[i].sign() < 0) {
      a[i] = Decimal();
      b[i] = -d[i];
    }
  }
  if (!crossRules) return;
  // Column 2 follows column 1, column 3 follows column 4, where their signs differ.
  auto follow = [&](size_t leader, size_t follower) {
    if (d[leader].sign() < 0 && d[follower].sign() > 0) {
      a[follower] = Decimal();
      b[follower] = -d[follower];
    } else if (d[leader].sign() > 0 && d[follower].sign() < 0) {
      a[follower] = d[follower];
      b[follower] = Decimal();
    }
  };
  follow(0, 1);
  follow(3, 2);
}

bool uficalc_ff01_02(Run& run) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  if (run.terminal) run.terminal->screen().clear();
  Step step(run);
  const auto file = run.shared("untforin.dbf");
  tb::Hold own;  // a hold of its own only when no caller holds the base
  if (!tb::Hold::heldHere(file) &&
      !step.open("untforin", "use " + run.cale + "untforin exclusive", [&] { own = tb::Hold::take(file); }))
    return false;
  tb::Table base, nomind;
  if (!step.open("untforin", "use " + run.cale + "untforin exclusive order titind",
                 [&] {
                   base = tb::Table::open(file, {tb::Access::Exclusive});
                   base.setOrder("titind");
                 }) ||
      !step.open("nomind", "use " + run.cale + "nomind exclusive order cheie1", [&] {
        nomind = tb::Table::open(run.shared("nomind.dbf"), {tb::Access::Exclusive});
        nomind.setOrder("cheie1");
      }))
    return false;
  Consolidation c(run, base, nomind);
  const bool ok = step.run("untforin", "do scrie_ufiexdef", [&] { c.scrie_ufiexdef(); }) &&
                  step.run("untforin", "do verif_rd", [&] { c.verif_rd(); }) &&
                  step.run("untforin", "replace (excedent/deficit)", [&] { c.net(); }) &&
                  step.run("untforin", "do cons_sect13_rd04", [&] { c.cons_sect13_rd04(); }) &&
                  step.run("untforin", "do cons_sect1_rd04_rd15", [&] { c.cons_sect1_rd04_rd15(); }) &&
                  step.run("untforin", "use in untforin", [&] { base.close(); });
  return ok && run.varer == 0;
}

}  // namespace kempa::output
