// The duplicate checks: a row whose six key fields equal those of the row before it in key
// order is a duplicate. In a batch the duplicates are purged at once (the batch put in place
// whole); in the central base they are only marked, and every marked row, of this run or an
// earlier one, is paired with the row before it in `dubluri` and shown in a read-only grid.
#include <string>
#include <vector>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/screen/grid.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "transfers/earlier.h"
#include "transfers/beside.h"
#include "transfers/special.h"

namespace kempa::transfers {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kKey = "tipunt+codsect+codord+codform+tipind+codind";
constexpr const char* kBatchHeading = "VERIFICARE INDICATORI DUBLI DIN LOT-ul  BENEFICIARULUI";
constexpr const char* kBaseHeading = "VERIFICARE INDICATORI DUBLI DIN UNTFORIN-ul  BENEFICIARULUI";
constexpr const char* kBaseWait = "Asteptati afisarea ind. dubli-in caz ca exista";
constexpr const char* kBatchCount = "LOT-ul CONTINE";
constexpr const char* kBaseCount = "UNTFORIN-ul CONTINE";
constexpr const char* kCountTail = " INDICATORI DUBLI";
constexpr const char* kBatchDeleted = "**** S-AU STERS INREGISTRARILE DUBLE";
constexpr const char* kBaseMarked = "**** IDENTIFICATI INREGISTRARILE DUBLE-provenite din Loturile centralizate";
constexpr const char* kPairs = "dubluri";
constexpr int kTitleRow = 2, kCodeRow = 5, kMessageRow = 8, kCol = 10;

// Calls `dup` on every row of `t` whose key in its current order equals the row before's.
template <class F>
long eachDuplicate(tb::Table& t, F dup) {
  long n = 0;
  std::string before;
  bool first = true;
  for (t.goTop(); !t.eof(); t.skip()) {
    std::string k = t.key();
    if (!first && k == before) {
      dup();
      ++n;
    }
    before = std::move(k);
    first = false;
  }
  return n;
}

// One batch: the duplicates counted and, when there are any, purged.
void checkBatch(Run& run, const std::string& code, const SwapProbe& probe) {
  HandlerScope scope(run, erori, "dublura");
  run.varer = 0;
  Step step(run);
  const std::string name = "lot" + code;
  Beside batch;
  if (!step.open(name, "use " + name + " exclusive order titind", [&] { batch.begin(run.local(name + ".dbf")); }))
    return;
  long n = 0;
  bool ok = step.run(name, "scan " + name, [&] {
    tb::Table& b = *batch.old();
    b.setOrder("titind");
    n = eachDuplicate(b, [&] { batch.drop(b.recno()); });
  });
  if (ok) showAndWait(run, kMessageRow, {kBatchCount + count(n) + kCountTail});
  ok = ok && n && step.run(name, "pack " + name, [&] {
         batch.purge();
         batch.commit(probe.afterCommit);
       });
  batch.abandon();
  if (ok) showAndWait(run, kMessageRow, {kBatchDeleted});
}

// scr_dubluri: each marked row of the base after the row before it in `k10` order.
void scr_dubluri(tb::Table& base, tb::Table& pairs) {
  long before = 0;
  for (base.goTop(); !base.eof(); base.skip()) {
    const long here = base.recno();
    if (base.deleted()) {
      if (before) {
        base.go(before);
        pairs.appendBlank();
        pairs.setFrom(base);
        base.go(here);
      }
      pairs.appendBlank();
      pairs.setFrom(base);
    }
    before = here;
  }
  pairs.flush();
}

// afisare: the pairs in a read-only grid, the holder type held at the left.
void afisare(Run& run, tb::Table& pairs) {
  sc::Terminal& term = *run.terminal;
  pairs.setOrder("");
  pairs.goTop();
  sc::BrowseGrid grid(term, pairs, sc::Rect{1, 0, term.rows() - 2, term.cols()}, "");
  grid.column("tipunt", "Tipunt", true)
      .column("codsect", "Codsect", true)
      .column("codord", "Ordonator", true)
      .column("tipind", "Tipind", true)
      .column("codind", "Indicator", true)
      .column("codform", "Formular", true);
  for (int i = 1; i <= 15; ++i) {
    const std::string f = (i < 10 ? "val0" : "val") + std::to_string(i);
    grid.column(f, f, true);
  }
  grid.frozen(1).readOnly();
  grid.run();
}

}  // namespace

void dublura(Run& run, const SwapProbe& probe) {
  sc::Surface& s = run.terminal->screen();
  s.clear();
  s.put(kTitleRow, kCol, kBatchHeading);
  for (;;) {
    const std::optional<std::string> code = askBatchCode(run, kCodeRow, kCodePrompt);
    if (!code) break;
    if (!batchThere(run, *code)) noticeEnter(run, kMessageRow, "lot" + *code + kMissingBatch);
    else checkBatch(run, *code, probe);
  }
  s.clear();
}

void dublura_ufi(Run& run) {
  sc::Surface& s = run.terminal->screen();
  s.clear();
  s.put(kTitleRow, kCol, kBaseHeading);
  s.put(kTitleRow + 1, kCol, kBaseWait);
  run.terminal->refresh();
  HandlerScope scope(run, erori, "dublura_ufi");
  run.varer = 0;
  Step step(run);
  tb::Table base, pairs;
  // The base is held for this workstation alone from the tag build to the end.
  step.open("untforin", "use " + run.cale + "untforin exclusive", [&] {
    base = tb::Table::open(run.shared("untforin.dbf"), {tb::Access::Exclusive});
  });
  bool ok = !run.varer &&
            step.run("untforin", "index on " + std::string(kKey) + " tag k10", [&] { base.indexOn({"k10", kKey, ""}); }) &&
            step.open(kPairs, "copy structure to dubluri with cdx",
                      [&] { pairs = tb::Table::createFrom(run.local("dubluri.dbf"), base, true); });
  long n = 0;
  ok = ok && step.run("untforin", "scan untforin", [&] {
    base.setOrder("k10");
    n = eachDuplicate(base, [&] { base.markDeleted(); });
    base.flush();
  });
  if (ok) {
    std::vector<std::string> lines = {kBaseCount + count(n) + kCountTail};
    showAndWait(run, kMessageRow, lines);
    if (n) showAndWait(run, kMessageRow, {kBaseMarked});
    ok = step.run(kPairs, "append dubluri", [&] { scr_dubluri(base, pairs); });
  }
  if (ok) step.run(kPairs, "browse dubluri", [&] { afisare(run, pairs); });
  for (tb::Table* t : {&pairs, &base})
    if (t->isOpen()) step.run("", "close all", [&] { t->close(); });
  s.clear();
}

}  // namespace kempa::transfers
