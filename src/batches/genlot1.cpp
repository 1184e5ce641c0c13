// The batch generation: the batch number, variant and form, the decision on an existing batch,
// then passes of four pick lists (holders, chapters, types, details) with "GENERARE", each
// adding only the rows still missing. `variante` is held by this workstation alone throughout.
#include <algorithm>
#include <memory>

#include "batches/batch.h"
#include "batches/batches.h"
#include "batches/crl.h"
#include "batches/deflot.h"
#include "batches/gelot.h"
#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/screen/screen.h"
#include "platform/table/bulk.h"

namespace kempa::batches {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

// These texts are drawn or shown as they stand. The definition screen derives columns and blanking
// widths from their lengths, so a longer text moves or widens what depends on it.
constexpr const char* kModule = "genlot1";
constexpr const char* kTitle = "GENERARE LOTURI";
constexpr const char* kHeading = "Informatii definire LOT de GENERAT";
constexpr const char* kNumber = "Numar LOT:";
constexpr const char* kVariant = "Varianta si formular:";
constexpr const char* kNoVariants = "Nu exista variante cu formulare in VARIANTE";
constexpr const char* kNoVariants2 = "Definiti intii variantele (nomenclator VARIANTE)";
constexpr const char* kFoot[] = {"Selectie cu <ENTER>, deplasare cu <TAB>", "Selectie selectiva cu tasta <INS>",
                                 "Selectie totala cu tasta <F2>", "Deplasare cu tasta <TAB>"};
constexpr const char* kHolders = "ORDONATOR ";
constexpr const char* kChapters = "INDICATOR";
constexpr const char* kTypes = "TIP INDICATOR";
constexpr const char* kTypesTitle = "Alegere tip indicator";
constexpr const char* kDetails = "ARTICOL/ALINEAT";
constexpr const char* kNoHolder = "Atentie! Nu ati selectat nici un ordonator ! Tastati ENTER";
constexpr const char* kNoIndicator = "Atentie! Nu ati selectat nici un indicator ! Tastati ENTER";
constexpr const char* kGenerate = "GENERARE";
constexpr const char* kExit = "IESIRE";
constexpr const char* kDone = "SFARSIT PRELUCRARE ! TASTATI ENTER";
constexpr const char* kContinue = "Continuati generarea cu alt ordonator?(d/n)";
constexpr const char* kGenerated = " a fost generat ";
// A generation that appended nothing is never reported as done.
constexpr const char* kNothing = "Nu s-a generat niciun rand ! TASTATI ENTER";
// The reasons `whyNothing` picks from, shown under kNothing; the last text instead closes the
// module when no pass added a row.
constexpr const char* kOnly26 = "Cu tipul 26 marcat se genereaza numai randurile de tip 26 ale capitolelor";
constexpr const char* kNeedDetails = "Tipurile 13 si 14 se genereaza numai cu articole/alineate marcate";
constexpr const char* kAllThere = "Randurile alese exista deja in lot";
constexpr const char* kNoneFound = "Niciun indicator al formularului pentru alegerea facuta";
constexpr const char* kNotGenerated = " nu a fost generat: niciun rand adaugat";

// Screen rows of the definition screen.
constexpr int kHeadRow = 2, kNumberRow = 4, kListLabelRow = 6, kTypeLabelRow = 18;
constexpr int kButtonRow = 29, kQuestionRow = 30;

// Keeps the reference tables open over the passes, while each pass owns its four pick tables. The
// variant, form and batch are fixed before the first pass and stay the same in later ones.
class Generator {
 public:
  explicit Generator(Run& run) : run_(run), term_(*run.terminal), s_(term_.screen()), step_(run) {}

  void run() {
    drawTitle();
    // A failed opening can leave some tables open and others not, so the exits from here on go
    // through closeTables, which skips those that are not open.
    if (!openTables()) return closeTables();
    std::vector<VariantForm> vf;
    step_.run("variante", "select variante", [&] { vf = variantForms(variante_); });
    if (run_.varer) return closeTables();
    if (vf.empty()) {
      sc::tell(term_, {kNoVariants, kNoVariants2});
      return closeTables();
    }
    // The batch table is passed along to be opened there: generate() later closes it without
    // asking whether it is open.
    std::optional<DefinedBatch> b = deflot(run_, step_, screen(), vf, batch_);
    if (!b) return closeTables();
    chosen_ = b->chosen;
    code_ = b->code;
    for (;;) {
      bool again = pass();
      if (!again || run_.varer) break;
    }
    // Read before the clean-up steps, so that the closing message depends on the passes alone and
    // not on trouble while closing or deleting.
    bool failed = run_.varer != 0;
    closeTables();
    step_.run("", "delete lord, lcap, ltipi, ldet", [&] { deletePickTables(run_.workdir); });
    if (failed) return;
    // `added_` sums the passes: 12 rows in the first and none in the second still end with
    // kGenerated.
    std::string lot = "LOT" + code_.code();
    sc::MessageBox(term_, {lot + (added_ > 0 ? kGenerated : kNotGenerated)}).waitEnter();
  }

 private:
  // -- Tables
  // A reference table under the data path, or (`local`) the batch in the working directory.
  bool open(tb::Table& t, const std::string& name, const std::string& tag, tb::Access access, bool local = false) {
    std::string text = "use " + (local ? std::string() : run_.cale) + name + " order " + tag +
                       (access == tb::Access::Exclusive ? " exclusive" : " shared");
    return step_.open(name, text, [&] {
      t = tb::Table::open(local ? run_.local(name) : run_.shared(name), {access});
      t.setOrder(tag);
    });
  }

  bool openTables() {
    // `variante` alone is taken exclusively. In the lines below open() stands left of `&& ok`, so
    // each table is tried even after an earlier one failed.
    bool ok = open(variante_, "variante", "kvar", tb::Access::Exclusive);
    ok = open(nomdet_, "nomdet", "varfor", tb::Access::Shared) && ok;
    ok = open(nomind_, "nomind", "cheie1", tb::Access::Shared) && ok;
    ok = open(nomopc_, "nomopc", "codclas", tb::Access::Shared) && ok;
    ok = open(nomtipi_, "nomtipi", "tipind", tb::Access::Shared) && ok;
    return ok && run_.varer == 0;
  }

  void closeTables() {
    for (tb::Table* t : {&batch_, &variante_, &nomdet_, &nomind_, &nomopc_, &nomtipi_}) {
      if (!t->isOpen()) continue;
      // The step's text takes the table's name while it is still open; each table is closed in a
      // step of its own.
      step_.run("", "use in " + t->name(), [&] { t->close(); });
    }
  }

  // -- The definition screen
  static DefLotScreen screen() { return {kTitle, kHeading, kVariant, false}; }

  void drawTitle() {
    s_.clear();
    // Centred by halving the free columns: on 80 columns the 15 characters of kTitle start at
    // column 32.
    s_.put(0, (s_.cols() - static_cast<int>(std::string(kTitle).size())) / 2, kTitle, sc::attr::Bold);
    s_.put(kHeadRow, (s_.cols() - static_cast<int>(std::string(kHeading).size())) / 2, kHeading);
  }

  // -- One pass of the definition screen; false when the passes end.
  bool pass() {
    drawTitle();
    s_.put(kNumberRow, 2, kNumber + code_.number + "   " + kVariant + " " + chosen_.variant + "  " + chosen_.form);
    int half = s_.cols() / 2;
    s_.put(kListLabelRow, 1, kHolders);
    s_.put(kListLabelRow, half + 1, kChapters);
    s_.put(kTypeLabelRow, 1, kTypes);
    // The four foot lines fill the last four screen rows; the loop's count must stay equal to the
    // size of kFoot.
    for (int i = 0; i < 4; ++i) s_.put(s_.rows() - 4 + i, 1, kFoot[i]);

    DetailType det;
    PickTable lord, lcap, ltipi, ldet;
    bool built = step_.run("nomdet", "crlord, crlcap, crltipi, crldet", [&] {
      // The detail type comes first because crlcap and crldet below take it as an argument.
      det = detailType(nomdet_, chosen_.variant, chosen_.form);
      lord = crlord(run_.workdir, nomopc_);
      ltipi = crltipi(run_.workdir, nomtipi_, chosen_.form);
      lcap = crlcap(run_.workdir, nomind_, chosen_.form, det);
      ldet = crldet(run_.workdir, nomind_, chosen_.form, det);
    });
    if (!built) return false;
    // A form without a detail mode does not end the pass; the user is told and may still choose.
    if (!det.found) sc::tell(term_, {kNoDetailMode});

    // With the present rows the upper lists take 10 rows from row 7 and the lower ones 9 from row
    // 19, each leaving one row free before what follows.
    int listTop = kListLabelRow + 1, listRows = kTypeLabelRow - listTop - 1;
    int typeTop = kTypeLabelRow + 1, typeRows = kButtonRow - typeTop - 1;
    sc::PickList holders(term_, {listTop, 1, listRows, half - 2}, {}, lord.lines);
    holders.multi().refuseEmpty({kNoHolder}, "");
    sc::PickList chapters(term_, {listTop, half + 1, listRows, s_.cols() - half - 2}, {}, lcap.lines);
    chapters.multi().refuseEmpty({kNoIndicator}, "");
    sc::PickList types(term_, {typeTop, 1, typeRows, half - 2}, kTypesTitle, ltipi.lines);
    types.multi().refuseEmpty({kNoIndicator}, "");
    // Null as long as no details are wanted; marks() and generate() both read null as "nothing
    // marked".
    std::unique_ptr<sc::PickList> details;
    sc::ButtonRow buttons(s_, kButtonRow, half - 14, {kGenerate, kExit});
    for (auto* l : {&holders, &chapters, &types}) l->draw();
    buttons.draw();

    // The type is the first two characters of a list line. The marks are read again at each turn
    // of the loop, since the user may go back and change them.
    auto detailsWanted = [&] {
      for (int i : types.markedLines()) {
        std::string t = ltipi.lines[static_cast<size_t>(i)].substr(0, 2);
        if (t == "13" || t == "14") return true;
      }
      return false;
    };
    bool warned = false;
    // `at` is the place of the cursor: 0 holders, 1 chapters, 2 types, 3 details, 4 buttons. `dir`
    // is the last direction of movement, needed to step over place 3.
    int at = 0, dir = 1;
    for (bool leave = false; !leave && run_.varer == 0;) {
      bool wanted = detailsWanted();
      // Once neither 13 nor 14 is marked the detail list goes, with its marks, and its label is
      // blanked. Marking one of them again starts from a new list.
      if (!wanted && details) {
        details.reset();
        s_.put(kTypeLabelRow, half + 1, std::string(std::string(kDetails).size(), ' '));
      }
      // Without details place 3 is passed over: Tab from the types gives 3 with `dir` 1, and the
      // next turn stands at 4, the buttons.
      if (at == 3 && !wanted) {
        at += dir;
        continue;
      }
      // Built on the first arrival only, so that leaving the list and coming back keeps its marks.
      if (at == 3 && !details) {
        if (!det.found && !warned) {
          sc::tell(term_, {kNoDetailMode});
          warned = true;
        }
        s_.put(kTypeLabelRow, half + 1, kDetails);
        details = std::make_unique<sc::PickList>(
            term_, sc::Rect{typeTop, half + 1, typeRows, s_.cols() - half - 2}, std::string(), ldet.lines);
        details->multi().refuseEmpty({kNoIndicator}, "");
      }
      if (at < 4) {
        sc::PickList* l = at == 0 ? &holders : at == 1 ? &chapters : at == 2 ? &types : details.get();
        sc::ListResult r = l->choose();
        l->draw();
        // Only BackTab goes back; any other exit, Esc included, goes forward. BackTab on the
        // holders stays at 0.
        dir = r.how == sc::Exit::BackTab ? -1 : 1;
        at = std::max(0, at + dir);
        continue;
      }
      sc::ButtonResult r = buttons.run();
      // After a generation `at` stays 4, so the marks can be changed and the button pushed again
      // within the same pass; rows already added are then simply not missing any more.
      if (r.how == sc::Exit::Enter && r.pushed == 0) {
        Outcome o = generate(lord, holders, lcap, chapters, ltipi, types, ldet, details.get());
        // Nothing is reported after an error: the loop's own condition ends it on this `continue`.
        if (run_.varer != 0) continue;
        if (o.appended > 0) sc::MessageBox(term_, {kDone}).prompt("").waitEnter();
        else sc::MessageBox(term_, {kNothing, o.why}).prompt("").waitEnter();
      } else if (r.how == sc::Exit::Tab) {
        at = 0;
        dir = 1;
      } else if (r.how == sc::Exit::BackTab) {
        // Goes straight to the last list in use, so place 3 is not entered from this side when it
        // has no list.
        at = wanted ? 3 : 2;
        dir = -1;
      } else {
        leave = true;
      }
    }
    // Closed before the error test below, so that neither the next pass, which builds them again,
    // nor the final deletion finds them open.
    for (PickTable* p : {&lord, &lcap, &ltipi, &ldet}) {
      step_.run("", "use in " + p->rows.name(), [&] {
        if (p->rows.isOpen()) p->rows.close();
      });
    }
    if (run_.varer) return false;
    // Any printable character is accepted as an answer, but only 'd' brings another pass; Esc ends
    // the passes even with 'd' standing in the field.
    sc::Confirm q(s_, kQuestionRow, half - 22, kContinue, printable(), 'd');
    sc::Answer a = q.ask();
    return a.how != sc::Exit::Esc && a.ch == 'd';
  }

  static std::string printable() {
    std::string s;
    for (int c = 0x20; c < 0x7F; ++c) s += static_cast<char>(c);
    return s;
  }

  static std::vector<bool> marks(const sc::PickList* l, size_t n) {
    std::vector<bool> m(n, false);
    if (l)
      for (int i : l->markedLines()) m[static_cast<size_t>(i)] = true;
    return m;
  }

  // What one "GENERARE" did: the rows appended and, when none, why.
  struct Outcome {
    long appended = 0;
    // Set only when a finished generation appended nothing; empty otherwise.
    std::string why;
  };

  // `candidates` is indicators times holders: 5 indicators for 2 holders make 10, and none
  // appended means that all 10 rows were there. Type 26 is tested first, whatever the count.
  static std::string whyNothing(const Generation& g, size_t candidates) {
    auto has = [&](const char* t) { return std::find(g.types.begin(), g.types.end(), t) != g.types.end(); };
    if (has("26")) return kOnly26;
    if (candidates > 0) return kAllThere;
    // The test for an empty list is needed because all_of is true on one.
    bool onlyDetailed = !g.types.empty() && std::all_of(g.types.begin(), g.types.end(), [](const std::string& t) {
      return t == "13" || t == "14";
    });
    return onlyDetailed && g.details.empty() ? kNeedDetails : kNoneFound;
  }

  Outcome generate(PickTable& lord, const sc::PickList& holders, PickTable& lcap, const sc::PickList& chapters,
                   PickTable& ltipi, const sc::PickList& types, PickTable& ldet, const sc::PickList* details) {
    Outcome o;
    step_.run(batch_.name(), "do gelot", [&] {
      // The marks live in the lists on screen; they are written to the pick tables first because
      // markedRows reads the choice back from there.
      writeMarks(lord, marks(&holders, lord.lines.size()));
      writeMarks(lcap, marks(&chapters, lcap.lines.size()));
      writeMarks(ltipi, marks(&types, ltipi.lines.size()));
      writeMarks(ldet, marks(details, ldet.lines.size()));
      Generation g;
      g.form = chosen_.form;
      g.nrval = chosen_.nrval;
      for (auto& r : markedRows(lord, {"codsect", "codord"})) g.holders.push_back({r[0], r[1]});
      for (auto& r : markedRows(lcap, {"tipind", "codind"})) g.chapters.push_back({r[0], r[1]});
      for (auto& r : markedRows(ltipi, {"tipind"})) g.types.push_back(r[0]);
      if (details)
        for (auto& r : markedRows(ldet, {"tipind", "codind"})) g.details.push_back({r[0], r[1]});
      // The batch is taken for this workstation alone while rows are appended, so that each
      // reaches the file whole; refused while another program has it open.
      std::string name = batch_.name();
      // The name was taken before closing, since it is needed to open the file again on each of
      // the ways out below.
      batch_.close();
      try {
        batch_ = tb::Table::open(run_.local(name), {tb::Access::Exclusive});
        // The same choice as the free function generate() makes, taken here in two steps because
        // whyNothing needs the number of indicators.
        bool byFormRow = std::find(g.types.begin(), g.types.end(), "26") != g.types.end();
        std::vector<Indicator> inds = byFormRow ? formRowIndicators(nomind_, g) : ordinaryIndicators(nomind_, g);
        o.appended = appendMissing(batch_, g, inds);
        if (o.appended == 0) o.why = whyNothing(g, inds.size() * g.holders.size());
        // Reached only when appendMissing returns: rows appended before an exception are not
        // counted.
        added_ += o.appended;
        batch_.close();
      } catch (...) {
        // The batch is put back as it was expected, open and in `titind`, before the error goes on
        // to the step.
        if (batch_.isOpen()) batch_.close();
        batch_ = tb::Table::open(run_.local(name));
        batch_.setOrder("titind");
        throw;
      }
      // Opened again without the exclusive access, ready for the next push of the button or for
      // closeTables.
      batch_ = tb::Table::open(run_.local(name));
      batch_.setOrder("titind");
    });
    return o;
  }

  // The order of these members matters: `s_` is initialised from `term_`, and members are built in
  // the order they are declared.
  Run& run_;
  sc::Terminal& term_;
  sc::Surface& s_;
  Step step_;
  tb::Table variante_, nomdet_, nomind_, nomopc_, nomtipi_, batch_;
  VariantForm chosen_;
  BatchCode code_;
  long added_ = 0;        // rows appended over every pass
};

}  // namespace

// The error variable is cleared first because the Generator takes any non-zero value as a failure
// of its own steps.
void genlot1(Run& run) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Generator(run).run();
  run.terminal->screen().clear();
}

}  // namespace kempa::batches
