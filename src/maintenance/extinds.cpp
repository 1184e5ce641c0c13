// The marked chapters and types of one holder, variant and form into a batch: the batch defined
// as the generation defines it, then passes of one holder with the chapter and type lists and
// "GENERARE". The type of the last Enter chooses the writing: by type and chapter group, or the
// chapter-form-row rows one by one.
#include <optional>

#include "batches/crl.h"
#include "batches/deflot.h"
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/extraction.h"
#include "maintenance/extraction_rows.h"
#include "platform/base/text.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;
namespace bt = kempa::batches;

constexpr const char* kModule = "extinds";
constexpr const char* kVariant = "Varianta si formular:";
constexpr const char* kHint = "Selectie cu <ENTER>, deplasare cu <TAB>";
constexpr const char* kListHints[] = {"Selectie selectiva cu tasta <INS>", "Selectie totala cu tasta <F2>",
                                      "Deplasare cu tasta <TAB>"};
constexpr const char* kHolders = "ORDONATOR";
constexpr const char* kChapters = "CAPITOL";
constexpr const char* kTypes = "TIP INDICATOR";
constexpr const char* kTypesTitle = "Alegere tip indicator";
constexpr const char* kNoIndicator = "Atentie! Nu ati selectat nici un indicator ! Tastati ENTER";
constexpr const char* kMissing1 = "Cod ordonator";
constexpr const char* kMissing2 = " negasit in UNTFORIN";
constexpr const char* kThere1 = "Cod ";
constexpr const char* kThere2 = " exista in lot";

constexpr int kCol = 2, kTop = 4;

// The chapters of the ordinary writing's list.
const bt::CapFilter kChapterTypes{{"01", "25", "26", "30", "50"}, false};

// One run of the path. startPath fills t_ and defined_, each pass() builds its own pick lists, and
// generate() hands the marked lines to scriel() or scrief(), which both append through write().
// run_.varer carries failures between them: any value but 0 ends the passes.
class Extraction {
 public:
  explicit Extraction(Run& run) : run_(run), term_(*run.terminal), s_(term_.screen()), step_(run) {}

  void run() {
    defined_ = startPath(run_, step_, t_, true, kVariant);
    if (defined_) {
      // Values keeps a reference to t_.variante, so it is made only once startPath has opened the
      // table, and it must not be asked after closePathTables.
      values_.emplace(t_.variante, defined_->code.variant);
      while (pass() && run_.varer == 0) {
      }
    }
    // Reached after a failure or Esc in startPath too, when some tables may never have been
    // opened. closePathTables leaves the batch alone, hence the separate close.
    closePathTables(step_, t_);
    if (t_.batch.isOpen()) step_.run(t_.batch.name(), "use in " + t_.batch.name(), [&] { t_.batch.close(); });
    // The Lists of each pass are local to pass(), so none is still in use when the pick tables are
    // deleted.
    step_.run("", "delete lord, lcap, ltipi", [&] { bt::deletePickTables(run_.workdir); });
    if (defined_ && run_.varer == 0) sc::MessageBox(term_, {"LOT" + defined_->code.code() + kGenerated}).waitKey();
  }

 private:
  struct Lists {
    bt::PickTable lord, lcap, ltipi;
    bt::DetailType det;
  };

  // One pass: a holder, its chapters and types, the buttons; whether another pass follows.
  bool pass() {
    s_.clear();
    s_.put(s_.rows() - 1, kCol, kHint);
    Lists l;
    const std::string& form = defined_->chosen.form;
    // The order matters: crlcap takes the detail type that the first call finds. A failure in any
    // of the four calls ends the passes without the question about another holder.
    if (!step_.run("nomdet", "crlord, crlcap, crltipi", [&] {
          l.det = bt::detailType(t_.nomdet, defined_->code.variant, form);
          l.lord = bt::crlord(run_.workdir, t_.nomopc);
          l.lcap = bt::crlcap(run_.workdir, t_.nomind, form, l.det, kChapterTypes);
          l.ltipi = bt::crltipi(run_.workdir, t_.nomtipi, form, bt::TypeFilter::allButEconomic);
        }))
      return false;
    const std::optional<std::string> unit = chooseHolder(l.lord);
    if (!unit) return continueWithAnother(run_, kCol);
    if (!l.det.found) sc::MessageBox(term_, {bt::kNoDetailMode}).waitKey();
    for (int i = 0; i < 3; ++i) s_.put(1 + i, 60, kListHints[i]);
    // Two lists of equal height share the left half, one above the other. On 25 rows each gets (25
    // - 4 - 8) / 2 = 6: chapters from row 5, their types label on row 12, types from row 13 and
    // the buttons on row 20.
    const int half = s_.cols() / 2, rows = (s_.rows() - kTop - 8) / 2;
    s_.put(kTop, kCol, kChapters);
    s_.put(kTop + rows + 2, kCol, kTypes);
    std::vector<std::string> capLines, typeLines;
    for (const std::string& line : l.lcap.lines) capLines.push_back(line);
    for (const std::string& line : l.ltipi.lines) typeLines.push_back(line);
    sc::PickList chapters(term_, {kTop + 1, kCol, rows, half - 4}, {}, capLines);
    chapters.multi().refuseEmpty({kNoIndicator}, "");
    sc::PickList types(term_, {kTop + rows + 3, kCol, rows, half - 4}, kTypesTitle, typeLines);
    types.multi().refuseEmpty({kNoIndicator}, "");
    sc::ButtonRow buttons(s_, kTop + 2 * rows + 4, half, {kGenerateButton, kExitButton});
    chapters.draw();
    types.draw();
    buttons.draw();
    // Stays 0 when the type list is left without Enter, so the first type line then decides the
    // way of writing.
    int lastEnter = 0;  // the type row of the last Enter
    // `at` is the control that has the keyboard: 0 chapters, 1 types, 2 buttons. However the
    // chapter list is left, the types come next; only BackTab leads from the types back to the
    // chapters.
    for (int at = 0;;) {
      if (at == 0) {
        chapters.choose();
        at = 1;
      } else if (at == 1) {
        const sc::ListResult r = types.choose();
        if (r.how == sc::Exit::Enter) lastEnter = r.index;
        at = r.how == sc::Exit::BackTab ? 0 : 2;
      } else {
        const sc::ButtonResult b = buttons.run();
        if (b.how == sc::Exit::Enter && b.pushed == 0) {
          generate(*unit, l, chapters, types, lastEnter);
          // generate() returns nothing, so a failed step inside it shows only in run_.varer.
          // Without this test the end-of-processing message would follow a failure.
          if (run_.varer != 0) return false;
          sc::MessageBox(term_, {kPassDone}).prompt("").waitKey();
          // The buttons keep the keyboard and the marks stay, so the same holder can be generated
          // again after changing them.
          continue;
        }
        if (b.how == sc::Exit::Tab) {
          at = 0;
          continue;
        }
        if (b.how == sc::Exit::BackTab) {
          at = 1;
          continue;
        }
        // Reached by the exit button and by any other key that leaves the row, such as Esc.
        break;
      }
    }
    return continueWithAnother(run_, kCol);
  }

  // The holder list; the unit of the register row chosen, nothing after Esc.
  std::optional<std::string> chooseHolder(bt::PickTable& lord) {
    // Filled side by side: line i of the list shows the holder whose key is units[i], so both must
    // get exactly one entry per register row. The key keeps the blanks of its fields because it is
    // later used as the start of an index key.
    std::vector<std::string> units, lines;
    for (lord.rows.goTop(); !lord.rows.eof(); lord.rows.skip()) {
      const std::string t = lord.rows.str("tipunt"), sect = lord.rows.str("codsect"), ord = lord.rows.str("codord");
      units.push_back(t + sect + ord);
      lines.push_back(t + " " + sect + " " + ord + " " + lord.rows.str("codclas") + " " + rtrim(lord.rows.str("texts")));
    }
    s_.put(kTop, kCol, kHolders);
    // The height is the number of holders plus 2, up to a limit set by the screen: on 25 rows, 3
    // holders give 5 rows and 40 holders give 17.
    sc::PickList list(term_, {kTop + 1, kCol, std::min(s_.rows() - kTop - 4, static_cast<int>(lines.size()) + 2), 70},
                      {}, lines);
    const sc::ListResult r = list.choose();
    s_.clearRow(kTop);
    if (r.how != sc::Exit::Enter || r.index < 0) return std::nullopt;
    return units[static_cast<size_t>(r.index)];
  }

  // Checks that the base has the holder at all, then writes in one step. The marks are read at the
  // moment of the button, not when the lists were left.
  void generate(const std::string& unit, Lists& l, const sc::PickList& chapters, const sc::PickList& types,
                int lastEnter) {
    bool inBase = false;
    if (!step_.run("untforin", "seek " + rtrim(unit), [&] { inBase = t_.base.seek(unit); })) return;
    if (!inBase) {
      // The blanks inside the key are dropped for the notice only: "31" with "1234" padded to 10
      // characters is shown as "311234".
      sc::MessageBox(term_, {kMissing1 + unit.substr(0, 2) + trim(unit.substr(2)) + kMissing2}).waitKey();
      return;
    }
    std::vector<std::string> codes;
    for (int i : chapters.markedLines()) codes.push_back(rowValue(l.lcap, i, "codind"));
    // The first two characters of a type line are its type code. The test for no lines keeps
    // lastEnter, which may be 0, from indexing an empty list.
    const std::string chosen =
        l.ltipi.lines.empty() ? std::string() : l.ltipi.lines[static_cast<size_t>(lastEnter)].substr(0, 2);
    step_.run(t_.batch.name(), "insert into " + t_.batch.name(), [&] {
      // With "26" the marked types are not looked at and only type-26 rows are written. Otherwise
      // each marked type is written in turn, for all the marked chapters.
      if (chosen == "26") {
        scrief(unit, codes);
      } else {
        for (int i : types.markedLines()) scriel(unit, l.ltipi.lines[static_cast<size_t>(i)].substr(0, 2), codes);
      }
      t_.batch.flush();
    });
  }

  static std::string rowValue(bt::PickTable& p, int i, const char* field) {
    p.rows.go(i + 1);
    return p.rows.str(field);
  }

  // Padded to the width the form has inside the index key; an unpadded form would shift the type
  // and chapter that follow it in the prefixes.
  std::string form() const { return padTo(defined_->chosen.form, 2); }

  // The ordinary writing: per type and chapter, the group of rows whose code has the chapter's
  // first four characters, passed over whole when the batch holds its first row.
  void scriel(const std::string& unit, const std::string& type, const std::vector<std::string>& codes) {
    tb::Table &base = t_.base, &batch = t_.batch;
    for (const std::string& code : codes) {
      // With a 12-character unit the prefix has 12 + 2 + 2 + 4 = 20 characters. A code "510402"
      // contributes "5104", so the whole group 5104 is taken, not just the marked line.
      const std::string prefix = unit + form() + type + padTo(code, 14).substr(0, 4);
      if (!base.seek(prefix)) continue;
      const std::string first = base.key();
      if (batch.seek(first, tb::Match::Whole)) {
        sc::MessageBox(term_, {kThere1 + first + kThere2}).waitKey();
        continue;
      }
      // The base is in `titind` order, which keeps the group together, so the first key with
      // another beginning ends it. Later rows of the group are not looked up in the batch.
      for (base.seek(prefix); !base.eof() && base.keyStartsWith(prefix); base.skip(1)) write();
    }
  }

  // The chapter-form-row writing: the type-26 rows whose chapter begins with the code, each
  // passed over alone when the batch holds it. A code longer than a chapter matches nothing.
  void scrief(const std::string& unit, const std::vector<std::string>& codes) {
    tb::Table &base = t_.base, &batch = t_.batch;
    for (const std::string& code : codes) {
      const std::string chapter = trim(code);
      if (chapter.size() > 4) continue;
      const std::string prefix = unit + form() + "26" + chapter;
      // The result of the seek needs no test: when nothing matches, the loop condition fails at
      // once and no row is written.
      for (base.seek(prefix); !base.eof() && base.keyStartsWith(prefix); base.skip(1)) {
        const std::string key = base.key();
        if (batch.seek(key, tb::Match::Whole)) {
          sc::MessageBox(term_, {kThere1 + key + kThere2}).waitKey();
          continue;
        }
        write();
      }
    }
  }

  void write() {
    // All rows written here have the chosen form, since the prefixes fix it. If `variante` has no
    // row for it, the count that came with the chosen variant and form is used.
    const std::optional<int> nrval = values_->of(form());
    appendBaseRow(t_.batch, t_.base, nrval.value_or(defined_->chosen.nrval));
  }

  // The order of the members counts: s_ is initialised from term_, and values_ refers into t_, so
  // it must be declared after it.
  Run& run_;
  sc::Terminal& term_;
  sc::Surface& s_;
  Step step_;
  PathTables t_;
  std::optional<bt::DefinedBatch> defined_;
  std::optional<Values> values_;
};

}  // namespace

void extinds(Run& run) {
  HandlerScope scope(run, erori, kModule);
  // A value left by an earlier operation would make openPathTables report failure and stop the
  // path before it began.
  run.varer = 0;
  Extraction(run).run();
  run.terminal->screen().clear();
}

}  // namespace kempa::maintenance
