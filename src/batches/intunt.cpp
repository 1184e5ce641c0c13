// Re-queuing: asks for the batch and the scope, opens everything it writes before the first
// write (the pending table held alone for the whole run), throws the old marks away and marks
// again row by row. A run killed half-way is made whole by running it again, since each run
// starts from an emptied table (or an emptied holder).
#include "batches/intunt.h"

#include "batches/batch.h"
#include "batches/lopc.h"
#include "common/erori.h"
#include "common/guard.h"
#include "correlations/intcor.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"

namespace kempa::batches {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kModule = "intunt";
constexpr const char* kHeading = "Introduce in validare un titular specificat sau toti titularii din lot";
constexpr const char* kChoice = "-integral sau specificat:i,s";
constexpr const char* kLeaveEsc = "Iesire ESC";
constexpr const char* kCode = "COD LOT:";
constexpr const char* kCorrect = "CORECT?(d/n) ";
constexpr const char* kVariant = "Varianta : ";
constexpr const char* kNoVariant = " inexistenta";
constexpr const char* kMissing = " nu exista";
constexpr const char* kPressEnter = "    Tastati ENTER ";
constexpr const char* kPickTitle = "Alegere Titular = ENTER          Iesire = ESC ";
constexpr const char* kDone = "Activare terminata";
constexpr const char* kDonePrompt = "Tastati Enter";
// Our own texts for a refused code.
constexpr const char* kBadCode = "Cod lot eronat: ";
constexpr const char* kFourDigits = "Codul lotului are 4 cifre: numarul si varianta";

constexpr int kHeadingRow = 3, kChoiceRow = 5, kCol = 10, kProgressRow = 12;

// "i" (proposed) or "s"; nothing after Esc.
std::optional<char> askScope(sc::Surface& s) {
  s.put(kHeadingRow, kCol, kHeading);
  s.put(kChoiceRow, kCol, kChoice);
  // The buttons start two columns after the text: 10 + 28 + 2 gives column 40.
  sc::ButtonRow b(s, kChoiceRow, kCol + static_cast<int>(std::string(kChoice).size()) + 2, {"i", "s"});
  // Any exit other than Esc or Enter runs the buttons again.
  for (;;) {
    sc::ButtonResult r = b.run();
    if (r.how == sc::Exit::Esc) return std::nullopt;
    if (r.how == sc::Exit::Enter) return r.pushed == 1 ? 's' : 'i';
  }
}

// The code typed at "COD LOT:" and confirmed; empty after Esc.
std::string askCode(sc::Terminal& term) {
  // Kept outside the loop so that a code not confirmed is proposed again for correction.
  std::string code;
  for (;;) {
    sc::Window w(term, sc::centered(term, 6, 40), kLeaveEsc);
    sc::Field f(w, 1, 2, kCode, 4);
    f.picture(sc::Picture::digits()).value(code).validate([](const std::string& t) {
      if (digits(t, 4)) return sc::Verdict::ok();
      return sc::Verdict::refuse({kBadCode + rtrim(t), kFourDigits});
    });
    sc::FieldResult r = f.read();
    // Empty can stand for Esc because a code that is accepted has four digits.
    if (r.how == sc::Exit::Esc || r.how == sc::Exit::EscChanged) return {};
    // Esc with nothing typed skips the field's check: the code is tested again here.
    if (!digits(r.text, 4)) continue;
    code = r.text;
    sc::Answer a = sc::Confirm(w, 3, 2, kCorrect, "dn").ask();
    // Any answer but 'd' goes round again, with a new window.
    if (a.is('d')) return code;
  }
}

// Runs once for one code and scope: tables are opened, the holder list is built, old marks are
// removed and the batch rows are marked again through mark().
class Requeue {
 public:
  // Needs the four-digit code that askCode returns: "0312" gives variant "12". `variant_` is cut
  // from the member `code_`, not from the parameter, which has been moved from by then; `code_`
  // must therefore stay declared before it.
  Requeue(Run& run, std::string code, char scope)
      : run_(run), term_(*run.terminal), s_(term_.screen()), code_(std::move(code)),
        variant_(code_.substr(2, 2)), scope_(scope), step_(run) {}

  void go() {
    checkVariant();
    if (run_.varer) return;
    const std::string name = "lot" + code_;
    // Tested before any opening, so a missing batch gets a plain message instead of an open error,
    // and no pending table is created for it.
    if (!files::fileExists(run_.workdir, name + ".dbf")) {
      sc::MessageBox(term_, {name + kMissing}).prompt(kPressEnter).waitEnter();
      return;
    }
    if (!openTables(name)) return closeTables();
    buildLopc();
    if (run_.varer) return closeTables();
    bool done = scope_ == 's' ? oneHolder() : wholeBatch();
    // The tables are closed before the message waits for Enter, and `varer` is tested after
    // closing, so that an error there also holds the message back.
    closeTables();
    if (done && run_.varer == 0) sc::MessageBox(term_, {kDone}).prompt(kDonePrompt).waitEnter();
  }

 private:
  // A variant without a `nomdet` row is told, and the run goes on.
  void checkVariant() {
    tb::Table nomdet;
    bool found = false;
    if (!step_.open("nomdet", "use nomdet shared order codvar", [&] {
          nomdet = tb::Table::open(run_.shared("nomdet"), {tb::Access::Shared, true});
          nomdet.setOrder("codvar");
          found = nomdet.seek(variant_);
        }))
      return;
    // Closed before the message, so the table is not kept open while the user reads.
    nomdet.close();
    if (!found) sc::MessageBox(term_, {kVariant + variant_ + kNoVariant}).waitEnter();
  }

  // For code "0312" the names are lot0312, var0312 and dfi12. No opening stops the others; the
  // result is judged once, at the end, by `varer`.
  bool openTables(const std::string& name) {
    const std::string var = "var" + code_;
    const std::string dfi = "dfi" + variant_;
    step_.open(name, "use " + name + " exclusive order titind", [&] {
      batch_ = tb::Table::open(run_.local(name + ".dbf"), {tb::Access::Exclusive});
      batch_.setOrder("titind");
    });
    step_.open("corel", "use corel shared order cor", [&] {
      corel_ = tb::Table::open(run_.shared("corel"), {tb::Access::Shared, true});
      corel_.setOrder("cor");
    });
    step_.open(var, "use " + var + " exclusive order unitfz", [&] {
      std::filesystem::path file = run_.shared(var + ".dbf");
      // The first re-queuing of a batch may find no pending table: it is then made with the
      // structure of `varx` and closed, because the opening below wants it exclusively.
      if (!files::fileExists(file)) {
        tb::Table varx = tb::Table::open(run_.shared("varx"), {tb::Access::Shared, true});
        tb::Table made = tb::Table::createFrom(file, varx, true);
        made.close();
      }
      pending_ = tb::Table::open(file, {tb::Access::Exclusive});
      pending_.setOrder("unitfz");
    });
    step_.open(dfi, "use " + dfi + " shared order find", [&] {
      dfi_ = tb::Table::open(run_.shared(dfi + ".dbf"));
      dfi_.setOrder("find");
    });
    step_.open("nomopc", "use nomopc shared order cheie1", [&] {
      nomopc_ = tb::Table::open(run_.shared("nomopc"), {tb::Access::Shared, true});
      nomopc_.setOrder("cheie1");
    });
    return run_.varer == 0;
  }

  void closeTables() {
    for (tb::Table* t : {&batch_, &corel_, &pending_, &dfi_, &nomopc_, &lopc_}) {
      // Each table has its own try, so that one failing to close does not leave the later ones
      // open.
      try {
        if (t->isOpen()) t->close();
      } catch (const Error& e) {
        raise(run_, e, "close");
      }
    }
  }

  // The distinct holders of the batch, with their classification code and short name.
  void buildLopc() {
    step_.open("lopc", "create lopc", [&] { lopc_ = batches::buildLopc(run_, batch_, nomopc_); });
  }

  // Marks the current batch row.
  bool mark() {
    // Works on the row `batch_` stands on, so the calling loops do the moving. False tells them to
    // stop at once.
    return step_.run(pending_.name(), "intcor", [&] {
      correlations::intcor(correlations::BatchRow::of(batch_), variant_, dfi_, corel_, pending_);
    });
  }

  bool oneHolder() {
    std::vector<std::string> lines;
    // `codord` must come last and `codsect` first in the line, since alegopc cuts the chosen
    // holder out of the text by position.
    for (lopc_.goTop(); !lopc_.eof(); lopc_.skip())
      lines.push_back(lopc_.str("codsect") + " " + lopc_.str("codclas") + " " + lopc_.str("texts") + " " +
                      lopc_.str("codord"));
    ChosenHolder h;
    {
      sc::PickList list(term_, sc::centered(term_, 16, 56), kPickTitle, lines);
      sc::ListResult r = list.choose();
      // Leaving without a choice, or with no line under the cursor, changes nothing: the old marks
      // are removed only further down.
      if (r.how != sc::Exit::Enter || r.index < 0) return false;
      h = alegopc(lines[static_cast<size_t>(r.index)]);
    }
    // The common start of the keys in both tables: sector "1" and code "0000000042" give
    // "310000000042", 12 characters, the width of the progress field.
    const std::string unit = "3" + h.codsect + h.codord;
    if (!step_.run(pending_.name(), "delete for codunit and pack", [&] {
          // The rows of a holder lie together in `unitfz`, so the loop ends at the first key with
          // another start. The marks of other holders stay.
          for (bool f = pending_.seek(unit); f && !pending_.eof() && pending_.keyStartsWith(unit); pending_.skip())
            pending_.markDeleted();
          pending_.pack();
          pending_.setOrder("unitfz");
        }))
      return false;
    bool found = false;
    // If this step fails, `found` stays false, the loop is skipped and the `varer` test at the end
    // gives false.
    step_.run(batch_.name(), "seek " + unit, [&] { found = batch_.seek(unit); });
    for (; found && !batch_.eof() && batch_.keyStartsWith(unit); batch_.skip()) {
      s_.putField(kProgressRow, kCol, unit, 12);
      if (!mark()) return false;
    }
    return run_.varer == 0;
  }

  bool wholeBatch() {
    // Emptied before the first mark, so rows left by an earlier or interrupted run cannot mix with
    // the new ones.
    if (!step_.run(pending_.name(), "zap", [&] { pending_.zap(); })) return false;
    for (batch_.goTop(); !batch_.eof(); batch_.skip()) {
      s_.putField(kProgressRow, kCol, batch_.str("codsect") + " " + batch_.str("codord"), 12);
      if (!mark()) return false;
    }
    return run_.varer == 0;
  }

  Run& run_;
  sc::Terminal& term_;
  sc::Surface& s_;
  // `code_`, `variant_` and `term_` feed members or initialisers after them; keep the order of
  // declaration.
  std::string code_;     // batch number + variant
  std::string variant_;  // the code's last two digits
  char scope_;           // 'i' whole batch, 's' one holder
  Step step_;
  tb::Table batch_, corel_, pending_, dfi_, nomopc_, lopc_;
};

}  // namespace

// Works by position, so blanks inside the name do no harm. A line under ten characters is taken
// whole as the code and padded to ten; an empty line gives two empty strings.
ChosenHolder alegopc(const std::string& line) {
  ChosenHolder h;
  if (line.empty()) return h;
  h.codsect = line.substr(0, 1);
  h.codord = line.size() >= 10 ? line.substr(line.size() - 10) : padTo(line, 10);
  return h;
}

void intunt(Run& run) {
  HandlerScope scope(run, erori, kModule);
  // Cleared at the start, as Requeue stops on any non-zero value.
  run.varer = 0;
  sc::Surface& s = run.terminal->screen();
  s.clear();
  std::optional<char> which = askScope(s);
  if (!which) return s.clear();
  std::string code = askCode(*run.terminal);
  if (code.empty()) return s.clear();
  Requeue(run, code, *which).go();
  s.clear();
}

}  // namespace kempa::batches
