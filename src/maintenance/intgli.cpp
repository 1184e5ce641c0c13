// Building a multi-holder batch from a model batch: for each holder marked in the list, the model
// is relabelled with the holder's key and, when the destination holds no row of that key, appended
// to it whole. A missing model is refused before anything is made.
#include "batches/crl.h"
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

// Fills a destination batch with one copy of a model batch for each holder the operator marks.
// intgli() settles the two codes, and Build then opens the holder register, the model and the
// destination in that order. holderDialog() repeats the list for as long as the operator wants,
// passing marked holders to generate(). `varer` is the shared sign of failure: it stops the work
// and withholds the closing message.
constexpr const char* kModule = "intgli";
constexpr int kHeadingRow = 2, kCol = 5;

CodeDialog dialog() {
  CodeDialog d;
  d.heading = "Generare Lot tit/ind, plecind de la un lot standard";
  d.prompts = {"Cod LOT standard xxLL ", "Cod LOT destinatie xxLL "};
  d.confirm = "CORECT?(d/n)";
  d.keepOnNo = true;
  return d;
}

class Build {
 public:
  Build(Run& run, std::string model, std::string dest)
      : run_(run), term_(*run.terminal), mdl_(std::move(model)), dst_(std::move(dest)), step_(run) {}

  void go() {
    run_.varer = 0;
    if (opens()) {
      // The body is empty because each call is a full pass. False means either that the operator
      // has finished or that a step failed, and `varer` below tells which.
      while (holderDialog()) {
      }
      if (run_.varer == 0)
        sc::MessageBox(term_, {"S-a generat LOT" + dst_}).prompt("                 Tastati ENTER").waitEnter();
    }
    closeAll(step_, {&model_, &dest_, &nomopc_});
  }

 private:
  // The destination comes last: if the register or the model cannot be opened, no new batch has
  // been created.
  bool opens() {
    if (!openRegisterShared(run_, step_, nomopc_)) return false;
    if (!openBatch(run_, step_, mdl_, model_, "")) return false;
    const std::string name = batchName(dst_);
    return step_.open(name, "use " + name + " exclusive order titind", [&] {
      dest_ = batchExists(run_, dst_) ? tb::Table::open(run_.local(name + ".dbf"), {tb::Access::Exclusive})
                                      : createBatch(run_, dst_, TemplateAt::dataPath);
      // Done for an existing destination as well as a new one, inside the same step, so a failed
      // rebuild counts as a failed open.
      rebuildBatchTags(dest_);
    });
  }

  // One pass of the holder list; true when the operator goes on with other holders.
  bool holderDialog() {
    sc::Surface& s = term_.screen();
    s.clear();
    s.put(1, kCol, "Selectie selectiva cu tasta <INS>");
    s.put(2, kCol, "Selectie totala cu tasta <F2>");
    s.put(3, kCol, "Deplasare cu tasta <TAB>");
    batches::PickTable lord;
    // Built again from the register on each pass, so no marks carry over from the pass before.
    if (!step_.run("lord", "crlord", [&] { lord = batches::crlord(run_.workdir, nomopc_); })) return false;
    std::vector<std::vector<std::string>> keys;
    std::vector<std::string> lines;
    // generate() relies on these positions: 0 to 2 make the unit key and 3 supplies the class
    // shown in its message.
    const std::vector<std::string> fields = {"tipunt", "codsect", "codord", "codclas", "texts"};
    for (lord.rows.goTop(); !lord.rows.eof(); lord.rows.skip()) {
      std::vector<std::string> v;
      for (const std::string& f : fields) v.push_back(lord.rows.str(f));
      lines.push_back(v[0] + " " + v[1] + " " + v[2] + " " + v[3].substr(0, 2) + " " + rtrim(v[4]));
      // `keys` and `lines` grow together, so a marked line's number finds its holder. The move
      // must follow the line above, which still reads `v`.
      keys.push_back(std::move(v));
    }
    s.put(5, kCol, "ORDONATOR");
    // At least 3 rows, at most the screen less 12. On 25 rows, 4 holders give 6 and 40 give 13;
    // the list then ends at row 18, with the buttons at 20 and the question at 23.
    const int listRows = std::max(3, std::min(static_cast<int>(lines.size()) + 2, s.rows() - 12));
    sc::PickList list(term_, sc::Rect{6, kCol, listRows, 64}, "Alegere ordonator", lines);
    list.multi().refuseEmpty({"Atentie! Nu ati selectat nici un ordonator ! Tastati ENTER"}, "");
    sc::ButtonRow buttons(s, 6 + listRows + 1, kCol + 10, {"GENERARE", "IESIRE"});
    buttons.draw();
    for (bool leave = false; !leave;) {
      sc::ListResult l = list.choose();
      // Esc in the list leads to the question about other holders, not straight out of the module.
      if (l.how == sc::Exit::Esc) break;
      for (;;) {
        sc::ButtonResult b = buttons.run();
        if (b.how == sc::Exit::Enter && b.pushed == 0) {
          for (int i : list.markedLines()) generate(keys[static_cast<size_t>(i)]);
          if (run_.varer != 0) return false;
          sc::MessageBox(term_, {"SFARSIT PRELUCRARE ! TASTATI ENTER"}).prompt("").waitEnter();
          // The buttons stay active after a generation. Pressing again adds nothing twice, because
          // generate() refuses a key the destination already holds.
          continue;
        }
        // Tab either way goes back to the list, where the marks can be changed; the second button
        // or another exit leaves.
        if (b.how == sc::Exit::Tab || b.how == sc::Exit::BackTab) break;
        leave = true;
        break;
      }
    }
    for (;;) {
      sc::Answer a = sc::Confirm(s, s.rows() - 2, kCol, "Continuati generarea cu alt ordonator?(d/n)", "dDnN", 'd').ask();
      return a.is('d') || a.is('D');
    }
  }

  // The model itself is relabelled, then copied. With holders A and B marked, it is stamped A and
  // appended, then stamped B and appended; afterwards it carries B, the last key stamped.
  void generate(const std::vector<std::string>& h) {
    const std::string unit = unitKey(h[0], h[1], h[2]);
    step_.run(model_.name(), "replace all tipunt, codsect, codord", [&] { stampUnit(model_, unit, false); });
    // A failed relabelling must stop here, or rows under a wrong key could be appended.
    if (run_.varer != 0) return;
    // Tested before the append, so a holder has the model's rows once at most from this module; a
    // refusal does not stop the other marked holders.
    if (holdsUnit(dest_, unit)) {
      sc::MessageBox(term_, {"TITULARUL " + h[3].substr(0, 2) + "- " + rtrim(unit) + " esista in LOT" + dst_,
                             "Nu s-a efectuat generarea pentru acest ordonator;",
                             "Efectuati operatiunea de STERGERE TITULAR din LOT ", " si reluati operatiunea de generare"})
          .prompt("     Tastati ENTER")
          .waitEnter();
      return;
    }
    step_.run(dest_.name(), "append from " + model_.name(), [&] { appendRows(dest_, model_); });
  }

  Run& run_;
  sc::Terminal& term_;
  std::string mdl_, dst_;
  Step step_;
  tb::Table model_, dest_, nomopc_;
};

}  // namespace

void intgli(Run& run) {
  HandlerScope scope(run, erori, kModule);
  sc::Surface& s = run.terminal->screen();
  for (;;) {
    s.clear();
    s.put(kHeadingRow, kCol, dialog().heading);
    std::optional<std::vector<std::string>> codes = askCodes(run, dialog());
    if (!codes) break;
    const std::string& model = (*codes)[0];
    // One batch cannot be both: it would be relabelled and then appended to itself.
    if (model == (*codes)[1]) {
      sc::MessageBox(*run.terminal, {kSameCodes}).waitEnter();
      continue;
    }
    // Refused while nothing is open, so the operator can type other codes; the destination may be
    // absent, since Build creates it.
    if (!batchExists(run, model)) {
      sc::MessageBox(*run.terminal, {"Lot sursa inexistent: lot" + model}).waitEnter();
      continue;
    }
    Build(run, model, (*codes)[1]).go();
    // One build per call of the module; the loop serves only to ask again after a refusal.
    break;
  }
  s.clear();
}

}  // namespace kempa::maintenance
