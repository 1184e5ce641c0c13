// Every central-base row of the marked holders into a batch: the batch defined as the
// generation defines it (by number and variant code), then passes of the holder list with
// "GENERARE". A holder the batch already holds is passed over whole; each row takes the
// variant's number of values for its form and the base's amounts position for position.
#include <optional>

#include "batches/crl.h"
#include "batches/deflot.h"
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/extraction.h"
#include "maintenance/extraction_rows.h"
#include "maintenance/opens.h"
#include "platform/base/text.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;
namespace bt = kempa::batches;

constexpr const char* kModule = "extindt1";
constexpr const char* kVariant = "Varianta :";
constexpr const char* kHints[] = {"Selectie selectiva cu tasta <INS>", "Selectie totala cu tasta <F2>",
                                  "Iesire cu tasta <TAB>"};
constexpr const char* kListTitle = "Alegere ordonator";
constexpr const char* kListLabel = "ORDONATOR";
constexpr const char* kNoHolder = "Atentie! Nu ati selectat nici un ordonator !Tastati ENTER";
constexpr const char* kHolderThere1 = "Cod ordonator ";
constexpr const char* kHolderThere2 = " exista in lot";
constexpr const char* kNoForm = "Cod formular lipsa in VARIANTE";

constexpr int kCol = 5, kListTop = 6;

class Extraction {
 public:
  explicit Extraction(Run& run) : run_(run), term_(*run.terminal), s_(term_.screen()), step_(run) {}

  void run() {
    defined_ = startPath(run_, step_, t_, false, kVariant);
    if (defined_) {
      values_.emplace(t_.variante, defined_->code.variant);
      while (pass() && run_.varer == 0) {
      }
    }
    finish();
  }

 private:
  void finish() {
    closePathTables(step_, t_);
    tb::Table& batch = t_.batch;
    if (defined_ && run_.varer == 0 && generated_) {
      if (batch.isOpen()) step_.run(batch.name(), "use in " + batch.name(), [&] { batch.close(); });
      sc::MessageBox(term_, {"LOT" + defined_->code.code() + kGenerated}).waitKey();
    } else if (defined_ && defined_->created && !generated_) {
      bt::sterglot(run_, step_, defined_->code, batch);
    } else if (batch.isOpen()) {
      step_.run(batch.name(), "use in " + batch.name(), [&] { batch.close(); });
    }
    step_.run("", "delete lord", [&] { bt::deletePickTables(run_.workdir); });
  }

  // One pass of the holder list; whether another follows.
  bool pass() {
    s_.clear();
    for (int i = 0; i < 3; ++i) s_.put(1 + i, kCol, kHints[i]);
    bt::PickTable lord;
    if (!step_.run("lord", "crlord", [&] { lord = bt::crlord(run_.workdir, t_.nomopc); })) return false;
    std::vector<std::string> units, lines;
    for (lord.rows.goTop(); !lord.rows.eof(); lord.rows.skip()) {
      const std::string t = lord.rows.str("tipunt"), sect = lord.rows.str("codsect"), ord = lord.rows.str("codord");
      units.push_back(t + sect + ord);
      lines.push_back(t + " " + sect + " " + ord + " " + lord.rows.str("codclas").substr(0, 2) + " " +
                      rtrim(lord.rows.str("texts")));
    }
    lord.rows.close();
    s_.put(kListTop - 1, kCol, kListLabel);
    const int listRows = std::max(3, std::min(static_cast<int>(lines.size()) + 2, s_.rows() - 14));
    sc::PickList list(term_, sc::Rect{kListTop, kCol, listRows, 64}, kListTitle, lines);
    list.multi().refuseEmpty({kNoHolder}, "");
    sc::ButtonRow buttons(s_, kListTop + listRows + 1, kCol + 10, {kGenerateButton, kExitButton});
    buttons.draw();
    for (bool leave = false; !leave;) {
      const sc::ListResult l = list.choose();
      if (l.how == sc::Exit::Esc || l.how == sc::Exit::EscChanged) break;
      for (;;) {
        const sc::ButtonResult b = buttons.run();
        if (b.how == sc::Exit::Enter && b.pushed == 0) {
          generated_ = true;
          for (int i : list.markedLines()) extract(units[static_cast<size_t>(i)]);
          if (run_.varer != 0) return false;
          sc::MessageBox(term_, {kPassDone}).prompt("").waitKey();
          continue;
        }
        if (b.how == sc::Exit::Tab || b.how == sc::Exit::BackTab) break;
        leave = true;
        break;
      }
    }
    return continueWithAnother(run_, kCol);
  }

  // gelot / scriel for one unit: passed over without rows in the base, or whole with a notice
  // when the batch holds it already.
  void extract(const std::string& unit) {
    tb::Table &base = t_.base, &batch = t_.batch;
    bool there = false, inBase = false;
    if (!step_.run("untforin", "seek " + rtrim(unit), [&] {
          inBase = base.seek(unit);
          there = batch.seek(unit);
        }))
      return;
    if (!inBase) return;
    if (there) {
      sc::MessageBox(term_, {kHolderThere1 + unit.substr(0, 2) + trim(unit.substr(2)) + kHolderThere2}).waitKey();
      return;
    }
    step_.run(batch.name(), "insert into " + batch.name(), [&] {
      for (base.seek(unit); !base.eof() && base.keyStartsWith(unit); base.skip(1)) {
        const std::optional<int> nrval = values_->of(base.str("codform"));
        if (nrval)
          appendBaseRow(batch, base, *nrval);
        else
          sc::MessageBox(term_, {kNoForm}).waitKey();
      }
      batch.flush();
    });
  }

  Run& run_;
  sc::Terminal& term_;
  sc::Surface& s_;
  Step step_;
  PathTables t_;
  std::optional<bt::DefinedBatch> defined_;
  std::optional<Values> values_;  // the batch variant's number of values by form
  bool generated_ = false;        // GENERARE pressed in this run
};

}  // namespace

void extindt1(Run& run) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Extraction(run).run();
  run.terminal->screen().clear();
}

}  // namespace kempa::maintenance
