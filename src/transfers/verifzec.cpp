// The decimals check: the rows of a batch whose columns 1 to 8 hold an amount that is not a
// whole number, one line each on the screen and in `zecimale.txt`. The file is written whole at
// the end of the walk, so a refused code or a missing batch leaves the last check's file.
#include <string>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/files/files.h"
#include "platform/screen/terminal.h"
#include "platform/table/table.h"
#include "transfers/batch_checks.h"

namespace kempa::transfers {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kModule = "verifzec";
constexpr const char* kPrompt = "Introduceti cod lot:";
constexpr const char* kFile = "zecimale.txt";
constexpr int kCodeRow = 2, kFirstLine = 4, kCol = 10;
constexpr int kTested = 8;

// The row's line: codord, tipind and codind as stored, each followed by a blank.
std::string line(const tb::Table& b, int ord, int type, int code) {
  return b.str(ord) + " " + b.str(type) + " " + b.str(code) + " ";
}

bool hasDecimals(const tb::Table& b, const int (&vals)[kTested]) {
  for (int f : vals) {
    const Decimal v = b.num(f);
    if (v.trunc(0) != v) return true;
  }
  return false;
}

}  // namespace

void verifzec(Run& run) {
  sc::Surface& s = run.terminal->screen();
  s.clear();
  const std::optional<std::string> code = askBatchCode(run, kCodeRow, kPrompt);
  if (!code) return s.clear();
  if (!batchThere(run, *code)) {
    noticeEnter(run, kFirstLine, "lot" + *code + kMissingBatch);
    return s.clear();
  }
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step step(run);
  const std::string name = "lot" + *code;
  tb::Table batch;
  if (!step.open(name, "use " + name + " order titind", [&] {
        batch = tb::Table::open(run.local(name + ".dbf"), {tb::Access::Shared, true});
        batch.setOrder("titind");
      }))
    return s.clear();
  std::string text;
  const bool ok = step.run(name, "scan " + name, [&] {
    const int ord = batch.field("codord"), type = batch.field("tipind"), cod = batch.field("codind");
    int vals[kTested];
    for (int i = 0; i < kTested; ++i) vals[i] = batch.field("val0" + std::to_string(i + 1));
    int row = kFirstLine;
    for (batch.goTop(); !batch.eof(); batch.skip()) {
      if (!hasDecimals(batch, vals)) continue;
      const std::string l = line(batch, ord, type, cod);
      text += l + "\n";
      // The lines go down the screen and start again at the top when it is full.
      if (row >= s.rows() - 1) {
        s.fill(kFirstLine, 0, s.rows() - kFirstLine, s.cols());
        row = kFirstLine;
      }
      s.put(row++, kCol, l);
      run.terminal->getKey();
    }
  });
  step.run(name, "use in " + name, [&] { batch.close(); });
  if (ok) step.run(kFile, "set alternate to zecimale.txt", [&] { files::writeText(run.local(kFile), text); });
  s.clear();
}

}  // namespace kempa::transfers
