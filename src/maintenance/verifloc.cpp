// The horizontal check of a batch: the rows whose year amount differs from the sum of the four
// quarters, listed with the difference. The batch is only read: the rows go, difference in
// `val10`, into the working table `lverif` of the batch's structure, which the layout runs over.
#include <algorithm>
#include <vector>

#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "maintenance/opens.h"
#include "platform/files/files.h"
#include "platform/report/output.h"
#include "platform/report/print_dialog.h"
#include "platform/screen/message.h"
#include "platform/screen/window.h"
#include "platform/table/table.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kModule = "verifloc";
constexpr const char* kHeading = "**VERIFICARE LOT PE ORIZONTALA ( AN=SUMA TRIMESTRE )**";
constexpr const char* kWork = "lverif";
constexpr const char* kLayout = "cap888";
constexpr const char* kListing = "verifdef.";
constexpr const char* kPdf = "verifdef.pdf";
constexpr const char* kPdfNotice = "Fisierul rezultat este VERIFDEF.PDF";

// One row to list: where it lies in the batch, its holder key and its difference.
struct Differing {
  std::string holder;  // codsect + codord
  long recno;
  Decimal d;
};

// The rows of `batch` with d = val01 - val02 - val03 - val04 - val05 not 0, by holder.
std::vector<Differing> differing(tb::Table& batch) {
  std::vector<Differing> out;
  const int fs = batch.field("codsect"), fo = batch.field("codord");
  int fv[5];
  for (int i = 0; i < 5; ++i) fv[i] = batch.field("val0" + std::to_string(i + 1));
  for (batch.goTop(); !batch.eof(); batch.skip()) {
    Decimal d = batch.num(fv[0]);
    for (int i = 1; i < 5; ++i) d = d - batch.num(fv[i]);
    if (!d.isZero()) out.push_back({batch.str(fs) + batch.str(fo), batch.recno(), d});
  }
  std::stable_sort(out.begin(), out.end(), [](const Differing& a, const Differing& b) { return a.holder < b.holder; });
  return out;
}

}  // namespace

void verifloc(Run& run) {
  HandlerScope scope(run, erori, kModule);
  sc::Terminal& term = *run.terminal;
  term.screen().clear();
  sc::Window frame(term, sc::Rect{1, 2, 3, static_cast<int>(std::string(kHeading).size()) + 4}, {},
                   sc::Window::Frame::Double);
  frame.put(0, 1, kHeading);
  std::optional<std::string> code = pickBatchUntilChosen(run);
  if (!code) return;
  run.varer = 0;
  Step step(run);
  tb::Table batch, nomopc, work;
  const std::string name = batchName(*code);
  step.open(name, "use " + name + " shared", [&] { batch = tb::Table::open(run.local(name + ".dbf"), {tb::Access::Shared, true}); });
  step.open("nomopc", "use " + run.cale + "nomopc shared order cheie1", [&] {
    nomopc = tb::Table::open(run.shared("nomopc.dbf"), {tb::Access::Shared, true});
    nomopc.setOrder("cheie1");
  });
  // The working table is made anew before anything is read into it.
  step.open(kWork, std::string("copy structure to ") + kWork, [&] { work = tb::Table::createFrom(run.local(kWork), batch, false); });
  if (run.varer) return void(closeAll(step, {&work, &nomopc, &batch}));
  bool ok = step.run(kWork, std::string("append from ") + name, [&] {
    const int f10 = work.field("val10");
    for (const Differing& r : differing(batch)) {
      batch.go(r.recno);
      work.appendBlank();
      work.setFrom(batch);
      work.setNum(f10, r.d);
    }
    work.flush();
  });
  report::Document doc;
  ok = ok && step.run(kLayout, std::string("report form ") + kLayout + " to file " + kListing, [&] {
    work.goTop();
    doc = report::runLayout(run.dataDir(), kLayout, work, {}, {{"nomopc", &nomopc}});
    report::deliver(doc, report::Output::toPrinterFile(report::outputFile(run.workdir, kListing)));
  });
  if (ok) {
    if (files::fileExists(run.workdir, kPdf)) sc::MessageBox(term, {kPdfNotice}).prompt(sc::kPressAnyKey).waitKey();
    else step.run(kLayout, std::string("report form ") + kLayout + " to printer prompt",
                  [&] { report::printWithDialog(term, *run.printer, doc, kLayout); });
  }
  closeAll(step, {&work, &nomopc, &batch});
}

}  // namespace kempa::maintenance
