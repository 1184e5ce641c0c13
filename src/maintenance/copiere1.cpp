// Taking one holder out of a multi-holder batch into a destination batch. The destination is
// emptied only by the first copy that finds the holder, so leaving without a copy changes
// nothing, and a holder copied once is not appended again.
#include <set>

#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/batch_moves.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "maintenance/opens.h"
#include "platform/base/text.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kModule = "copiere1";
constexpr const char* kDone = "SFARSIT PRELUCRARE ! TASTATI ENTER";
const HolderList kHolders{"", "ORDONATOR", "Selectie cu <ENTER>, deplasare cu <TAB>"};

// The two prompts fix the order of the codes that copiere1 receives: source first, destination
// second.
CodeDialog dialog() {
  CodeDialog d;
  d.heading = "Copierea din LOTxxLL a unui titular tt ";
  d.prompts = {"Cod LOT sursa      xxLL ", "Cod LOT destinatie yyLL "};
  d.confirm = "CORECT?(d/n)";
  d.missingWait = "    Tastati ENTER ";
  d.afterMissing = AfterMissing::end;
  d.once = true;
  return d;
}

class CopyOut {
 public:
  CopyOut(Run& run, std::string source, std::string dest)
      : run_(run), term_(*run.terminal), src_(std::move(source)), dst_(std::move(dest)), step_(run) {}

  void go() {
    // Refused before anything is opened, because the first copy empties the destination and would
    // empty the source with it.
    if (src_ == dst_) {
      sc::MessageBox(term_, {kSameCodes}).waitEnter();
      return;
    }
    run_.varer = 0;
    if (opens()) dialog();
    // Reached after failed opens too, so the list may include tables that were never opened.
    closeAll(step_, {&source_, &dest_, &nomopc_});
  }

 private:
  bool opens() {
    if (!openRegisterShared(run_, step_, nomopc_)) return false;
    if (!openBatch(run_, step_, src_, source_, "titind")) return false;
    // A missing destination is made at the first copy.
    return !batchExists(run_, dst_) || openBatch(run_, step_, dst_, dest_, "titind");
  }

  // Runs two nested loops: the outer one picks a holder, the inner one serves the buttons for it.
  // Tab or BackTab on the buttons returns to the list, a failed copy ends the dialog, and any
  // other exit leaves through the closing message, shown only if something was copied.
  void dialog() {
    std::vector<Holder> holders;
    if (!step_.run("nomopc", "select nrrd='1' order codclas", [&] { holders = registerHolders(nomopc_); })) return;
    sc::Surface& s = term_.screen();
    sc::ButtonRow buttons(s, s.rows() - 3, 20, {"COPIERE", "IESIRE"});
    for (;;) {
      std::optional<Holder> h = pickHolder(run_, holders, kHolders);
      buttons.draw();
      for (;;) {
        sc::ButtonResult b = buttons.run();
        if (b.how == sc::Exit::Enter && b.pushed == 0) {
          // With no holder picked, the copy button does nothing and the buttons are asked again.
          if (h && !copy(*h)) return;
          continue;
        }
        if (b.how == sc::Exit::Tab || b.how == sc::Exit::BackTab) break;
        if (!copied_.empty())
          sc::MessageBox(term_, {"S-a generat LOT" + dst_}).prompt("                 Tastati ENTER").waitEnter();
        s.clear();
        return;
      }
    }
  }

  // False when a write failed (reported).
  bool copy(const Holder& h) {
    // Tested before the destination is touched, so a holder absent from the source neither creates
    // nor empties it. The result is true because the dialog should go on.
    if (!holdsUnit(source_, h.unit)) {
      sc::MessageBox(term_, {"TITULARUL " + rtrim(h.unit) + " nu exista in LOT" + src_, "  reluati operatiunea de copiere"})
          .prompt("     Tastati ENTER")
          .waitEnter();
      return true;
    }
    // A holder already copied skips the writing but still gets the finishing message.
    if (copied_.count(h.unit) == 0) {
      const std::string name = batchName(dst_);
      // `copied_` is empty only until the first append succeeds, so the second holder is added
      // after the first instead of replacing it. A destination that does not exist yet is created
      // inside the same step, which reports a failure of either action.
      if (copied_.empty() && !step_.run(name, "zap", [&] {
            if (!dest_.isOpen()) {
              dest_ = createBatch(run_, dst_, TemplateAt::workdir);
              rebuildBatchTags(dest_);
            }
            dest_.zap();
          }))
        return false;
      if (!step_.run(name, "append from " + source_.name() + " for unit " + rtrim(h.unit),
                     [&] { appendRows(dest_, source_, h.unit); }))
        return false;
      // Recorded only after the append succeeded, since this entry is what bars both a second
      // append and another emptying.
      copied_.insert(h.unit);
    }
    sc::MessageBox(term_, {kDone}).prompt("").waitEnter();
    return true;
  }

  Run& run_;
  sc::Terminal& term_;
  std::string src_, dst_;
  Step step_;
  tb::Table source_, dest_, nomopc_;
  std::set<std::string> copied_;  // the holders copied in this dialog
};

}  // namespace

void copiere1(Run& run) {
  HandlerScope scope(run, erori, kModule);
  eachBatch(run, dialog(), [&](const std::vector<std::string>& codes) {
    // `go` closes the tables before the temporary object is gone.
    CopyOut(run, codes[0], codes[1]).go();
    return false;
  });
  run.terminal->screen().clear();
}

}  // namespace kempa::maintenance
