// The general control: the merged rows of the data path's `l4` become the batch "LOT00" +
// variant with an empty pending table "VAR00" + variant, every correlation of every row's
// indicator is marked pending for its unit, and the verification runs over that batch. The
// operator's closing answer opens or closes the ordinary centralisation.
//
// The correlations and the term index are taken for this workstation alone, and `l4` opened
// shared (so no merge or rebuild runs meanwhile), before anything is made: a refusal writes
// nothing.
#include <filesystem>
#include <memory>

#include "centralisation/calculations.h"
#include "centralisation/cul.h"
#include "common/erori.h"
#include "common/guard.h"
#include "common/registry.h"
#include "correlations/intcor.h"
#include "platform/base/text.h"
#include "platform/screen/field.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"

namespace kempa::centralisation {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;
namespace co = kempa::correlations;
namespace fs = std::filesystem;

constexpr const char* kHeading = "Control general al corelarii indicatorilor";
constexpr const char* kEscLine = "Iesire=ESC";
constexpr const char* kVariant = "Varianta de lucru:";
constexpr const char* kUndefined = " nu este definita!";
constexpr const char* kAgain = "Reluati!";
constexpr const char* kNotDone = "Control neefectuat";
constexpr const char* kEnter = "Tastati ENTER ";
constexpr const char* kSecuring = "Asigurare LOT00";
constexpr const char* kActivated = "Activare terminata";
constexpr const char* kNoFix1 = "Nu efectuati corectii pe cifre!";
constexpr const char* kNoFix2 = "Programul nu le ia in considerare!";
constexpr const char* kNoFix3 = "Asigurati numai verificarea!";
constexpr const char* kAsk1 = " Daca nu mai sunt probleme pe indicatori";
constexpr const char* kAsk2 = " raspundeti -DA-  pentru centralizare,";
constexpr const char* kAsk3 = " in caz contrar, raspundeti  -NU-!";
constexpr const char* kAnswer = "Centralizare DA,NU: ";

const tb::TagSpec kTags[] = {
    {"titind", "tipunt+codsect+codord+codform+tipind+codind", ""},
    {"indtit", "codform+tipind+codind+tipunt+codsect+codord", ""},
    {"k1", "tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+SUBSTR(codind,1,2)+tipind+SUBSTR(codind,5,10)", ""},
    {"k2", "tipunt+codsect+codord+codform+codsort", ""},
};

class GeneralControl {
 public:
  GeneralControl(Run& run, const CalcProbe& probe)
      : run_(run), probe_(probe), term_(*run.terminal), s_(term_.screen()) {}

  void run() {
    s_.clear();
    s_.put(1, 10, kHeading);
    s_.put(s_.rows() - 1, 2, kEscLine);
    if (!askVariant()) {
      sc::MessageBox(term_, {kNotDone}).prompt(kEnter).waitKey();
      s_.clear();
      return;
    }
    run_.cales = run_.cale;
    s_.put(5, 2, kSecuring + variant_);
    term_.refresh();
    bool prepared = false;
    {
      HandlerScope scope(run_, erori, "congen");
      run_.varer = 0;
      Step step(run_);
      prepared = take(step) && make(step) && mark(step);
      closeAll(step);
    }
    if (!prepared) {
      run_.cales.clear();
      s_.clear();
      return;
    }
    s_.put(7, 2, kActivated);
    sc::MessageBox(term_, {kNoFix1, kNoFix2, kNoFix3}).prompt(kEnter).waitKey();
    startModule(run_, "fords");
    run_.cales.clear();
    ask();
    s_.clear();
  }

 private:
  bool askVariant() {
    sc::Field f(s_, 3, 2, kVariant, 2);
    f.validate([this](const std::string& code) {
      if (variantKnown(run_, code, "congen")) return sc::Verdict::ok();
      return sc::Verdict::refuse({kVariant + code + kUndefined, kAgain});
    });
    sc::FieldResult r = f.read();
    if (r.how == sc::Exit::Esc) return false;
    variant_ = r.text;
    return true;
  }

  // The correlations and the term index for this workstation alone, `l4` shared.
  bool take(Step& step) {
    return step.open("corel", "use " + run_.cale + "corel exclusive order cor", [&] {
             corel_ = tb::Table::open(run_.shared("corel.dbf"), {tb::Access::Exclusive});
             corel_.setOrder("cor");
           }) &&
           step.open("dfi", "use " + run_.cale + "dfi" + variant_ + " exclusive order find", [&] {
             dfi_ = tb::Table::open(run_.shared("dfi" + variant_ + ".dbf"), {tb::Access::Exclusive});
             dfi_.setOrder("find");
           }) &&
           free(step, "lot00" + variant_) && free(step, "var00" + variant_) &&
           step.open("l4", "use " + run_.cale + "l4", [&] {
             l4_ = tb::Table::open(run_.shared("l4.dbf"), {tb::Access::Shared, true, false, true});
           });
  }

  // An earlier general-control batch or pending table that another workstation still uses
  // (verifying it) is not replaced under it.
  bool free(Step& step, const std::string& name) {
    fs::path file = run_.shared(name + ".dbf");
    if (!fs::exists(file)) return true;
    return step.open(name, "use " + run_.cale + name + " exclusive", [&] {
      tb::Table t = tb::Table::open(file, {tb::Access::Exclusive, false, false, true});
    });
  }

  // "LOT00" + variant copied from `l4` with its four tags, "VAR00" + variant made empty.
  bool make(Step& step) {
    const std::string lot = "lot00" + variant_, var = "var00" + variant_;
    return step.open("lot", "copy file " + run_.cale + "l4 to " + lot, [&] {
             tb::copyTo(l4_, run_.shared(lot + ".dbf"), {});
             l4_.close();
             batch_ = tb::Table::open(run_.shared(lot + ".dbf"), {tb::Access::Exclusive, false, false, true});
             for (const tb::TagSpec& t : kTags) batch_.indexOn(t);
             batch_.setOrder("titind");
           }) &&
           step.open("var", "create " + var + " from varx", [&] {
             tb::Table x = tb::Table::open(run_.shared("varx.dbf"), {tb::Access::Shared, true});
             pending_ = tb::Table::createFrom(run_.shared(var + ".dbf"), x, true);
             pending_.setOrder("unitfz");
           });
  }

  // Every row marked in `titind` order.
  bool mark(Step& step) {
    return step.run("var", "intcor", [&] {
      long done = 0;
      for (batch_.goTop(); !batch_.eof(); batch_.skip()) {
        if (batch_.deleted()) continue;
        co::BatchRow row = co::BatchRow::of(batch_);
        s_.put(6, 2, row.codunit());
        co::intcor(row, variant_, dfi_, corel_, pending_);
        if (probe_) probe_(++done);
      }
    });
  }

  void closeAll(Step& step) {
    for (tb::Table* t : {&l4_, &batch_, &pending_, &dfi_, &corel_})
      if (t->isOpen()) step.run("", "use in " + t->name(), [&] { t->close(); });
  }

  void ask() {
    s_.clear();
    s_.put(9, 20, kAsk1);
    s_.put(10, 20, kAsk2);
    s_.put(11, 20, kAsk3);
    run_.rascen = "  ";
    sc::Field f(s_, 13, 20, kAnswer, 2);
    f.picture(sc::Picture::uppercase()).validate([](const std::string& t) {
      return (t == "DA" || t == "NU") ? sc::Verdict::ok() : sc::Verdict::refuse();
    });
    sc::FieldResult r = f.read();
    if (r.how == sc::Exit::Esc || r.how == sc::Exit::EscChanged) return;
    run_.rascen = r.text;
  }

  Run& run_;
  const CalcProbe& probe_;
  sc::Terminal& term_;
  sc::Surface& s_;
  std::string variant_;  // 2 characters as typed
  tb::Table corel_, dfi_, l4_, batch_, pending_;
};

}  // namespace

void congen(Run& run, const CalcProbe& probe) { GeneralControl(run, probe).run(); }
void congen(Run& run) { congen(run, {}); }

}  // namespace kempa::centralisation
