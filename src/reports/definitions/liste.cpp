// The check lists `listl` (a batch of the working directory) and `liste` (the central base): one
// implementation, their differences as the data of a Twin. The operator chooses a form, marks
// columns, holders and chapters, and displays ("Afisare") or lists ("Listare") the amounts as
// often as wanted. The source is held for this workstation alone from its opening to the end,
// because the gathering writes a temporary tag into its index.
#include <algorithm>
#include <cctype>
#include <optional>

#include "common/erori.h"
#include "common/guard.h"
#include "common/registry.h"
#include "common/run.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/screen/encoding.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"
#include "reports/definitions/checklists.h"
#include "reports/definitions/lista.h"
#include "reports/definitions/liste_gather.h"

namespace kempa::definitions {

namespace {

namespace sc = kempa::screen;
namespace tb = kempa::table;

const std::string kWindowTitle = std::string(81, ' ') + "LISTE DE VERIFICARE ";
constexpr const char* kBatchList = "Alegere=ENTER, Iesire=ESC";
constexpr const char* kHeadingT = "Mod de afisare<<Titulari/indicatori(t)";
constexpr const char* kAskMode = "Mod de afisare<<Titulari/indicatori(t),Indicatori/titulari(i)>>:";
constexpr const char* kBadMode = "Mod de afisare eronat: tastati t sau i";
constexpr const char* kHelp1 = "Alegere coloane, OPC, indicatori : selectiv = INSERT, integral = F2 ";
constexpr const char* kHelp2 = "Trecerea la lista urmatoare = TAB ";
constexpr const char* kFormList = "Alegere ENTER ";
constexpr const char* kMarking = "Marcare:INS=selectiv,F2=integrala";
constexpr const char* kColumns = "Coloane ";
constexpr const char* kHolders = "Titulari ";
constexpr const char* kChapters = "Indicatori :";
constexpr const char* kNoColumn = "Atentie! Nu ati selectat nici o coloana !Tastati ENTER";
constexpr const char* kNoHolder = "Atentie! Nu ati selectat nici un titular !Tastati ENTER";
constexpr const char* kNoChapter = "Atentie! Nu ati selectat nici un capitol !Tastati ENTER";
constexpr const char* kGridT = "Titulari / indicatori";
constexpr const char* kGridI = "Indicatori / titulari";
constexpr const char* kDoneT = "LISTAREA S-A FACUT IN FISIERUL TITIND.";
constexpr const char* kDoneI = "LISTAREA S-A FACUT IN FISIERUL INDTIT.";
constexpr const char* kFileT = "titind.";
constexpr const char* kFileI = "indtit.";
constexpr const char* kNotBatch = "Tabela nu are structura unui lot ";
const std::vector<std::string> kButtons = {"Afisare", "Listare", "Iesire"};

constexpr int kModeRow = 1, kHelp1Row = 2, kHelp2Row = 3, kLabelRow = 5, kListTop = 6;

// How a pass of the check-list window ended.
enum class After { Pass, End };

class CheckList {
 public:
  CheckList(Run& run, const Twin& twin) : run_(run), twin_(twin), term_(*run.terminal) { step_.emplace(run); }

  void run() {
    sc::Window win(term_, {0, 0, term_.rows(), term_.cols()}, kWindowTitle, sc::Window::Frame::Double);
    win_ = &win;
    if (twin_.batch) {
      // Stay in the batch list until Esc there, or "Iesire".
      for (;;) {
        std::optional<std::string> name = chooseBatch();
        if (!name) break;
        if (!openTables(*name)) {
          closeTables();
          continue;
        }
        After a = passes();
        closeTables();
        if (a == After::End) break;
      }
    } else if (openTables("untforin")) {
      passes();
    }
    closeTables();
    win_ = nullptr;
  }

 private:
  // -- Start -------------------------------------------------------------------------------

  std::optional<std::string> chooseBatch() {
    win_->clear();
    std::vector<std::string> files = sc::matchingFiles(run_.workdir, "lot*.dbf");
    std::vector<std::string> lines;
    for (const std::string& f : files) lines.push_back(sc::fromUtf8(f.substr(0, f.size() - 4)));
    sc::PickList list(term_, sc::centered(term_, std::min(term_.rows() - 6, 16), 30), kBatchList, lines);
    for (;;) {
      sc::ListResult r = list.choose();
      if (r.how == sc::Exit::Esc) return std::nullopt;
      if (r.how == sc::Exit::Enter && r.index >= 0) return files[static_cast<size_t>(r.index)];
    }
  }

  bool openTables(const std::string& sourceName) {
    run_.varer = 0;
    bool batch = twin_.batch;
    std::string src = batch ? sourceName.substr(0, sourceName.find('.')) : sourceName;
    auto ro = tb::OpenOptions{tb::Access::Shared, true};
    step_.emplace(run_);
    step_->open("nomind", "use nomind", [&] { nomind_ = tb::Table::open(run_.shared("nomind"), ro); });
    step_->open(src, "use " + src + " exclusive", [&] {
      source_ = tb::Table::open(batch ? run_.local(src) : run_.shared(src), {tb::Access::Exclusive});
      for (const std::string& f : batchFields())
        if ((batch || f != "octbl") && source_.findField(f) < 0) {
          source_.close();
          throw Error(tb::err::kFieldUnknown, kNotBatch + quote(src + "." + f), "use " + src);
        }
    });
    step_->open("nomform", "use nomform", [&] { nomform_ = tb::Table::open(run_.shared("nomform"), ro); });
    step_->open("nomcol", "use nomcol", [&] { nomcol_ = tb::Table::open(run_.shared("nomcol"), ro); });
    step_->open("nomopc", "use nomopc", [&] { nomopc_ = tb::Table::open(run_.shared("nomopc"), ro); });
    step_->open("colbr", "use colbr exclusive", [&] {
      colbr_ = tb::Table::open(run_.local("colbr"), {tb::Access::Exclusive});
    });
    step_->open("temp", "use temp exclusive", [&] {
      temp_ = tb::Table::open(run_.local("temp"), {tb::Access::Exclusive});
    });
    if (run_.varer) return false;
    bool ok = step_->run("temp", "zap colbr, temp; lform", [&] {
      colbr_.zap();
      temp_.zap();
      buildForms();
    });
    return ok && run_.varer == 0;
  }

  // `lform`: the distinct input forms with their short names.
  void buildForms() {
    forms_.clear();
    nomform_.setOrder("codform");
    for (nomform_.goTop(); !nomform_.eof(); nomform_.skip()) {
      if (rtrim(nomform_.str("tipform")) != "v") continue;
      std::string code = nomform_.str("codform");
      if (!forms_.empty() && forms_.back().substr(0, 2) == code) continue;
      forms_.push_back(code + " " + nomform_.str("dens"));
    }
  }

  void closeTables() {
    for (tb::Table* t : {&nomind_, &source_, &nomform_, &nomcol_, &nomopc_, &colbr_, &temp_}) {
      try {
        t->close();
      } catch (const Error&) {
      }
    }
  }

  // -- Passes of the check-list window -----------------------------------------------------

  After passes() {
    for (;;) {
      win_->clear();
      if (twin_.askMode) {
        std::optional<bool> mode = askMode();
        if (!mode) return After::Pass;
        byIndicator_ = *mode;
      } else {
        win_->put(kModeRow, 1, kHeadingT);
        byIndicator_ = false;
      }
      win_->put(kHelp1Row, 1, kHelp1);
      win_->put(kHelp2Row, 1, kHelp2);
      std::string form = chooseForm();
      if (afiscol(form) == After::End) return After::End;
    }
  }

  // true for mode i; nothing after Esc.
  std::optional<bool> askMode() {
    sc::Field f(*win_, kModeRow, 1, kAskMode, 1);
    f.value("t").validate([](const std::string& t) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t.empty() ? ' ' : t[0])));
      if (c == 't' || c == 'i') return sc::Verdict::ok();
      return sc::Verdict::refuse({kBadMode});
    });
    sc::FieldResult r = f.read();
    if (r.how == sc::Exit::Esc) return std::nullopt;
    return std::tolower(static_cast<unsigned char>(r.text[0])) == 'i';
  }

  // The form list is left only by choosing a form.
  std::string chooseForm() {
    sc::PickList list(term_, {kListTop + 1, 2, std::min(term_.rows() - kListTop - 4, 16), 40}, kFormList, forms_);
    for (;;) {
      sc::ListResult r = list.choose();
      if (r.how == sc::Exit::Enter && r.index >= 0) return forms_[static_cast<size_t>(r.index)].substr(0, 2);
    }
  }

  // -- Marking ----------------------------------------------------------------------------

  After afiscol(const std::string& form) {
    std::vector<ColumnEntry> cols;
    std::vector<HolderEntry> holders;
    std::vector<ChapterEntry> chapters;
    if (!step_->run("nomcol", "lcol, lorg, lind", [&] {
          cols = buildColumns(nomcol_, form);
          holders = buildHolders(nomopc_, twin_);
          chapters = buildChapters(nomind_);
        }))
      return After::Pass;

    int top = kListTop + 1, rows = term_.rows() - top - 5;
    win_->put(kLabelRow, 0, kColumns);
    win_->put(kLabelRow, 22, kHolders);
    win_->put(kLabelRow, 72, kChapters);
    std::vector<std::string> colLines, holderLines, chapterLines;
    for (const auto& c : cols) colLines.push_back(c.codcol + " " + c.dens);
    for (const auto& h : holders)
      holderLines.push_back(h.codsect + " " + h.codclas + " " + h.codord + " " + h.texts);
    for (const auto& c : chapters) chapterLines.push_back(c.codind + " " + c.texts);
    sc::PickList colList(term_, {top, 1, rows, 22}, kMarking, colLines);
    sc::PickList holderList(term_, {top, 23, rows, 50}, kMarking, holderLines);
    sc::PickList chapterList(term_, {top, 73, rows, 36}, kMarking, chapterLines);
    struct Marking {
      sc::PickList& list;
      const char* empty;
    };
    for (Marking m : {Marking{colList, kNoColumn}, Marking{holderList, kNoHolder}, Marking{chapterList, kNoChapter}}) {
      m.list.multi(sc::kMarkByte).testOnTab().refuseEmpty({m.empty}, "");
      m.list.choose();
    }

    Gathering g;
    g.twin = &twin_;
    g.byIndicator = byIndicator_;
    g.form = form;
    for (int i : colList.markedLines()) g.columns.push_back(cols[static_cast<size_t>(i)]);
    for (int i : holderList.markedLines()) g.holders.push_back(holders[static_cast<size_t>(i)]);
    for (int i : chapterList.markedLines()) g.chapters.push_back(chapters[static_cast<size_t>(i)]);

    // The buttons; wbuton has no arrow keys to release here: the row owns its keys.
    sc::ButtonRow buttons(*win_, win_->rows() - 2, 30, kButtons);
    buttons.hot("ALI").focus(0);
    for (;;) {
      sc::ButtonResult r = buttons.run();
      if (r.how == sc::Exit::Esc) return After::Pass;
      if (r.how != sc::Exit::Enter) continue;
      switch (vbuton(r.pushed, g, colList, holderList, chapterList)) {
        case 0: buttons.focus(1); break;
        case 1: break;
        default: return After::End;
      }
    }
  }

  // The action of a pushed button: 0 display, 1 listing, 2 exit.
  int vbuton(int pushed, const Gathering& g, sc::PickList& cols, sc::PickList& holders,
             sc::PickList& chapters) {
    if (pushed == 0) afisare(g, holders, chapters);
    else if (pushed == 1) listare();
    (void)cols;
    return pushed;
  }

  // -- Display ------------------------------------------------------------------------------

  void review(const sc::PickList& from) {
    std::vector<std::string> lines;
    for (int i : from.markedLines()) lines.push_back(from.line(i));
    sc::PickList grid(term_, sc::centered(term_, std::min(term_.rows() - 4, 20), 60), {}, lines);
    grid.choose();
  }

  void afisare(const Gathering& g, sc::PickList& holders, sc::PickList& chapters) {
    if (!step_->run("colbr", "colbr", [&] { fillColbr(colbr_, g.columns); })) return;
    if (twin_.reviewHolders) review(holders);
    review(chapters);
    Gathering shown = g;
    shown.progress = [this](const std::string& line) {
      win_->putField(win_->rows() - 1, win_->cols() - 40, line, 40);
    };
    bool ok = step_->run("temp", "index on " + tempTagName(twin_, byIndicator_), [&] {
      gather(source_, nomind_, nomopc_, temp_, shown);
    });
    win_->fill(win_->rows() - 1, win_->cols() - 40, 1, 40);
    if (!ok) return;
    sc::Window result(term_, {0, 0, term_.rows(), term_.cols()}, {}, sc::Window::Frame::Double);
    sc::BrowseGrid grid(term_, temp_, {1, 1, term_.rows() - 2, term_.cols() - 2},
                        byIndicator_ ? kGridI : kGridT);
    grid.readOnly();
    grid.column("cod", "Cod", true).column("denumire", "denumire", true);
    for (size_t i = 0; i < g.columns.size(); ++i) {
      std::string pos = (i < 9 ? "0" : "") + std::to_string(i + 1);
      grid.column("val" + pos, rtrim(g.columns[i].dens), true);
    }
    temp_.goTop();
    grid.run();
  }

  // -- Listing -------------------------------------------------------------------------------

  void listare() {
    const char* file = byIndicator_ ? kFileI : kFileT;
    bool ok = step_->run("temp", std::string("list to ") + file, [&] {
      lista(colbr_, temp_, run_.workdir / file);
    });
    if (ok) sc::MessageBox(term_, {byIndicator_ ? kDoneI : kDoneT}).prompt("").waitKey();
  }

  Run& run_;
  const Twin& twin_;
  sc::Terminal& term_;
  std::optional<Step> step_;  // made anew at each opening: a failed open of one batch binds no other
  sc::Window* win_ = nullptr;  // the check-list window while run() runs
  tb::Table nomind_, source_, nomform_, nomcol_, nomopc_, colbr_, temp_;
  std::vector<std::string> forms_;  // lform: "codform dens"
  bool byIndicator_ = false;        // the mode of the pass: which file a listing writes
};

void checkList(Run& run, const Twin& twin) {
  HandlerScope scope(run, erori, twin.module);
  run.varer = 0;
  CheckList(run, twin).run();
  run.terminal->screen().clear();
}

}  // namespace

void listl(Run& run) { checkList(run, kListl); }
void liste(Run& run) { checkList(run, kListe); }

void registerChecklists(Registry& r) {
  r.add("anc", anc);
  r.add("ecr", ecr);
  r.add("listl", listl);
  r.add("liste", liste);
}

}  // namespace kempa::definitions
