// The print of a batch's forms: the batch is copied into `lulvo`, which is trimmed of the rows
// and columns the forms do not print, then run through `capulvo1` and, on request, `capulvo`,
// each to the printer after the print dialog. The batch itself is only read.
#include "batches/batch.h"
#include "batches/batches.h"
#include "batches/lulvo.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/report/output.h"
#include "platform/report/print_dialog.h"
#include "platform/screen/screen.h"
#include "platform/table/bulk.h"

namespace kempa::batches {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kCode = "COD LOT SURSA     :";
constexpr const char* kCorrect = "CORECT?(d/n)";
constexpr const char* kBadCode = "Cod lot eronat: ";
constexpr const char* kFourDigits = "Codul lotului are 4 cifre: numarul si varianta";
constexpr const char* kMissing = " nu exista";
constexpr const char* kPressEnter = "    Tastati ENTER ";
constexpr const char* kHeading = "Editare date din Lot";
constexpr const char* kYearEnd = "Doriti listarea form.56 si celor de sf.an?(d/n)";
constexpr const char* kCannotOpen = " nu poate fi deschis";
constexpr const char* kCannotPrint = "Macheta nu poate fi listata: ";
constexpr const char* kCurrentLayout = "capulvo1";
constexpr const char* kYearEndLayout = "capulvo";

constexpr int kCodeRow = 5, kCorrectRow = 7, kHeadingRow = 9, kCol = 10;

// The code typed at "COD LOT SURSA     :" and confirmed; empty after Esc.
std::string askCode(sc::Surface& s) {
  std::string code;
  for (;;) {
    s.clear();
    sc::Field f(s, kCodeRow, kCol, kCode, 4);
    f.picture(sc::Picture::digits()).escRestores().value(code).validate([](const std::string& t) {
      if (digits(t, 4)) return sc::Verdict::ok();
      return sc::Verdict::refuse({kBadCode + rtrim(t), kFourDigits});
    });
    sc::FieldResult r = f.read();
    if (r.how == sc::Exit::Esc || r.how == sc::Exit::EscChanged) return {};
    code = r.text;
    sc::Answer a = sc::Confirm(s, kCorrectRow, kCol, kCorrect, "dn").ask();
    if (a.is('d')) return code;
  }
}

// The classification code and the joined long name of the batch's first unit.
void firstUnit(tb::Table& batch, tb::Table& nomopc, report::RunValues& values) {
  std::string unit, name;
  batch.setOrder("titind");
  batch.goTop();
  if (!batch.eof()) {
    std::string key = batch.str("codsect") + batch.str("codord");
    nomopc.setOrder("cheie1");
    if (nomopc.seek(key, tb::Match::Whole)) {
      unit = nomopc.str("codclas");
      for (; !nomopc.eof() && nomopc.key() == key; nomopc.skip()) name += rtrim(nomopc.str("textl"));
    }
  }
  values.set("wunit", unit).set("wtext", name);
}

void restrictTo(tb::Table& t, const std::vector<std::string>& forms) {
  int f = t.field("codform");
  t.setFilter([forms, f](const tb::Table& row) {
    std::string form = row.str(f);
    for (const auto& x : forms)
      if (x == form) return true;
    return false;
  });
  t.goTop();
}

// Runs `layout` over the restricted copy and prints it after the dialog; a failure is told.
void print(Run& run, tb::Table& lulvo, const std::string& layout, const report::RunValues& values) {
  try {
    report::Document doc = report::runLayout(run.dataDir(), layout, lulvo, values);
    report::printWithDialog(*run.terminal, *run.printer, doc, layout);
  } catch (const Error& e) {
    sc::tell(*run.terminal, {kCannotPrint + layout, e.message()});
  }
}

}  // namespace

void ulvo(Run& run) {
  sc::Terminal& term = *run.terminal;
  sc::Surface& s = term.screen();
  std::string code = askCode(s);
  if (code.empty()) return s.clear();
  std::string name = "lot" + code;
  if (!files::fileExists(run.workdir, name + ".dbf")) {
    sc::MessageBox(term, {name + kMissing}).prompt(kPressEnter).waitEnter();
    return s.clear();
  }
  s.put(kHeadingRow, kCol, kHeading + code);
  report::RunValues values;
  values.set("wln", code);
  tb::Table nomopc, lulvo;
  try {
    nomopc = tb::Table::open(run.shared("nomopc"), {tb::Access::Shared, true});
    // Held alone for the time of the copy: no capture may write it meanwhile.
    tb::Table batch = tb::Table::open(run.local(name), {tb::Access::Exclusive, true});
    firstUnit(batch, nomopc, values);
    batch.setOrder("titind");
    tb::CopySpec how;
    how.withTags = true;
    tb::copyTo(batch, run.local("lulvo.dbf"), how);
    batch.close();
    lulvo = tb::Table::open(run.local("lulvo"), {tb::Access::Exclusive});
    lulvo.setOrder("titind");
    trimCopy(lulvo);
  } catch (const Error& e) {
    sc::tell(term, {"Lotul " + name + kCannotOpen, e.message()});
    return s.clear();
  }
  restrictTo(lulvo, currentForms());
  print(run, lulvo, kCurrentLayout, values);
  restrictTo(lulvo, yearEndForms());
  s.clear();
  sc::Answer a = sc::Confirm(s, kCodeRow, kCol, kYearEnd, "dn", 'd').ask();
  if (a.is('d')) print(run, lulvo, kYearEndLayout, values);
  lulvo.close();
  nomopc.close();
  s.clear();
}

}  // namespace kempa::batches
