// Attaching a source batch to a destination batch under one holder. Every open, and the lock of
// the whole term index, come before the first write: the holder and the shared indicators are
// tested before the source is stamped, and the stamp, the append, the pending rows' deletion and
// the marking all run under the one lock, so that a refusal writes nothing and no attached row
// is left unmarked.
#include "common/erori.h"
#include "common/guard.h"
#include "common/lockuse.h"
#include "correlations/intcor.h"
#include "maintenance/batch_moves.h"
#include "maintenance/batch_repair.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "maintenance/opens.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kModule = "intlva";
const HolderList kHolders{"Alegere ordonator", "ORDONATOR", "Selectie cu tasta <ENTER>"};
// Screen positions hang on these two: `go` puts the destination code at row 12, column 15,
// `askDeleteSource` asks on row 13 and `attach` shows its progress on row 14.
constexpr int kCodeRow = 12, kCol = 5;

CodeDialog dialog() {
  CodeDialog d;
  d.heading = "Introducere in LOTxxLL a unui LOT NOU ";
  // The order of the prompts fixes the order of the codes: `intlva` reads `codes[0]` as the source
  // and `codes[1]` as the destination.
  d.prompts = {"COD LOT SURSA     :", "COD LOT DESTINATIE:"};
  d.confirm = "CORECT?(d/n)";
  d.missingWait = "    Tastati ENTER ";
  d.afterMissing = AfterMissing::end;
  return d;
}

// One attachment of `src_` to `dst_`. `go` runs `opens` and then `attach`, which share the member
// tables, and closes them on both outcomes. A closed `dest_` after `opens` means that the
// destination batch does not exist yet; `attach` and `ensureDest` both rely on that.
class Attach {
 public:
  // `var_` is the destination code without its first two characters, so "8902" gives "02" and
  // `opens` then looks for `dfi02`. It is cut from `dst_`, not from the parameter, which has
  // already been moved from. A code shorter than two characters would make `substr` throw.
  Attach(Run& run, std::string source, std::string dest)
      : run_(run), src_(std::move(source)), dst_(std::move(dest)), var_(dst_.substr(2)), step_(run) {}

  // False when the operation ends (a refusal or a failure, reported).
  bool go() {
    sc::Surface& s = run_.terminal->screen();
    if (src_ == dst_) {
      sc::MessageBox(*run_.terminal, {kSameCodes}).waitEnter();
      // Equal codes are reported but do not end the operation, so this returns true before any
      // table is opened.
      return true;
    }
    s.put(kCodeRow, kCol + 10, dst_);
    // Reset because the result below tests `varer`; a value left by an earlier pair would turn a
    // good attachment into a failure.
    run_.varer = 0;
    const bool ok = opens() && attach();
    // Reached also when `opens` stopped halfway, so the list may hold tables that were never
    // opened. `varer` is read only after this call.
    closeAll(step_, {&source_, &dest_, &pending_, &dfi_, &corel_, &nomopc_});
    return ok && run_.varer == 0;
  }

 private:
  // Stops at the first refusal and leaves what is already open to `closeAll` in `go`. `dfi` and
  // `corel` are opened shared, which is why `attach` needs a lock on `dfi_` for its writes; the
  // pending table and the destination are opened exclusively.
  bool opens() {
    const std::string dfi = "dfi" + var_;
    if (!openBatch(run_, step_, src_, source_, "")) return false;
    if (!step_.open(dfi, "use " + run_.cale + dfi + " shared order find", [&] {
          dfi_ = tb::Table::open(run_.shared(dfi + ".dbf"));
          dfi_.setOrder("find");
        }))
      return false;
    if (!step_.open("corel", "use " + run_.cale + "corel shared order cor", [&] {
          corel_ = tb::Table::open(run_.shared("corel.dbf"));
          corel_.setOrder("cor");
        }))
      return false;
    if (!openRegisterShared(run_, step_, nomopc_)) return false;
    const std::string var = "var" + dst_;
    if (!step_.open(var, "use " + run_.cale + var + " exclusive order unitfz", [&] {
          // The pending table belongs to the destination code, not to the source. It is created
          // here when absent, since `mark` needs it open even for a batch that never had one.
          const std::filesystem::path file = run_.shared(var + ".dbf");
          if (!files::fileExists(file)) {
            makePendingTable(run_, file);
          }
          pending_ = tb::Table::open(file, {tb::Access::Exclusive});
          pending_.reindex();
          pending_.setOrder("unitfz");
        }))
      return false;
    // A missing destination is made under the lock, after the refusals.
    if (!batchExists(run_, dst_)) return true;
    const std::string name = batchName(dst_);
    return step_.open(name, "use " + name + " exclusive order titind", [&] {
      dest_ = tb::Table::open(run_.local(name + ".dbf"), {tb::Access::Exclusive});
      rebuildBatchTags(dest_);
    });
  }

  // Does nothing when `opens` found the batch. Otherwise it creates the batch from the `lot0000`
  // structure and builds its tags, so that the append and `mark` find `dest_` in the same state in
  // both cases.
  bool ensureDest() {
    if (dest_.isOpen()) return true;
    const std::string name = batchName(dst_);
    return step_.open(name, "copy structure from " + run_.cale + "lot0000 to " + name, [&] {
      dest_ = createBatch(run_, dst_, TemplateAt::dataPath);
      rebuildBatchTags(dest_);
    });
  }

  // False for a refusal or a failed step. True after a finished attachment, and also when no
  // holder is picked, in which case nothing has been stamped or appended.
  bool attach() {
    std::vector<Holder> holders;
    if (!step_.run("nomopc", "select nrrd='1' order codclas", [&] { holders = registerHolders(nomopc_); }))
      return false;
    std::optional<Holder> h = pickHolder(run_, holders, kHolders);
    if (!h) return true;
    sc::Terminal& term = *run_.terminal;
    // Only an existing destination can already hold the unit. Refusing here also means that the
    // rows `mark` later finds under this unit are the ones just appended.
    if (dest_.isOpen() && holdsUnit(dest_, h->unit)) {
      sc::MessageBox(term, {"TITULARUL " + rtrim(h->unit) + " exista in LOT" + dst_,
                            "Efectuati operatiunea de STERGERE TITULAR din LOT ",
                            " si reluati operatiunea de atasare"})
          .prompt("     Tastati ENTER")
          .waitEnter();
      return false;
    }
    if (sharesIndicators(source_)) {
      sc::MessageBox(term, {kSharedIndicators}).waitEnter();
      return false;
    }
    // Shown while the destination's rows are marked, and left during the notices after.
    term.screen().put(kCodeRow + 2, kCol, "Introducere in verificare lot destinatie LOT" + dst_);
    const std::string dfi = "dfi" + var_;
    // Carries the outcome of the chain out of the lambda. `underTableLock` answers for the lock
    // and `written` for the steps, so both are tested.
    bool written = false;
    // The number of tries is limited to `times(2)`, so a `dfi` table held elsewhere ends in a
    // return of false instead of an endless wait.
    if (!underTableLock(run_, dfi_, dfi, tb::Retry::times(2), [&] {
          // The order matters and `&&` stops at the first failure. The destination must exist
          // before the append, the source must be stamped first so that the copied rows carry the
          // chosen unit, and the unit's old pending rows must go before `mark` hands the pending
          // table to `intcorLocked`.
          written = ensureDest() && step_.run(source_.name(), "replace all tipunt, codsect, codord, octv",
                              [&] { stampUnit(source_, h->unit, true); }) &&
                    step_.run(dest_.name(), "append from " + source_.name(), [&] {
                      appendRows(dest_, source_);
                      rebuildBatchTags(dest_);
                    }) &&
                    step_.run(pending_.name(), "delete for codunit = " + rtrim(h->unit) + " and pack",
                              [&] { prunePendingUnit(pending_, h->unit); }) &&
                    step_.run(dest_.name(), "intcor", [&] { mark(h->unit); });
        }))
      return false;
    if (!written) return false;
    sc::MessageBox(term, {"S-a atasat LOT" + src_ + " tit. " + h->codclas + " TASTATI ENTER"}).prompt("").waitKey();
    // Asked outside the locked section, so the lock is not held while the user thinks. Neither
    // answer changes the result: the attachment is already done.
    askDeleteSource();
    return true;
  }

  // Must run inside the lock taken on `dfi_` in `attach`, as it calls `intcorLocked` on that same
  // table. It walks the whole destination but passes on only undeleted rows of `unit`, so other
  // holders are not checked again.
  void mark(const std::string& unit) {
    dest_.setOrder("titind");
    for (dest_.goTop(); !dest_.eof(); dest_.skip())
      if (!dest_.deleted() && ofUnit(dest_, unit))
        correlations::intcorLocked(correlations::BatchRow::of(dest_), var_, dfi_, corel_, pending_);
  }

  // Repeats until the answer is 'd' or 'n'; anything else asks again. A failed deletion leaves the
  // loop without the success notice.
  void askDeleteSource() {
    sc::Surface& s = run_.terminal->screen();
    for (;;) {
      sc::Answer a = sc::Confirm(s, kCodeRow + 1, kCol, "Doriti stergerea lotului sursa:LOT" + src_ + " ?(d/n) ", "dn").ask();
      if (a.is('n')) break;
      if (!a.is('d')) continue;
      if (!step_.run(source_.name(), "erase", [&] {
            // The source is still open exclusively from `opens`, so it is closed before its files
            // are deleted.
            source_.close();
            deleteBatch(run_, src_);
          }))
        break;
      sc::MessageBox(*run_.terminal, {"S-a sters lotul sursa:LOT" + src_}).prompt("Tastati ENTER").waitEnter();
      break;
    }
    s.clearRow(kCodeRow + 1);
  }

  Run& run_;
  // The declaration order is also the initialisation order: `var_` reads `dst_` and must stay
  // after it.
  std::string src_, dst_, var_;
  Step step_;
  tb::Table source_, dest_, pending_, dfi_, corel_, nomopc_;
};

}  // namespace

void intlva(Run& run) {
  HandlerScope scope(run, erori, kModule);
  // A new `Attach` for each confirmed pair, so no open table or code passes from one pair to the
  // next.
  eachBatch(run, dialog(), [&](const std::vector<std::string>& codes) { return Attach(run, codes[0], codes[1]).go(); });
  run.terminal->screen().clear();
}

}  // namespace kempa::maintenance
