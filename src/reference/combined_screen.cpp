// `generare`: the screen of the generation of combined indicators. The operator chooses a
// generated type, marks chapters and bases in two lists and presses "GENERARE indicatori"; each
// combination that is not there yet is appended under the whole-table lock.
#include <algorithm>

#include "common/guard.h"
#include "platform/screen/buttons.h"
#include "platform/screen/list.h"
#include "platform/screen/message.h"
#include "platform/screen/window.h"
#include "reference/actindds.h"
#include "reference/actindds_store.h"
#include "reference/combined.h"
#include "reference/combined_write.h"
#include "reference/frame.h"

namespace kempa::reference {

namespace {

namespace sk = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kTitle = "Nomenclatorul indicatorilor ";
constexpr const char* kTypeHeading = "Tip indicator";
constexpr const char* kTypeHint = "Marcare:ENTER";
constexpr const char* kChapterHeading = " Capitole ";
constexpr const char* kBaseHeading = " Titlu/Articol/Alineat";
constexpr const char* kMarkHint = "Marcare:F2=integrala,INS=selectiva";
constexpr const char* kNoChapter = "Atentie! Nu ati selectat nici un indicator !Tastati ENTER";
constexpr const char* kNoBase = "Atentie! Nu ati selectat nici o detaliere !Tastati ENTER";
constexpr const char* kGenerate = "GENERARE indicatori";
constexpr const char* kExit = "IESIRE";
constexpr const char* kDone = "SFIRSIT PRELUCRARE";
constexpr const char* kExists = "codul deja exista: ";
constexpr const char* kTable = "nomind";

// Where the three lists and the buttons stand (34 x 110 screen): the chapter and base lists
// wide enough for a whole short text (30) and its mark, and for their title.
constexpr std::size_t kNameShown = 30;
constexpr int kListTop = 3, kListRows = 26;
constexpr int kChapterCols = 4 + 1 + static_cast<int>(kNameShown) + 2 + 2;  // code, text, mark, frame
constexpr int kBaseCols = 6 + 1 + static_cast<int>(kNameShown) + 2 + 2;
constexpr int kTypeLeft = 0, kTypeCols = 110 - kChapterCols - kBaseCols;
constexpr int kChapterLeft = kTypeLeft + kTypeCols, kBaseLeft = kChapterLeft + kChapterCols;
constexpr int kButtonRow = 32;
static_assert(kTypeCols >= 30, "the type list keeps room for a type and most of its name");

void notice(Frame& f, const std::string& text) {
  sk::MessageBox box(f.term(), {text});
  box.prompt("");
  box.waitKey();
}

// The working tables `lcap` and `ltitl`, made anew each time the screen opens; the marks are
// written into them when the generation runs.
void writeWorkTables(Frame& f, const std::vector<ChapterRow>& caps, const std::vector<BaseRow>& bases,
                     const std::vector<int>& capMarks, const std::vector<int>& baseMarks) {
  Step s(f.run());
  s.run("lcap", "create lcap", [&] {
    std::vector<tb::Field> fields{tb::Field::character("bifa1", 1), tb::Field::character("codcap", 4),
                                  tb::Field::character("dencap", 30)};
    tb::Table t = tb::Table::create(f.run().local("lcap"), fields);
    for (std::size_t i = 0; i < caps.size(); ++i) {
      t.appendBlank();
      bool marked = std::find(capMarks.begin(), capMarks.end(), static_cast<int>(i)) != capMarks.end();
      t.setStr("bifa1", marked ? "v" : "");
      t.setStr("codcap", caps[i].codcap);
      t.setStr("dencap", caps[i].dencap);
    }
    t.close();
  });
  s.run("ltitl", "create ltitl", [&] {
    std::vector<tb::Field> fields{tb::Field::character("bifa2", 1), tb::Field::character("codtitl", 6),
                                  tb::Field::character("dentitl", 30)};
    tb::Table t = tb::Table::create(f.run().local("ltitl"), fields);
    for (std::size_t i = 0; i < bases.size(); ++i) {
      t.appendBlank();
      bool marked = std::find(baseMarks.begin(), baseMarks.end(), static_cast<int>(i)) != baseMarks.end();
      t.setStr("bifa2", marked ? "v" : "");
      t.setStr("codtitl", bases[i].codtitl);
      t.setStr("dentitl", bases[i].dentitl);
    }
    t.close();
  });
}

std::string lineOf(const std::string& code, std::size_t codeWidth, const std::string& name) {
  return padTo(code, codeWidth) + " " + padTo(name, kNameShown);
}

// `gennom` and `nomscrie`: builds the combinations of the marks and writes each that is not
// there yet. A refused lock asks whether to try again; "n" ends the run.
void generate(Frame& f, const std::string& type, const std::vector<std::string>& chapters,
              const std::vector<std::string>& bases) {
  tb::Table& t = f.t("nom");
  Step s(f.run());
  Nomenclator nom;
  if (!s.run(kTable, "select nomind", [&] { nom = loadNomenclator(t); })) return;
  for (const Indicator& c : buildCombinations(type, nom, chapters, bases)) {
    for (;;) {
      WriteOutcome o = WriteOutcome::written;
      if (!s.run(kTable, "append " + c.tipind + c.codind,
                 [&] { o = writeCombination(t, c, f.def().lockTries); }))
        return;
      if (o == WriteOutcome::exists) notice(f, kExists + c.tipind + "/" + c.codind);
      if (o != WriteOutcome::locked) break;
      sk::Answer a;
      do {
        a = f.ask({ft::kLockedElsewhere}, ft::kRetryDN, "dDnN");
      } while (!a.yes() && !a.no());
      if (a.no()) return;
    }
  }
}

}  // namespace

void generare(Frame& f) {
  sk::Terminal& term = f.term();
  sk::Window screen(term, sk::Rect{0, 0, term.rows(), term.cols()}, {}, sk::Window::Frame::None);
  screen.put(0, (term.cols() - static_cast<int>(std::string(kTitle).size())) / 2, kTitle);
  screen.put(kListTop - 1, kTypeLeft + 1, kTypeHeading);

  // 1. The generated type.
  std::vector<std::string> types, typeLines;
  Step s(f.run());
  s.run("nomtipi", "select nomtipi", [&] {
    tb::Table& t = f.t("tip");
    for (t.goTop(); !t.eof(); t.skip(1)) {
      if (t.deleted()) continue;
      std::string ty = rtrim(t.str("tipind"));
      if (ty < "09") continue;
      types.push_back(ty);
      typeLines.push_back(padTo(ty, 2) + " " + rtrim(t.str("dentip")));
    }
    t.goTop();
  });
  const int typeRows = std::clamp(static_cast<int>(typeLines.size()), 1, kListRows - 2);
  sk::PickList typeList(term, sk::Rect{kListTop, kTypeLeft, typeRows + 2, kTypeCols}, {}, typeLines);
  screen.put(kListTop + typeRows + 2, kTypeLeft + 1, kTypeHint);
  sk::ListResult chosen = typeList.choose();
  std::string type;
  if (chosen.how == sk::Exit::Enter && chosen.index >= 0) {
    type = types[static_cast<std::size_t>(chosen.index)];
    typeList.draw(true);  // the chosen type stays shown as chosen while the lists are marked
  }

  // 2. The two lists of the type.
  Nomenclator nom;
  s.run(kTable, "select nomind", [&] { nom = loadNomenclator(f.t("nom")); });
  const std::vector<ChapterRow> caps = chapterRows(nom);
  const std::vector<BaseRow> bases = baseRows(type, nom);
  writeWorkTables(f, caps, bases, {}, {});
  std::vector<std::string> capLines, baseLines;
  for (const auto& c : caps) capLines.push_back(lineOf(c.codcap, 4, c.dencap));
  for (const auto& b : bases) baseLines.push_back(lineOf(b.codtitl, 6, b.dentitl));

  screen.put(kListTop - 1, kChapterLeft + 1, kChapterHeading);
  sk::PickList capList(term, sk::Rect{kListTop, kChapterLeft, kListRows, kChapterCols}, kMarkHint, capLines);
  capList.multi('v').refuseEmpty({kNoChapter}, "");
  screen.put(kListTop + kListRows, kChapterLeft + 1, kMarkHint);
  screen.put(kListTop - 1, kBaseLeft + 1, kBaseHeading);
  sk::PickList baseList(term, sk::Rect{kListTop, kBaseLeft, kListRows, kBaseCols}, kMarkHint, baseLines);
  baseList.multi('v').refuseEmpty({kNoBase}, "");
  screen.put(kListTop + kListRows, kBaseLeft + 1, kMarkHint);
  sk::ButtonRow buttons(screen, kButtonRow, 30, {kGenerate, kExit});
  buttons.draw();

  // 3 to 5. The chapter list, the base list and the buttons, in turn; Tab moves between them.
  int focus = 0;
  for (;;) {
    if (focus == 0) {
      sk::ListResult r = capList.choose();
      focus = r.how == sk::Exit::BackTab ? 2 : 1;
    } else if (focus == 1) {
      sk::ListResult r = baseList.choose();
      focus = r.how == sk::Exit::BackTab ? 0 : 2;
    } else {
      sk::ButtonResult r = buttons.run();
      if (r.how == sk::Exit::Tab) {
        focus = 0;
      } else if (r.how == sk::Exit::BackTab) {
        focus = 1;
      } else if (r.how == sk::Exit::Enter && r.pushed == 0) {
        std::vector<std::string> chapters, marked;
        const std::vector<int> capMarks = capList.markedLines();
        const std::vector<int> baseMarks = baseList.markedLines();
        for (int i : capMarks) chapters.push_back(caps[static_cast<std::size_t>(i)].codcap);
        for (int i : baseMarks) marked.push_back(bases[static_cast<std::size_t>(i)].codtitl);
        writeWorkTables(f, caps, bases, capMarks, baseMarks);
        generate(f, type, chapters, marked);
        notice(f, kDone);
        buttons.focus(0);
      } else {
        break;  // "IESIRE", or Esc
      }
    }
  }
  term.screen().clear();
}

}  // namespace kempa::reference
