// The selection for printing, `sel` and `sel_bnr`: `l11` made again from its template, the
// definitions, the central base and the indicator nomenclator opened shared, and the screen
// `seldate` in passes, each choosing a work and all holders or a group and running the
// selection as often as the operator asks. The two modules differ only in the zero amounts.
#include <algorithm>
#include <optional>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/text.h"
#include "platform/screen/buttons.h"
#include "platform/screen/help.h"
#include "platform/screen/list.h"
#include "platform/screen/message.h"
#include "platform/screen/radio.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "reports/definitions/definitions.h"
#include "reports/definitions/selection.h"
#include "reports/definitions/take.h"

namespace kempa::definitions {

namespace {

namespace sk = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kTitle = "SELECTARE PENTRU EDITARE";
constexpr const char* kWorksCaption = "Lucrari";
constexpr const char* kHoldersCaption = "Titulari";
constexpr const char* kFoot = "F1=Explicatii suplimentare   ESC=selectare   TAB=parcurgere";
constexpr const char* kAll = "Toti titularii";
constexpr const char* kGroup = "Grup titulari";
constexpr const char* kNoWork = "nu s-a selectat lucrarea ";
constexpr const char* kNoGroupTaken = "nu s-a selectat grupul de titulari ";
constexpr const char* kPressEnterLow = "tastati ENTER";
constexpr const char* kChosen = "S-au selectat: lucrarea=";
constexpr const char* kChosenGroup = " grupul titulari=";
constexpr const char* kRunButton = "SELECTARE date ";
constexpr const char* kExitButton = "IESIRE ";
constexpr const char* kDone = "SFIRSIT selectare";
constexpr const char* kNoParameters = "Situatie fara parametrii ";
constexpr const char* kNoParametersPrompt = "        Tastati ENTER";
constexpr const char* kWorking = "situatia ";
constexpr const char* kNoGroup = "fara grup";
// Must equal the all-holders code that selectare tests for; any other text would be looked up as a
// group in unitsel.
constexpr const char* kAllCode = "**";
constexpr const char* kHelpTitle = "Explicatii ";
constexpr const char* kHelpPrompt = "Tastati Enter!";

// Where things stand on the screen.
constexpr int kTitleRow = 1, kCaptionRow = 3, kMsgRow1 = 24, kMsgRow2 = 25, kChoiceRow = 20,
              kButtonRow = 22;
constexpr sk::Rect kWorksRect{4, 2, 14, 52};
constexpr int kRadioRow = 4, kRadioCol = 60;
constexpr sk::Rect kGroupsRect{8, 58, 10, 50};

// The F1 page.
const sk::HelpPage& helpselPage() {
  static const sk::HelpPage page = {
      "Lucrarea si titularii se iau din listele lor cu ESC (sau ENTER);",
      "TAB trece de la o lista la urmatoarea.",
      "Procedura selecteaza din baza centrala dupa parametrii stabiliti",
      "in \"Pregatire editare\" (tabelele pasdef, paspar, lucrare si unitsel).",
      "Lucrarea da situatiile ale caror indicatori se selecteaza.",
      "Titularii sunt fie toti titularii bazei centrale, fie membrii",
      "grupului ales, in structura de indicatori data de parametri.",
      "Rezultatul este in tabela de lucru l11.",
  };
  return page;
}

// Runs from the F1 trap set in selection, so the page can be called up while the lists, the radio
// or the buttons wait for a key.
void helpsel(sk::Terminal& t) { sk::showHelp(t, kHelpTitle, {helpselPage()}, kHelpPrompt); }

using Tables = SelectionFiles;

// l11 deleted and made again, empty, from l11x; a missing template goes to the handler.
bool remakeL11(Run& run, Step& s) {
  // The namespace is spelled out because this function hides the two-path remakeL11 of the
  // enclosing namespace; without it the call would not compile.
  return s.open("l11x", "use l11x", [&] { definitions::remakeL11(run.local("l11x"), run.local("l11.dbf")); });
}

// Six tables are opened read-only with deleted rows hidden, each under the tag given here. Only
// l11 is opened for writing, exclusively, so it must already have been made again by remakeL11.
bool openTables(Run& run, Step& s, Tables& t) {
  auto shared = [&](tb::Table& into, const char* name, const char* tag) {
    s.open(name, std::string("use ") + name, [&] { into = openForSelection(run.shared(name), tag); });
  };
  shared(t.lucrare, "lucrare", "codluc");
  shared(t.pasdef, "pasdef", "sit");
  shared(t.paspar, "paspar", "par");
  shared(t.unitsel, "unitsel", "gru");
  shared(t.untforin, "untforin", "indtit");
  shared(t.nomind, "nomind", "cheie1");
  s.open("l11", "use l11 exclusive", [&] { t.l11 = tb::Table::open(run.local("l11"), {tb::Access::Exclusive}); });
  // The results of the single openings are not looked at; run.varer, cleared in selection, decides
  // for all of them.
  return run.varer == 0;
}

// The lines of a pick table made again by a distinct-rows query over `src`.
std::vector<std::string> remakePick(Run& run, Step& s, tb::Table& src, const std::string& name,
                                    const std::vector<std::string>& fields) {
  // Declared outside the step so that the lines outlive the pick table, which is local to the
  // lambda.
  std::vector<std::string> lines;
  s.run(name, "select distinct into " + name, [&] {
    tb::distinctTo(src, run.local(name + ".dbf"), fields);
    tb::Table p = tb::Table::open(run.local(name), {tb::Access::Exclusive, true});
    for (p.goTop(); !p.eof(); p.skip(1)) {
      std::string line;
      // One blank between fields fixes the positions at which pass() cuts the lines apart;
      // changing the separator or the field order means changing those cuts too.
      for (size_t i = 0; i < fields.size(); ++i) line += (i ? " " : "") + p.str(fields[i]);
      lines.push_back(line);
    }
  });
  return lines;
}

void message(sk::Terminal& t, const std::string& text, const std::string& prompt) {
  sk::MessageBox(t, {text}).beep().prompt(prompt).waitEnter();
}

// Holds references only: the run, its terminal and the tables must outlive it. The terminal
// pointer is dereferenced in the constructor, so it must not be null.
class Seldate {
 public:
  Seldate(Run& run, Tables& t, Zeros zeros) : run_(run), t_(t), term_(*run.terminal), zeros_(zeros) {}

  void run() {
    // Each pass starts from a fresh screen and freshly made lists; true asks for another pass,
    // false ends the screen.
    while (pass()) {
    }
    term_.screen().clear();
  }

 private:
  void drawScreen() {
    sk::Surface& s = term_.screen();
    s.clear();
    // Centres the title by its length: 24 characters on a screen of 120 columns start at column
    // (120 - 24) / 2 = 48.
    s.put(kTitleRow, (s.cols() - static_cast<int>(std::string(kTitle).size())) / 2, kTitle);
    s.put(kCaptionRow, kWorksRect.left + 1, kWorksCaption);
    s.put(kCaptionRow, kRadioCol, kHoldersCaption);
    s.put(s.rows() - 1, 2, kFoot);
    s.clearRow(kMsgRow1);
    s.clearRow(kMsgRow2);
  }

  // One pass; false when the screen ends.
  bool pass() {
    drawScreen();
    Step s(run_);
    std::vector<std::string> works = remakePick(run_, s, t_.lucrare, "tabluc", {"codluc", "denluc"});
    sk::PickList workList(term_, kWorksRect, {}, works);
    Take w = takeEntry(workList);
    if (w.esc) return false;

    sk::RadioGroup radio(term_.screen(), kRadioRow, kRadioCol, {kAll, kGroup});
    radio.select(0);
    radio.run();
    // Follows the order of the labels given to the radio: 0 is all holders, 1 is a group.
    bool byGroup = radio.selected() == 1;

    // These values stand when no group is asked for: the code makes selectare take all holders,
    // the name only serves the line shown to the operator.
    std::string groupCode = kAllCode, groupName = kAll;
    Take g;
    // Built only for a group, but declared out here because the chosen line is read from it
    // further down, when the local list of groups is gone.
    std::optional<sk::PickList> groupList;
    if (byGroup) {
      std::vector<std::string> groups = remakePick(run_, s, t_.unitsel, "tabgru", {"gru", "codsect", "dengru"});
      groupList.emplace(term_, kGroupsRect, std::string(), groups);
      g = takeEntry(*groupList);
    }
    // Checked only after the holders have been chosen too, so the operator goes through the whole
    // screen before the message. It must come before the line is fetched, since a negative index
    // cast to size_t would point far outside the list.
    if (w.index < 0) {
      message(term_, kNoWork, kPressEnterLow);
      return true;
    }
    if (byGroup && g.index < 0) {
      message(term_, kNoGroupTaken, kPressEnterLow);
      return true;
    }
    const std::string& work = works[static_cast<size_t>(w.index)];
    // The line is the code, a blank and the name: "05 Buget anual" gives "05" and "Buget anual".
    // The length test keeps substr from starting beyond a short line.
    std::string workCode = work.substr(0, 2), workName = work.size() > 3 ? work.substr(3, 15) : "";
    if (byGroup) {
      const std::string& e = groupList->line(g.index);
      groupCode = e.substr(0, 2);
      // Two characters of gru, a blank, one of codsect and a blank put the name at position 5: "07
      // 2 Scoli" gives "07" and "Scoli".
      groupName = e.size() > 5 ? e.substr(5, 15) : "";
    }
    term_.screen().putField(kChoiceRow, 2,
                            kChosen + workCode + "/" + rtrim(workName) + kChosenGroup + groupCode + "/" +
                                rtrim(groupName),
                            term_.screen().cols() - 4);

    sk::ButtonRow buttons(term_.screen(), kButtonRow, 30, {kRunButton, kExitButton});
    // The same choice can be run again and again. l11 is not emptied in between, as it is made
    // only once before the first pass, so each run appends its rows to those already there.
    for (;;) {
      sk::ButtonResult b = buttons.run();
      // Esc goes back to a new choice, while the exit button below ends the whole screen.
      if (b.how == sk::Exit::Esc) return true;
      if (b.pushed == 1) {
        term_.screen().clear();
        return false;
      }
      if (b.pushed != 0) continue;
      buttons.focus(0);
      select(workCode, groupCode);
      sk::MessageBox(term_, {kDone}).prompt("").waitKey();
      term_.screen().clearRow(kMsgRow1);
    }
  }

  // Connects the selection, which knows no screen, to the terminal: selectare calls these notices
  // as it goes. After noParameters it carries on with the next situation, after noGroup it returns
  // without writing a row.
  void select(const std::string& work, const std::string& group) {
    SelectionNotices n;
    n.noParameters = [this](const std::string& sit) { message(term_, kNoParameters + sit, kNoParametersPrompt); };
    n.working = [this](const std::string& sit) {
      // The row is cleared first, otherwise a shorter situation code would leave the end of the
      // previous one standing.
      term_.screen().clearRow(kMsgRow1);
      term_.screen().put(kMsgRow1, 2, kWorking + sit);
    };
    n.noGroup = [this] { sk::MessageBox(term_, {kNoGroup}).prompt("").waitKey(); };
    Step s(run_);
    // The selector keeps a reference to this view, so it has to live until selectare returns.
    SelectionTables v = t_.view();
    s.run("untforin", "selectare", [&] {
      selectare(v, work, group, zeros_, n);
      // Flushed inside the step, so the rows are written out before the closing message and a
      // failure here is met like one in the selection itself.
      t_.l11.flush();
    });
  }

  Run& run_;
  Tables& t_;
  sk::Terminal& term_;
  Zeros zeros_;
};

// The order matters: the handler scope comes first so that the steps after it report under this
// module's name, and l11 is made again before openTables takes it exclusively. Locals go in
// reverse order, so the tables are released while the handler is still in place.
void selection(Run& run, const char* module, Zeros zeros) {
  sk::Terminal& term = *run.terminal;
  HandlerScope scope(run, erori, module);
  run.varer = 0;
  Step s(run);
  if (!remakeL11(run, s)) return;
  sk::KeyTrap f1(term, sk::key::F1, [&term] { helpsel(term); });
  Tables t;
  if (!openTables(run, s, t)) return;
  Seldate(run, t, zeros).run();
}

}  // namespace

// With skip, a base row whose amount groups hold 120, 0 and 35 gives two l11 rows.
void sel(Run& run) { selection(run, "sel", Zeros::skip); }
// With write, the same base row gives three, the zero among them.
void sel_bnr(Run& run) { selection(run, "sel_bnr", Zeros::write); }

}  // namespace kempa::definitions
