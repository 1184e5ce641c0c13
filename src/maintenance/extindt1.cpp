// Every central-base row of the marked holders into a batch: the batch defined as the
// generation defines it (by number and variant code), then passes of the holder list with
// "GENERARE". A holder the batch already holds is passed over whole; each row takes the
// variant's number of values for its form and the base's amounts position for position.
#include <map>
#include <optional>

#include "batches/crl.h"
#include "batches/deflot.h"
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/extraction.h"
#include "maintenance/opens.h"
#include "platform/base/text.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;
namespace bt = kempa::batches;

constexpr const char* kModule = "extindt1";
constexpr const char* kTitle = "EXTRAGERE TITULARI,INDICATORI DIN BAZA CENTRALA ";
constexpr const char* kHeading = "Informatii definire LOT de GENERAT";
constexpr const char* kVariant = "Varianta :";
constexpr const char* kHints[] = {"Selectie selectiva cu tasta <INS>", "Selectie totala cu tasta <F2>",
                                  "Iesire cu tasta <TAB>"};
constexpr const char* kListTitle = "Alegere ordonator";
constexpr const char* kListLabel = "ORDONATOR";
constexpr const char* kNoHolder = "Atentie! Nu ati selectat nici un ordonator !Tastati ENTER";
constexpr const char* kGenerate = "GENERARE";
constexpr const char* kExit = "IESIRE";
constexpr const char* kDone = "SFARSIT PRELUCRARE ! TASTATI ENTER";
constexpr const char* kHolderThere1 = "Cod ordonator ";
constexpr const char* kHolderThere2 = " exista in lot";
constexpr const char* kNoForm = "Cod formular lipsa in VARIANTE";
constexpr const char* kContinue = "Continuati generarea cu alt ordonator?(d/n)";
constexpr const char* kGenerated = " a fost generat ";

constexpr int kCol = 5, kListTop = 6;

std::string printable() {
  std::string s;
  for (int c = 0x20; c < 0x7F; ++c) s += static_cast<char>(c);
  return s;
}

class Extraction {
 public:
  explicit Extraction(Run& run) : run_(run), term_(*run.terminal), s_(term_.screen()), step_(run) {}

  void run() {
    if (opens()) {
      std::vector<bt::VariantForm> vf;
      if (step_.run("lvar", "crlvar", [&] { vf = bt::crlvar(run_.workdir, variante_); })) {
        defined_ = bt::deflot(run_, step_, {kTitle, kHeading, kVariant, true}, vf, batch_);
        if (defined_ && takeBatch()) {
          while (pass() && run_.varer == 0) {
          }
        }
      }
    }
    finish();
  }

 private:
  // The tables of the path, before anything is written; `variante` for this workstation alone.
  bool opens() {
    auto open = [&](tb::Table& t, const char* name, const char* tag, tb::Access a) {
      return step_.open(name, std::string("use ") + run_.cale + name + " order " + tag +
                                  (a == tb::Access::Exclusive ? " exclusive" : " shared"),
                        [&] {
                          t = tb::Table::open(run_.shared(name), {a, a == tb::Access::Shared});
                          t.setOrder(tag);
                        });
    };
    bool ok = open(variante_, "variante", "kvar", tb::Access::Exclusive);
    ok = ok && open(nomopc_, "nomopc", "codclas", tb::Access::Shared);
    ok = ok && open(base_, "untforin", "titind", tb::Access::Shared);
    return ok && run_.varer == 0;
  }

  // The batch taken for this workstation alone for the rest of the path, so that each row
  // appended reaches the file whole.
  bool takeBatch() {
    const std::string name = batch_.name();
    return step_.open(name, "use " + name + " order titind exclusive", [&] {
      batch_.close();
      batch_ = tb::Table::open(run_.local(name), {tb::Access::Exclusive});
      batch_.setOrder("titind");
    });
  }

  void finish() {
    for (tb::Table* t : {&variante_, &nomopc_, &base_})
      if (t->isOpen()) step_.run(t->name(), "use in " + t->name(), [t] { t->close(); });
    if (defined_ && run_.varer == 0 && generated_) {
      if (batch_.isOpen()) step_.run(batch_.name(), "use in " + batch_.name(), [&] { batch_.close(); });
      sc::MessageBox(term_, {"LOT" + defined_->code.code() + kGenerated}).waitKey();
    } else if (defined_ && defined_->created && !generated_) {
      bt::sterglot(run_, step_, defined_->code, batch_);
    } else if (batch_.isOpen()) {
      step_.run(batch_.name(), "use in " + batch_.name(), [&] { batch_.close(); });
    }
    step_.run("", "delete lord", [&] { bt::deletePickTables(run_.workdir); });
  }

  // One pass of the holder list; whether another follows.
  bool pass() {
    s_.clear();
    for (int i = 0; i < 3; ++i) s_.put(1 + i, kCol, kHints[i]);
    bt::PickTable lord;
    if (!step_.run("lord", "crlord", [&] { lord = bt::crlord(run_.workdir, nomopc_); })) return false;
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
    sc::ButtonRow buttons(s_, kListTop + listRows + 1, kCol + 10, {kGenerate, kExit});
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
          sc::MessageBox(term_, {kDone}).prompt("").waitKey();
          continue;
        }
        if (b.how == sc::Exit::Tab || b.how == sc::Exit::BackTab) break;
        leave = true;
        break;
      }
    }
    const sc::Answer a = sc::Confirm(s_, s_.rows() - 2, kCol, kContinue, printable(), 'd').ask();
    return a.ch == 'd';
  }

  // gelot / scriel for one unit: passed over without rows in the base, or whole with a notice
  // when the batch holds it already.
  void extract(const std::string& unit) {
    bool there = false, inBase = false;
    if (!step_.run("untforin", "seek " + rtrim(unit), [&] {
          inBase = base_.seek(unit);
          there = batch_.seek(unit);
        }))
      return;
    if (!inBase) return;
    if (there) {
      sc::MessageBox(term_, {kHolderThere1 + unit.substr(0, 2) + trim(unit.substr(2)) + kHolderThere2}).waitKey();
      return;
    }
    step_.run(batch_.name(), "insert into " + batch_.name(), [&] {
      for (base_.seek(unit); !base_.eof() && base_.keyStartsWith(unit); base_.skip(1)) {
        const std::optional<int> nrval = valuesOf(base_.str("codform"));
        if (!nrval) {
          sc::MessageBox(term_, {kNoForm}).waitKey();
          continue;
        }
        batch_.appendBlank();
        for (const char* f : {"tipunt", "codsect", "codord", "codform", "tipind", "codind"})
          batch_.setStr(f, base_.str(f));
        batch_.setNum("nrval", Decimal(*nrval));
        batch_.setNum("octv", Decimal());
        for (int k = 1; k <= bt::kValues; ++k) batch_.setNum(bt::valField(k), base_.num(bt::valField(k)));
      }
      batch_.flush();
    });
  }

  // `nrval` of the first `variante` row of the batch's variant and `form`.
  std::optional<int> valuesOf(const std::string& form) {
    auto it = nrval_.find(form);
    if (it != nrval_.end()) return it->second;
    std::optional<int> n;
    if (variante_.seek(defined_->code.variant + form)) n = static_cast<int>(variante_.num("nrval").toLong());
    return nrval_.emplace(form, n).first->second;
  }

  Run& run_;
  sc::Terminal& term_;
  sc::Surface& s_;
  Step step_;
  tb::Table variante_, nomopc_, base_, batch_;
  std::optional<bt::DefinedBatch> defined_;
  bool generated_ = false;                       // GENERARE pressed in this run
  std::map<std::string, std::optional<int>> nrval_;  // form -> the variant's number of values
};

}  // namespace

void extindt1(Run& run) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Extraction(run).run();
  run.terminal->screen().clear();
}

}  // namespace kempa::maintenance
