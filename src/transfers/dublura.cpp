// The duplicate checks: a row whose six key fields equal those of the row before it in key
// order is a duplicate. In a batch the duplicates are purged at once (the batch put in place
// whole); in the central base they are only marked, and every marked row, of this run or an
// earlier one, is paired with the row before it in `dubluri` and shown in a read-only grid.
// The duplicates are found in one pass in record order, not by a walk of the key tag, which
// would read the table's rows in random order.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/screen/grid.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "transfers/earlier.h"
#include "transfers/beside.h"
#include "transfers/batch_checks.h"

namespace kempa::transfers {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kKey = "tipunt+codsect+codord+codform+tipind+codind";
constexpr const char* kBatchHeading = "VERIFICARE INDICATORI DUBLI DIN LOT-ul  BENEFICIARULUI";
constexpr const char* kBaseHeading = "VERIFICARE INDICATORI DUBLI DIN UNTFORIN-ul  BENEFICIARULUI";
constexpr const char* kBaseWait = "Asteptati afisarea ind. dubli-in caz ca exista";
constexpr const char* kBaseCount = "UNTFORIN-ul CONTINE";
constexpr const char* kBaseMarked = "**** IDENTIFICATI INREGISTRARILE DUBLE-provenite din Loturile centralizate";
constexpr const char* kPairs = "dubluri";
constexpr int kTitleRow = 2, kCodeRow = 5, kMessageRow = 8, kCol = 10;

// The six key fields of the current row, as the key tags hold them.
class KeyFields {
 public:
  explicit KeyFields(const tb::Table& t) {
    for (int i = 0; i < 6; ++i) f_[i] = t.field(kKeyNames[i]);
  }
  std::string of(const tb::Table& t) const {
    std::string k;
    for (int f : f_) k += t.str(f);
    return k;
  }

 private:
  static constexpr const char* kKeyNames[6] = {"tipunt", "codsect", "codord", "codform", "tipind", "codind"};
  int f_[6];
};

// `recnos` in the order of their six key fields, equal keys in record order: the order of a key tag.
void inKeyOrder(tb::Table& t, std::vector<long>& recnos) {
  const KeyFields kf(t);
  std::vector<std::pair<std::string, long>> keyed;
  for (long r : recnos) {
    t.go(r);
    keyed.emplace_back(kf.of(t), r);
  }
  std::sort(keyed.begin(), keyed.end());
  for (size_t i = 0; i < keyed.size(); ++i) recnos[i] = keyed[i].second;
}

// The duplicates of `t`: the rows whose six key fields equal those of the row before them in key
// order, that is every row of a key but its first in record order. One pass in record order
// holding a hash and a record number a row (16 bytes); keys are read again only where hashes
// meet. `marked`, when given, receives the rows that already carry the deletion mark.
std::vector<long> duplicates(tb::Table& t, std::vector<long>* marked) {
  struct Seen {
    uint64_t hash;
    long recno;
  };
  const KeyFields kf(t);
  std::vector<Seen> seen;
  seen.reserve(static_cast<size_t>(t.recordCount()));
  t.setOrder("");
  for (t.goTop(); !t.eof(); t.skip()) {
    seen.push_back({keyHash(kf.of(t)), t.recno()});
    if (marked && t.deleted()) marked->push_back(t.recno());
  }
  std::sort(seen.begin(), seen.end(),
            [](const Seen& a, const Seen& b) { return a.hash != b.hash ? a.hash < b.hash : a.recno < b.recno; });
  std::vector<long> out;
  for (size_t i = 0; i < seen.size();) {
    size_t j = i + 1;
    while (j < seen.size() && seen[j].hash == seen[i].hash) ++j;
    if (j - i > 1) {
      std::map<std::string, int> firsts;  // a key and how often it was met, in record order
      for (size_t k = i; k < j; ++k) {
        t.go(seen[k].recno);
        if (firsts[kf.of(t)]++) out.push_back(seen[k].recno);
      }
    }
    i = j;
  }
  return out;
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
    const std::vector<long> dup = duplicates(*batch.old(), nullptr);
    for (long r : dup) batch.drop(r);
    n = static_cast<long>(dup.size());
  });
  if (ok) showAndWait(run, kMessageRow, {kBatchDoubles + count(n) + kDoublesTail});
  ok = ok && n && step.run(name, "pack " + name, [&] {
         batch.purge();
         batch.commit(probe.afterCommit);
       });
  batch.abandon();
  if (ok) showAndWait(run, kMessageRow, {kDoublesDeleted});
}

// scr_dubluri: each marked row of the base, in `k10` order, after the row before it in that
// order. `marked` are the marked rows in `k10` order.
void scr_dubluri(tb::Table& base, tb::Table& pairs, const std::vector<long>& marked) {
  base.setOrder("k10");
  for (long r : marked) {
    base.go(r);
    base.skip(-1);
    if (!base.bof()) {
      pairs.appendBlank();
      pairs.setFrom(base);
    }
    base.go(r);
    pairs.appendBlank();
    pairs.setFrom(base);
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
  std::vector<long> marked;  // this run's marks and the earlier ones, in k10 order
  ok = ok && step.run("untforin", "scan untforin", [&] {
    const std::vector<long> dup = duplicates(base, &marked);
    for (long r : dup) {
      base.go(r);
      base.markDeleted();
    }
    base.flush();
    n = static_cast<long>(dup.size());
    marked.insert(marked.end(), dup.begin(), dup.end());
    std::sort(marked.begin(), marked.end());
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
    inKeyOrder(base, marked);
  });
  if (ok) {
    std::vector<std::string> lines = {kBaseCount + count(n) + kDoublesTail};
    showAndWait(run, kMessageRow, lines);
    if (n) showAndWait(run, kMessageRow, {kBaseMarked});
    ok = step.run(kPairs, "append dubluri", [&] { scr_dubluri(base, pairs, marked); });
  }
  if (ok) step.run(kPairs, "browse dubluri", [&] { afisare(run, pairs); });
  for (tb::Table* t : {&pairs, &base})
    if (t->isOpen()) step.run("", "close all", [&] { t->close(); });
  s.clear();
}

}  // namespace kempa::transfers
