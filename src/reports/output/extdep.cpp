// The overspending extraction: the period chosen and confirmed, then one pass over the central
// base in stored order, read shared and without locks, that writes into a fresh `l21` every
// budget-holder row of an expenditure indicator whose column 3 exceeds column 2 (quarter) or
// column 1 (year), with the holder's class from the register.
#include <string>
#include <unordered_map>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/decimal.h"
#include "platform/files/files.h"
#include "platform/screen/confirm.h"
#include "platform/screen/radio.h"
#include "platform/screen/terminal.h"
#include "platform/table/table.h"
#include "reports/output/overspending.h"

namespace kempa::output {

namespace {

namespace tb = kempa::table;
namespace sk = kempa::screen;

constexpr const char* kModule = "extdep";
constexpr const char* kTitle = "Extragere depasiri";
constexpr const char* kQuarter = "-Trimestru  t:";
constexpr const char* kYear = "-An         a:";
constexpr const char* kCorrect = "CORECT d,n ";
constexpr const char* kTop1 = "Se asigura extragerea numai pentru indicatorii de cheltuieli";
constexpr const char* kTop2 = "privind BUGETUL de stat si BUGETELE LOCALE la nivel de titulari";

constexpr int kTitleRow = 2, kChoiceRow = 6, kChoiceCol = 10;

// Quarter (true) or year, asked until confirmed: "n" asks again; "d", and Esc, go on.
bool askQuarter(sk::Surface& s) {
  int chosen = 0;
  for (;;) {
    s.clear();
    s.put(kTitleRow, (s.cols() - static_cast<int>(std::string(kTitle).size())) / 2, kTitle);
    s.put(kChoiceRow, kChoiceCol, kQuarter);
    s.put(kChoiceRow + 1, kChoiceCol, kYear);
    sk::RadioGroup g(s, kChoiceRow, kChoiceCol + static_cast<int>(std::string(kQuarter).size()) + 1, {"", ""});
    chosen = g.select(chosen).run().selected;
    const sk::Answer a = sk::Confirm(s, kChoiceRow + 3, kChoiceCol, kCorrect, "dn").ask();
    if (!a.is('n')) return chosen == 0;
  }
}

// Whether a row's indicator code counts: the expenditure chapters "5001" to "9902", and in the
// quarter the alineats (types "07" and "14") only of the titles reported quarterly.
bool counts(const std::string& tipind, const std::string& codind, bool quarter) {
  const std::string chapter = codind.substr(0, 4);
  if (chapter < "5001" || chapter > "9902") return false;
  if (!quarter || (tipind != "07" && tipind != "14")) return true;
  const std::string title = codind.substr(4, 2);
  return title == "14" || title == "35" || title == "39" || title == "40";
}

class Extraction {
 public:
  Extraction(tb::Table& base, tb::Table& nomopc, tb::Table& l21)
      : base_(base), opc_(nomopc), l21_(l21), tipunt_(base.field("tipunt")), sect_(base.field("codsect")),
        ord_(base.field("codord")), tipind_(base.field("tipind")), codind_(base.field("codind")),
        v1_(base.field("val01")), v2_(base.field("val02")), v3_(base.field("val03")), oClas_(nomopc.field("codclas")),
        lTipunt_(l21.field("tipunt")), lSect_(l21.field("codsect")), lOrd_(l21.field("codord")),
        lClas_(l21.field("codclas")), lTipind_(l21.field("tipind")), lCodind_(l21.field("codind")),
        lDif_(l21.field("dif")) {}

  long run(bool quarter) {
    opc_.setOrder("cheie1");
    base_.setOrder("");
    long n = 0;
    for (base_.goTop(); !base_.eof(); base_.skip(1)) {
      const std::string tipunt = base_.str(tipunt_);
      if (tipunt == "1") continue;
      const std::string tipind = base_.str(tipind_), codind = base_.str(codind_);
      if (!counts(tipind, codind, quarter)) continue;
      const Decimal dif = base_.num(v3_) - base_.num(quarter ? v2_ : v1_);
      if (!(dif > zero_)) continue;
      const std::string sect = base_.str(sect_), ord = base_.str(ord_);
      l21_.appendBlank();
      l21_.setStr(lTipunt_, tipunt);
      l21_.setStr(lSect_, sect);
      l21_.setStr(lOrd_, ord);
      l21_.setStr(lClas_, classOf(sect + ord));
      l21_.setStr(lTipind_, tipind);
      l21_.setStr(lCodind_, codind);
      l21_.setNum(lDif_, dif);
      ++n;
    }
    l21_.flush();
    return n;
  }

 private:
  // The class of the register's first line of the whole unit key, or blanks; a holder whose
  // code merely begins another's is not that holder.
  const std::string& classOf(const std::string& unit) {
    auto it = classes_.find(unit);
    if (it != classes_.end()) return it->second;
    std::string clas = opc_.seek(unit, tb::Match::Whole) ? opc_.str(oClas_) : std::string("  ");
    return classes_.emplace(unit, std::move(clas)).first->second;
  }

  tb::Table& base_;
  tb::Table& opc_;
  tb::Table& l21_;
  int tipunt_, sect_, ord_, tipind_, codind_, v1_, v2_, v3_, oClas_;
  int lTipunt_, lSect_, lOrd_, lClas_, lTipind_, lCodind_, lDif_;
  const Decimal zero_;
  std::unordered_map<std::string, std::string> classes_;  // codsect + codord -> codclas
};

// The working table's files, so that no listing can ever read an earlier extraction's rows.
void removeL21(Run& run) {
  for (const char* f : {"l21.dbf", "l21.cdx"}) files::deleteFile(run.local(f));
}

}  // namespace

void extdep(Run& run) {
  sk::Terminal& term = *run.terminal;
  sk::Surface& s = term.screen();
  const bool quarter = askQuarter(s);
  run.varer = 0;
  HandlerScope scope(run, erori, kModule);
  Step step(run);
  tb::Table l21x, l21, base, nomopc;
  // `l21` goes before anything else is opened: a failure below leaves no table to list.
  bool ok = step.open("l21", "delete file l21.dbf", [&] { removeL21(run); });
  ok = ok && step.open("l21x", "use l21x exclusive", [&] {
    l21x = tb::Table::open(run.local("l21x"), {tb::Access::Exclusive});
  });
  ok = ok && step.open("l21", "copy structure to l21; use l21 exclusive", [&] {
    l21 = tb::Table::createFrom(run.local("l21.dbf"), l21x, false);
  });
  ok = ok && step.open("untforin", "use " + run.cale + "untforin shared", [&] {
    base = tb::Table::open(run.shared("untforin"), {tb::Access::Shared, true, true});
  });
  ok = ok && step.open("nomopc", "use " + run.cale + "nomopc order cheie1 shared", [&] {
    nomopc = tb::Table::open(run.shared("nomopc"), {tb::Access::Shared, true, true});
  });
  if (ok) {
    s.clear();
    s.put(0, 0, kTop1);
    s.put(1, 0, kTop2);
    ok = step.run("l21", "scan untforin; insert into l21", [&] { Extraction(base, nomopc, l21).run(quarter); });
  }
  for (tb::Table* t : {&l21x, &l21, &base, &nomopc})
    if (t->isOpen()) ok = step.run(t->name(), "use in " + t->name(), [t] { t->close(); }) && ok;
  if (!ok || run.varer != 0) step.run("", "delete file l21.dbf", [&] { removeL21(run); });
  scope.remove();
  s.clear();
}

}  // namespace kempa::output
