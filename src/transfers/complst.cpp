// The comparison of a work batch with the standard batch: the rows of forms 20 and 21 of the
// listed types whose form, type and code LOTST lacks are surplus; they go into `ll20` with the
// holder's class and leave the batch for good. The batch is purged beside itself and put in
// place whole; the register, LOTST, the batch and `ll20` are all held before the first write.
#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/report/output.h"
#include "platform/report/print_dialog.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "transfers/beside.h"
#include "transfers/earlier.h"
#include "transfers/batch_checks.h"

namespace kempa::transfers {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kModule = "complst";
constexpr const char* kHeading = "COMPARARE LOTxx02(ff 20,21)cu LOT STANDARD(lotst-creat din DFI02)";
constexpr const char* kSurplus = "ind in plus";
constexpr const char* kDeleted = "s-au sters indicatorii in plus";
constexpr const char* kWait = "tastati ENTER";
constexpr const char* kEmptyStandard = "LOTST nu contine indicatori";
constexpr const char* kList = "ll20";
constexpr const char* kSorted = "LL2_s";
constexpr const char* kLayout = "lisparaz";
constexpr const char* kPdf = "Se poate lista fisierul LISPARAZ.PDF";
constexpr const char* kNoClass = "**";
constexpr int kTitleRow = 2, kCodeRow = 5, kMessageRow = 8, kCol = 10;

const std::set<std::string> kTypes = {"01", "02", "03", "09", "10", "13", "14", "30", "50"};

// The opened tables of one comparison.
struct Tables {
  tb::Table nomopc, lotst, list;
  Beside batch;
};

// A surplus row: its `indtit` key (form, type, code, unit) and its record in the batch.
struct Surplus {
  std::string key;
  long recno;
};
constexpr size_t kFormAt = 0, kTypeAt = 2, kCodeAt = 4, kUnitAt = 18, kSectAt = 19, kOrdAt = 20;

// scri1_ll20: the surplus row with its holder's class, "**" when the register lacks it.
void scri1_ll20(tb::Table& list, const std::string& key, tb::Table& nomopc) {
  const std::string sect = key.substr(kSectAt, 1), ord = key.substr(kOrdAt, 10);
  const std::string codclas = nomopc.seek(sect + ord, tb::Match::Whole) ? nomopc.str("codclas") : kNoClass;
  list.appendBlank();
  list.setStr("tipunt", key.substr(kUnitAt, 1));
  list.setStr("codsect", sect);
  list.setStr("codord", ord);
  list.setStr("codform", key.substr(kFormAt, 2));
  list.setStr("tipind", key.substr(kTypeAt, 2));
  list.setStr("codind", key.substr(kCodeAt, 14));
  list.setStr("codclas", codclas);
}

// The form, type and code of every row of LOTST: what a seek of a batch row's in its `indtit`
// tag finds.
std::unordered_set<std::string> standardKeys(tb::Table& lotst) {
  std::unordered_set<std::string> out;
  const int ff = lotst.field("codform"), ft = lotst.field("tipind"), fc = lotst.field("codind");
  lotst.setOrder("");
  for (lotst.goTop(); !lotst.eof(); lotst.skip()) out.insert(lotst.str(ff) + lotst.str(ft) + lotst.str(fc));
  return out;
}

// The surplus rows of the batch, dropped from its new set and written to `ll20` in the order of
// a walk by `indtit` (equal keys in record order); the batch itself is read once in record order.
long findSurplus(Tables& t) {
  const std::unordered_set<std::string> standard = standardKeys(t.lotst);
  tb::Table& b = *t.batch.old();
  b.setOrder("");
  const int ff = b.field("codform"), ft = b.field("tipind"), fc = b.field("codind"), fu = b.field("tipunt"),
            fs = b.field("codsect"), fo = b.field("codord");
  std::vector<Surplus> surplus;
  for (b.goTop(); !b.eof(); b.skip()) {
    const std::string form = b.str(ff), type = b.str(ft);
    if ((form != "20" && form != "21") || !kTypes.count(type)) continue;
    std::string key = form + type + b.str(fc);
    if (standard.count(key)) continue;
    key += b.str(fu) + b.str(fs) + b.str(fo);
    t.batch.drop(b.recno());
    surplus.push_back({std::move(key), b.recno()});
  }
  std::stable_sort(surplus.begin(), surplus.end(), [](const Surplus& x, const Surplus& y) { return x.key < y.key; });
  for (const Surplus& r : surplus) scri1_ll20(t.list, r.key, t.nomopc);
  t.list.flush();
  return static_cast<long>(surplus.size());
}

// lisi: ll20 by sector and class into LL2_s, printed through the print dialog.
void lisi(Run& run, Step& step, tb::Table& list) {
  tb::Table sorted;
  report::Document doc;
  const std::vector<tb::SortKey> keys = {{"codsect"}, {"codclas"}};
  bool ok = step.run(kSorted, "sort to ll2_s on codsect,codclas", [&] {
    tb::sortTo(list, run.local("ll2_s.dbf"), keys);
    sorted = tb::Table::open(run.local("ll2_s.dbf"), {tb::Access::Exclusive});
  });
  ok = ok && step.run(kLayout, "report form lisparaz", [&] { doc = report::runLayout(run.workdir, kLayout, sorted); });
  bool printed = false;
  ok = ok && step.run(kLayout, "report form lisparaz to printer prompt noconsole",
                      [&] { printed = report::printWithDialog(*run.terminal, *run.printer, doc, kLayout); });
  if (sorted.isOpen()) step.run("", "use in ll2_s", [&] { sorted.close(); });
  if (ok && printed) sc::notify(*run.terminal, {kPdf}, std::chrono::seconds(6));
}

void compare(Run& run, const std::string& code, const SwapProbe& probe) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step step(run);
  Tables t;
  const std::string name = "lot" + code;
  step.open("nomopc", "use " + run.cale + "nomopc exclusive order cheie1", [&] {
    t.nomopc = tb::Table::open(run.shared("nomopc.dbf"), {tb::Access::Exclusive});
    t.nomopc.setOrder("cheie1");
  });
  step.open("LOTST", "use lotst exclusive order indtit",
            [&] { t.lotst = tb::Table::open(run.local("lotst.dbf"), {tb::Access::Exclusive}); });
  step.open(name, "use " + name + " exclusive order indtit", [&] { t.batch.begin(run.local(name + ".dbf")); });
  step.open(kList, "use ll20 exclusive", [&] { t.list = tb::Table::open(run.local("ll20.dbf"), {tb::Access::Exclusive}); });
  const auto closeAll = [&] {
    t.batch.abandon();
    for (tb::Table* x : {&t.list, &t.lotst, &t.nomopc})
      if (x->isOpen()) step.run("", "close all", [&] { x->close(); });
  };
  if (run.varer) return closeAll();
  // An empty standard batch would make every row surplus: nothing is deleted.
  if (t.lotst.count() == 0) {
    closeAll();
    return sc::tell(*run.terminal, {kEmptyStandard});
  }
  long surplus = 0;
  const bool ok = step.run(kList, "zap ll20", [&] { t.list.zap(); }) &&
                  step.run(name, "scan " + name, [&] { surplus = findSurplus(t); }) &&
                  step.run(name, "pack " + name, [&] {
                    t.batch.purge();
                    t.batch.commit(probe.afterCommit);
                  });
  if (!ok) return closeAll();
  showAndWait(run, kMessageRow, {kSurplus + count(surplus), kDeleted, kWait});
  lisi(run, step, t.list);
  closeAll();
}

}  // namespace

void complst(Run& run, const SwapProbe& probe) {
  sc::Surface& s = run.terminal->screen();
  s.clear();
  s.put(kTitleRow, kCol, kHeading);
  const std::optional<std::string> code = askBatchCode(run, kCodeRow, kCodePrompt);
  if (code && !batchThere(run, *code)) noticeEnter(run, kMessageRow, "lot" + *code + kMissingBatch);
  else if (code) compare(run, *code, probe);
  s.clear();
}

}  // namespace kempa::transfers
