// The standard batch LOTST from the term index `dfi02`: the quarterly build takes every term but
// the form-row ones, its form by the chapter; the monthly one the terms of the active
// correlations between forms 20 and 21, under the term's own form. One row per form, type and
// code. LOTST is made beside itself and put in place whole, so a refused open or a kill leaves
// the last build's rows.
#include <set>
#include <vector>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "transfers/beside.h"
#include "transfers/earlier.h"
#include "transfers/batch_checks.h"

namespace kempa::transfers {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;
namespace fs = std::filesystem;

constexpr const char* kLotst = "LOTST";
constexpr const char* kTermIndex = "dfi02";
constexpr const char* kWaitDone = "                       tastati enter";
constexpr int kTitleRow = 2, kMessageRow = 6, kCol = 10;

struct Build {
  const char* module;
  const char* title;
  const char* done;
  bool monthly;
};

const Build kQuarter = {"crealotst", "Creare lot standard din fis. DFI02", "S-a creat LOTST din fis. DFI02", false};
const Build kMonth = {"crealotst_luna", "Creare lot standard din fis. DFI02-lunar",
                      "S-a creat LOTST-LUNAR din fis. DFI02", true};

// One row of LOTST.
struct Term {
  std::string form, type, code;
};

bool salesForm(const std::string& f) { return f == "20" || f == "21"; }

// The tags of a LOTST made anew: titind and indtit, and k2 for the quarterly build.
std::vector<tb::TagSpec> newTags(bool monthly) {
  std::vector<tb::TagSpec> t = {{"titind", "tipunt+codsect+codord+codform+tipind+codind", ""},
                                {"indtit", "codform+tipind+codind+tipunt+codsect+codord", ""}};
  if (!monthly)
    t.push_back({"k2", "tipunt+codsect+codord+codform+SUBSTR(codsort,3,2)+SUBSTR(codsort,1,2)+SUBSTR(codsort,5,10)", ""});
  return t;
}

// The terms in the term index's record order, before the duplicates go.
std::vector<Term> readTerms(tb::Table& dfi, tb::Table* corel) {
  std::vector<Term> out;
  const int fd = dfi.field("fd"), ff = dfi.field("ff"), ft = dfi.field("tipind"), fc = dfi.field("codind"),
            fl = dfi.field("log");
  dfi.setOrder("");
  for (dfi.goTop(); !dfi.eof(); dfi.skip()) {
    const std::string type = dfi.str(ft), code = padTo(dfi.str(fc), 14);
    if (!corel) {
      if (type == "25") continue;
      out.push_back({code.substr(0, 2) < "50" ? "20" : "21", type, code});
      continue;
    }
    const std::string d = dfi.str(fd), f = dfi.str(ff);
    if (!salesForm(d) || !salesForm(f)) continue;
    if (!corel->seek("02" + d + dfi.str(fl), tb::Match::Whole) || corel->str("tipbl") != "n") continue;
    // The term's own form: an indicator of form 20 used in a form-21 correlation stays a form-20 row.
    out.push_back({f, type, code});
  }
  return out;
}

// sterg_dubl: a row whose form, type and code equal those of the row before it in `titind`
// order goes; equal keys keep record order, so the first of each key stays.
long sterg_dubl(std::vector<Term>& terms) {
  std::set<std::string> seen;
  std::vector<Term> kept;
  for (Term& t : terms)
    if (seen.insert(t.form + t.type + t.code).second) kept.push_back(std::move(t));
  const long doubled = static_cast<long>(terms.size() - kept.size());
  terms = std::move(kept);
  return doubled;
}

void write(tb::Table& t, const std::vector<Term>& terms, bool monthly) {
  const int tip = t.field("tipunt"), sect = t.field("codsect"), ord = t.field("codord"), form = t.field("codform"),
            type = t.field("tipind"), code = t.field("codind"), nrval = t.field("nrval"), octv = t.field("octv"),
            octbl = t.field("octbl");
  for (const Term& r : terms) {
    t.appendBlank();
    t.setStr(tip, "3");
    t.setStr(sect, "2");
    t.setStr(ord, "");
    t.setStr(form, r.form);
    t.setStr(type, r.type);
    t.setStr(code, r.code);
    t.setNum(nrval, Decimal(monthly || r.form == "20" ? 7 : 9));
    t.setNum(octv, Decimal(1));
    t.setStr(octbl, "n");
  }
}

void build(Run& run, const Build& b, const SwapProbe& probe) {
  sc::Surface& s = run.terminal->screen();
  s.clear();
  s.put(kTitleRow, kCol, b.title);
  HandlerScope scope(run, erori, b.module);
  run.varer = 0;
  Step step(run);
  Beside lotst;
  tb::Table dfi, corel;
  // LOTST keeps its own structure and tags; a missing one is made from lot0000 without its tags.
  step.open(kLotst, "use lotst exclusive", [&] {
    const fs::path file = run.local("lotst.dbf");
    if (files::fileExists(file)) return lotst.begin(file);
    std::vector<tb::Field> fields;
    fields = tb::Table::open(run.local("lot0000.dbf"), {tb::Access::Exclusive}).fields();
    lotst.begin(file, fields, newTags(b.monthly));
  });
  step.open(kTermIndex, "use " + run.cale + "dfi02 exclusive",
            [&] { dfi = tb::Table::open(run.shared("dfi02.dbf"), {tb::Access::Exclusive}); });
  if (b.monthly)
    step.open("corel", "use " + run.cale + "corel order cor", [&] {
      corel = tb::Table::open(run.shared("corel.dbf"), {tb::Access::Shared, true});
      corel.setOrder("cor");
    });
  std::vector<Term> terms;
  long doubled = 0;
  bool ok = !run.varer && step.run(kTermIndex, "append from dfi02", [&] {
    terms = readTerms(dfi, b.monthly ? &corel : nullptr);
    doubled = sterg_dubl(terms);
  });
  if (ok && b.monthly) showAndWait(run, kMessageRow, {kBatchDoubles + count(doubled) + kDoublesTail});
  ok = ok && step.run(kLotst, "append lotst", [&] {
    write(lotst.table(), terms, b.monthly);
    lotst.commit(probe.afterCommit);
  });
  lotst.abandon();
  if (dfi.isOpen()) step.run("", "use in dfi02", [&] { dfi.close(); });
  if (corel.isOpen()) step.run("", "use in corel", [&] { corel.close(); });
  if (ok && !run.varer) {
    if (b.monthly && doubled) showAndWait(run, kMessageRow, {kDoublesDeleted});
    showAndWait(run, kMessageRow, {b.done, kWaitDone});
  }
  s.clear();
}

}  // namespace

void crealotst(Run& run, const SwapProbe& probe) { build(run, kQuarter, probe); }
void crealotst_luna(Run& run, const SwapProbe& probe) { build(run, kMonth, probe); }

}  // namespace kempa::transfers
