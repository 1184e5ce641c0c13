// Pruning a batch: for each confirmed code the batch and the budget-holder register are held
// for this workstation alone, then either every row whose reported amounts are all 0 goes, or
// every row of one chosen holder with the holder's pending rows. The pending table of the
// one-holder mode is opened before anything is deleted, so a refusal changes nothing.
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/batch_repair.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "maintenance/opens.h"
#include "platform/base/text.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kModule = "intsva";
constexpr const char* kIntegral = "-integral   i:";
constexpr const char* kOneHolder = "-un titular t:";
constexpr const char* kModeCorrect = "CORECT d,n ";
constexpr const char* kDeletedBefore = "TIT sters =";
constexpr const char* kDeletedAfter = " ! TASTATI ENTER";
constexpr const char* kDone = "Stergere terminata";
const HolderList kHolders{"Alegere ordonator", "ORDONATOR", "Selectie cu tasta <ENTER>"};

constexpr int kModeRow = 14, kModeCol = 10;

CodeDialog dialog() {
  CodeDialog d;
  d.heading = "STERGERE inregistrari cu SUME 0 din LOTxxLL  sau STERGERE integrala TITULAR ";
  d.prompts = {"COD LOT:"};
  d.confirm = "CORECT d,n ";
  d.missingWait = "    Tastati ENTER ";
  return d;
}

// "i" or "t", chosen on the two buttons (the first preset) and confirmed; "n" asks again.
char askMode(sc::Surface& s) {
  int chosen = 0;
  for (;;) {
    s.put(kModeRow, kModeCol, kIntegral);
    s.put(kModeRow + 1, kModeCol, kOneHolder);
    sc::RadioGroup g(s, kModeRow, kModeCol + static_cast<int>(std::string(kIntegral).size()) + 1, {"", ""});
    chosen = g.select(chosen).run().selected;
    for (;;) {
      sc::Answer a = sc::Confirm(s, kModeRow + 3, kModeCol, kModeCorrect, "dn").ask();
      if (a.is('d')) {
        for (int r = kModeRow; r <= kModeRow + 3; ++r) s.clearRow(r);
        return chosen == 1 ? 't' : 'i';
      }
      if (a.is('n')) break;
    }
  }
}

class Prune {
 public:
  Prune(Run& run, std::string code) : run_(run), code_(std::move(code)), step_(run) {}

  // False when an open or a write failed (reported): the operation ends.
  bool go() {
    run_.varer = 0;
    if (!openBatch(run_, step_, code_, batch_, "") || !openRegister(run_, step_, nomopc_)) return false;
    const bool ok = askMode(run_.terminal->screen()) == 'i' ? integral() : oneHolder();
    return closeAll(step_, {&batch_, &nomopc_, &pending_}) && ok;
  }

 private:
  bool integral() {
    return step_.run(batch_.name(), "delete for all reported values 0 and pack", [&] { pruneZeroRows(batch_); });
  }

  bool oneHolder() {
    if (!openPending(run_, step_, code_, pending_)) return false;
    std::vector<Holder> holders;
    if (!step_.run("nomopc", "select nrrd='1' order codclas", [&] { holders = registerHolders(nomopc_); }))
      return false;
    std::optional<Holder> h = pickHolder(run_, holders, kHolders);
    if (!h) return true;
    long gone = 0;
    if (!step_.run(batch_.name(), "delete for unit " + rtrim(h->unit) + " and pack",
                   [&] { gone = pruneUnit(batch_, h->unit); }))
      return false;
    if (gone > 0) sc::MessageBox(*run_.terminal, {kDeletedBefore + h->codclas + kDeletedAfter}).prompt("").waitKey();
    if (!pending_.isOpen()) return true;
    return step_.run(pending_.name(), "delete for codunit = " + rtrim(h->unit) + " and pack",
                     [&] { prunePendingUnit(pending_, h->unit); });
  }

  Run& run_;
  std::string code_;
  Step step_;
  tb::Table batch_, nomopc_, pending_;
};

}  // namespace

void intsva(Run& run) {
  HandlerScope scope(run, erori, kModule);
  sc::Surface& s = run.terminal->screen();
  if (eachBatch(run, dialog(), [&](const std::vector<std::string>& codes) { return Prune(run, codes[0]).go(); }))
    s.put(s.rows() - 1, 0, kDone);
  s.clear();
}

}  // namespace kempa::maintenance
