// The roll-up recalculation of the central base: eleven passes, each a true group-by of its
// detail rows on the full key (unit, form, type, code prefix) summed exactly, written to
// `ufitot` and merged into the base by `actufi` on the whole 30-character key.
#include <array>
#include <map>
#include <vector>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "reports/output/sections.h"

namespace kempa::output {

namespace tb = kempa::table;
namespace sc = kempa::screen;

namespace {

constexpr const char* kModule = "restcalc";
constexpr const char* kStart1 = "Refacere calcul";
constexpr const char* kEnter = "Tastati ENTER";
constexpr const char* kEnd = "Sfarsit calcul";
constexpr const char* kNotDone = "Refacere calcul neefectuata";
constexpr int kEndRow = 15, kEndCol = 25;

std::string col(int c) { return std::string(c < 10 ? "val0" : "val") + std::to_string(c); }

// One pass: the rows read, the code prefix grouped on, the type and code written.
struct Pass {
  const char* form;    // "" = any form
  const char* type;    // the detail rows' tipind
  const char* titles;  // chars 5-6 of the code, two digits each; "" = any
  int from, len;       // the grouped part of codind (0-based)
  const char* target;  // the written tipind ("" = pass 11's rule)
  const char* prefix;  // written before the grouped part
  const char* suffix;  // written after it
};
const Pass kPasses[] = {
    {"20", "03", "", 0, 6, "02", "", ""},
    {"20", "02", "", 0, 4, "01", "", ""},
    {"20", "01", "", 2, 2, "50", "0001", ""},
    {"", "14", "", 0, 8, "13", "", ""},
    {"", "13", "", 0, 6, "10", "", ""},
    {"", "10", "1020304050515556575859606165", 0, 4, "09", "", "01"},
    {"", "10", "717275", 0, 4, "09", "", "70"},
    {"", "10", "8081", 0, 4, "09", "", "79"},
    {"", "10", "85", 0, 4, "09", "", "84"},
    {"", "10", "82", 0, 4, "09", "", "83"},
    {"", "09", "", 0, 4, "", "", ""},
};

bool titleIn(const std::string& code, const char* titles) {
  if (!*titles) return true;
  const std::string t = code.substr(4, 2);
  for (const char* p = titles; *p; p += 2)
    if (t[0] == p[0] && t[1] == p[1]) return true;
  return false;
}

using Sums = std::array<Decimal, 15>;

class Recalculation {
 public:
  Recalculation(Run& run, tb::Table& base) : run_(run), base_(base) {}

  // The scratch tags of an earlier run go first (the merges would keep them up for nothing).
  void dropTags() {
    for (const char* t : {"k2", "k3"})
      if (base_.hasTag(t)) base_.dropTag(t);
  }
  // The scratch tags of the passes, rebuilt with their own keys; they stay after the run.
  void tags() {
    base_.indexOn({"k2", "tipunt+codsect+codord+codform+SUBSTR(codind,1,6)", ""});
    base_.indexOn({"k3", "tipunt+codsect+codord+codform+tipind+SUBSTR(codind,3,2)", ""});
    base_.setOrder("");
  }

  void pass(int n) {
    const Pass& p = kPasses[n - 1];
    if (n == 2) zeroChapters();
    std::map<std::string, Sums> groups;  // written key (30 characters) -> sums
    const int f[6] = {base_.field("tipunt"), base_.field("codsect"), base_.field("codord"),
                      base_.field("codform"), base_.field("tipind"), base_.field("codind")};
    int v[15];
    for (int c = 0; c < 15; ++c) v[c] = base_.field(col(c + 1));
    // The filter on the record's bytes: no text is made for the rows a pass passes over.
    int at[6], off = 1;
    for (int k = 0, i = 0; i < base_.fieldCount(); off += base_.fields()[static_cast<size_t>(i)].width, ++i)
      if (k < 6 && i == f[k]) at[k++] = off;
    for (base_.goTop(); !base_.eof(); base_.skip()) {
      const char* rec = base_.record();
      if (rec[0] == '*' || rec[at[4]] != p.type[0] || rec[at[4] + 1] != p.type[1]) continue;
      if (*p.form && (rec[at[3]] != p.form[0] || rec[at[3] + 1] != p.form[1])) continue;
      const std::string form = base_.str(f[3]);
      const std::string code = base_.str(f[5]);
      if (!titleIn(code, p.titles)) continue;
      const std::string part = code.substr(static_cast<size_t>(p.from), static_cast<size_t>(p.len));
      std::string type = *p.target ? p.target : (code.substr(0, 2) == "50" ? "50" : "01");
      std::string written = std::string(p.prefix) + part + p.suffix;
      written.resize(14, ' ');
      Sums& s = groups[base_.str(f[0]) + base_.str(f[1]) + base_.str(f[2]) + form + type + written];
      for (int c = 0; c < 15; ++c) s[static_cast<size_t>(c)] += base_.num(v[c]);
    }
    {
      // The rows first, the tags built over them at once.
      tb::Replacement r = tb::Replacement::begin(run_.shared("ufitot.dbf"), base_.fields(), {},
                                                 tb::Replacement::Old::Discard);
      tb::Table& out = r.table();
      for (const auto& [key, s] : groups) {
        out.appendBlank();
        out.setStr("tipunt", key.substr(0, 1));
        out.setStr("codsect", key.substr(1, 1));
        out.setStr("codord", key.substr(2, 10));
        out.setStr("codform", key.substr(12, 2));
        out.setStr("tipind", key.substr(14, 2));
        out.setStr("codind", key.substr(16, 14));
        for (int c = 0; c < 15; ++c) out.setNum(v[c], s[static_cast<size_t>(c)]);
      }
      r.table().reindex(base_.tags());
      r.commit();
    }
    actufi(groups, v);
  }

 private:
  // Pass 2 first zeroes every chapter row of form 20.
  void zeroChapters() {
    for (base_.goTop(); !base_.eof(); base_.skip())
      if (base_.str("codform") == "20" && base_.str("tipind") == "01")
        for (int c = 1; c <= 15; ++c) base_.setNum(base_.field(col(c)), Decimal());
  }

  // Every `ufitot` row (the pass's groups, in `titind` order) replaces the 15 amounts of the base
  // row of its whole key, or is appended.
  void actufi(const std::map<std::string, Sums>& groups, const int* v) {
    base_.setOrder("titind");
    const int f[6] = {base_.field("tipunt"), base_.field("codsect"), base_.field("codord"),
                      base_.field("codform"), base_.field("tipind"), base_.field("codind")};
    const int width[6] = {1, 1, 10, 2, 2, 14};
    for (const auto& [key, sums] : groups) {
      if (!base_.seek(key, tb::Match::Whole)) {
        base_.appendBlank();
        for (int k = 0, at = 0; k < 6; at += width[k], ++k)
          base_.setStr(f[k], std::string_view(key).substr(static_cast<size_t>(at), static_cast<size_t>(width[k])));
      }
      for (int c = 0; c < 15; ++c) base_.setNum(v[c], sums[static_cast<size_t>(c)]);
    }
    base_.flush();
    base_.setOrder("");
  }

  Run& run_;
  tb::Table& base_;
};

}  // namespace

bool restcalc(Run& run, const VisitProbe& probe) {
  sc::Terminal& t = *run.terminal;
  sc::MessageBox(t, {kStart1}).prompt(kEnter).waitKey();
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step step(run);
  const auto file = run.shared("untforin.dbf");
  tb::Hold own;  // a hold of its own only when no caller holds the base
  tb::Table base;
  bool ok = (tb::Hold::heldHere(file) ||
             step.open("untforin", "use " + run.cale + "untforin exclusive", [&] { own = tb::Hold::take(file); })) &&
            step.open("untforin", "use " + run.cale + "untforin exclusive",
                      [&] { base = tb::Table::open(file, {tb::Access::Exclusive}); });
  if (ok) {
    Recalculation r(run, base);
    // The passes group by a map, so the scratch tags are built once, after the merges: none of
    // the merges pays for keeping them.
    ok = step.run("untforin", "delete tag k2, k3", [&] { r.dropTags(); });
    for (int n = 1; ok && n <= 11; ++n)
      ok = step.run("untforin", "do actufi " + std::to_string(n), [&] {
        r.pass(n);
        if (probe) probe(VisitPoint::recalculating, n);
      });
    ok = ok && step.run("untforin", "index on k2, k3", [&] { r.tags(); });
    ok = step.run("untforin", "use in untforin", [&] { base.close(); }) && ok && run.varer == 0;
  }
  t.screen().put(kEndRow, kEndCol, ok ? kEnd : kNotDone);
  sc::MessageBox(t, {}).prompt(kEnter).waitKey();
  return ok;
}

}  // namespace kempa::output
