// Renaming a batch and putting it back into verification. Every table is opened for this
// workstation alone before the first copy, so a refusal changes nothing; the source goes last
// (copy, tags, marks, then the source), so a stop leaves the source whole or the rename done, and
// the same rename run again finishes it. Only the pending rows of the renamed batch's units (and
// of the batch it replaces) are touched: another workstation's batch of the code keeps its own.
#include "batches/batch.h"
#include "common/erori.h"
#include "common/guard.h"
#include "correlations/intcor.h"
#include "maintenance/batch_moves.h"
#include "maintenance/batch_repair.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "maintenance/opens.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/screen/screen.h"
#include "platform/table/bulk.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kModule = "intren";
constexpr int kCodeRow = 12, kCol = 5;

CodeDialog dialog() {
  CodeDialog d;
  d.heading = "Redenumire  LOTxxll  si reitroducere in verificare ";
  d.prompts = {"COD LOT SURSA     :", "COD LOT DESTINATIE:"};
  d.confirm = "CORECT?(d/n)";
  d.missingWait = "    Tastati ENTER ";
  d.missingPrefix = "Lot";
  d.afterMissing = AfterMissing::end;
  d.once = true;
  return d;
}

// Runs `variantKnown`, `opens` and `rename` in that order, each only if the one before succeeded.
// Two tables may stay closed without this being an error: `dest_` when the new code has no batch
// yet, and `pendingSrc_` when the source has no pending table. `rename` tests both before using
// them.
class Rename {
 public:
  Rename(Run& run, std::string source, std::string dest)
      : run_(run), src_(std::move(source)), dst_(std::move(dest)), var_(dst_.substr(2)), step_(run) {}

  void go() {
    // Equal codes must stop here: the last step of `rename` erases the source, which would then be
    // the batch just written.
    if (src_ == dst_) {
      sc::MessageBox(*run_.terminal, {kSameCodes}).waitEnter();
      return;
    }
    run_.varer = 0;
    if (variantKnown() && opens()) {
      run_.terminal->screen().put(kCodeRow, kCol + 10, dst_);
      rename();
    }
    closeAll(step_, {&variante_, &source_, &dest_, &pendingSrc_, &pendingDst_, &dfi_, &corel_});
  }

 private:
  // "Shared" is the directory the path comes from, not the access: the table is opened
  // exclusively.
  bool openShared(tb::Table& t, const std::string& name, const std::string& tag) {
    return step_.open(name, "use " + run_.cale + name + " exclusive order " + tag, [&] {
      t = tb::Table::open(run_.shared(name + ".dbf"), {tb::Access::Exclusive});
      t.setOrder(tag);
    });
  }

  // False both when a step fails and when the variant is not defined. `found` is separate because
  // `step_.run` tells whether the seek could be done, not whether it hit. For destination "8902"
  // the key sought is "02".
  bool variantKnown() {
    if (!openShared(variante_, "variante", "codvar")) return false;
    bool found = false;
    if (!step_.run("variante", "seek " + var_, [&] { found = variante_.seek(var_); })) return false;
    if (!found) {
      sc::MessageBox(*run_.terminal, {var_ + " Varianta de lucru nedefinita!"}).prompt("        Tastati ENTER").waitEnter();
      return false;
    }
    return true;
  }

  // Everything `rename` uses is opened here. A missing destination batch is accepted, while a
  // missing pending table of the destination is created, because the marking needs one.
  bool opens() {
    if (!openShared(dfi_, "dfi" + var_, "find") || !openShared(corel_, "corel", "cor")) return false;
    if (!openBatch(run_, step_, src_, source_, "titind")) return false;
    if (batchExists(run_, dst_) && !openBatch(run_, step_, dst_, dest_, "")) return false;
    if (!openPending(run_, step_, src_, pendingSrc_)) return false;
    const std::string var = "var" + dst_;
    return step_.open(var, "use " + run_.cale + var + " exclusive order unitfz", [&] {
      const std::filesystem::path file = run_.shared(var + ".dbf");
      if (!files::fileExists(file)) {
        makePendingTable(run_, file);
      }
      pendingDst_ = tb::Table::open(file, {tb::Access::Exclusive});
      pendingDst_.setOrder("unitfz");
    });
  }

  void rename() {
    const std::string name = batchName(dst_);
    // Has to come before the copy: the units to drop are read from the old destination, and the
    // copy replaces it.
    if (dest_.isOpen() && !step_.run(pendingDst_.name(), "delete for the units of " + name + " and pack",
                                     [&] { dropBatchUnits(pendingDst_, dest_); }))
      return;
    if (!step_.run(name, "copy file " + batchName(src_) + " to " + name, [&] {
          // Made beside and put in place whole: a stop never leaves half a batch.
          if (dest_.isOpen()) dest_.close();
          const std::vector<tb::TagSpec> tags = batches::batchTags();
          // The source rows go into a replacement table, and the destination gets them at
          // `commit`. The old destination is closed before that and the new one opened after,
          // because the steps below read `dest_`.
          tb::Replacement r = tb::Replacement::begin(run_.local(name + ".dbf"), source_.fields(), tags,
                                                     tb::Replacement::Old::Discard);
          appendRows(r.table(), source_);
          r.commit();
          dest_ = tb::Table::open(run_.local(name + ".dbf"), {tb::Access::Exclusive});
          dest_.setOrder("titind");
        }))
      return;
    // The same call as above, but `dest_` now holds the source's rows. If the old batch had units
    // A and B and the source has B and C, the first pass drops A and B, and this one B and C. C
    // would otherwise keep old pending rows next to the new marks.
    if (!step_.run(pendingDst_.name(), "delete for the units of " + name + " and pack",
                   [&] { dropBatchUnits(pendingDst_, dest_); }))
      return;
    // Each undeleted row is passed on, not those of one unit. `intcorLocked` needs no
    // `underTableLock` around it here, since `opens` holds `dfi_` exclusively.
    if (!step_.run(name, "intcor", [&] {
          dest_.setOrder("titind");
          for (dest_.goTop(); !dest_.eof(); dest_.skip())
            if (!dest_.deleted())
              correlations::intcorLocked(correlations::BatchRow::of(dest_), var_, dfi_, corel_, pendingDst_);
        }))
      return;
    // Must precede the erasing, because `dropBatchUnits` takes the units from `source_`.
    if (pendingSrc_.isOpen() && !step_.run(pendingSrc_.name(), "delete for the units of " + batchName(src_) + " and pack",
                                           [&] { dropBatchUnits(pendingSrc_, source_); }))
      return;
    // Reached only when every earlier step succeeded. The table is closed first so that its files
    // can be deleted.
    step_.run(batchName(src_), "erase", [&] {
      source_.close();
      deleteBatch(run_, src_);
    });
  }

  Run& run_;
  std::string src_, dst_, var_;
  Step step_;
  tb::Table variante_, source_, dest_, pendingSrc_, pendingDst_, dfi_, corel_;
};

}  // namespace

void intren(Run& run) {
  HandlerScope scope(run, erori, kModule);
  eachBatch(run, dialog(), [&](const std::vector<std::string>& codes) {
    Rename(run, codes[0], codes[1]).go();
    // Ends the operation after one pair, in keeping with `once` in the dialog.
    return false;
  });
  sc::MessageBox(*run.terminal, {"Redenumire terminata"}).prompt("               Tastati ENTER").waitEnter();
  run.terminal->screen().clear();
}

}  // namespace kempa::maintenance
