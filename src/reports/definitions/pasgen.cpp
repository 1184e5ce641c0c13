// The bulk maintenance of the selection parameters: OB and SP rewrite the runs of every
// selection row of a situation or of a work, and the change of CAP and ANT sets the layout
// numbers. The three tables are held for this workstation alone from start to exit.
#include <optional>

#include "common/guard.h"
#include "platform/screen/confirm.h"
#include "reports/definitions/ask.h"
#include "reports/definitions/definitions.h"
#include "reports/definitions/parel.h"
#include "reports/definitions/works.h"

namespace kempa::definitions {

namespace {

using reference::Frame;
using reference::MenuItem;
namespace sk = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kTitle = "Intretinere parametri de selectare ";
constexpr const char* kExitEsc = "Iesire ESC";
constexpr const char* kCorrect = "Corect d,n ";
constexpr const char* kColumn = "coloana";
constexpr const char* kUnitWithoutGroups = "Rinduri fara grupe, neschimbate: ";
constexpr const char* kWorkUndefined = "Lucrare nedefinita";
constexpr const char* kSituationUndefined = "Situatie nedefinita";
constexpr const char* kPressEnter = "     Tastati ENTER";

// These aliases must be the ones given in `m.tables` of pasgen, since the steps reach their tables
// through them.
constexpr const char* kWork = "lu";
constexpr const char* kPar = "pp";
constexpr const char* kDef = "pd";

constexpr int kHeadRow = 1, kListTop = 2, kListRows = 18, kNumberCol = 2, kColumnCol = 10;
// Beside the column list: the confirmation and the situation being rewritten.
constexpr int kAskRow = 4, kShowRow = 6, kSideCol = 40;

// The texts that differ between OB and the others.
struct Texts {
  const char* scope;
  const char* work;
  const char* situation;
  const char* shown;  // before the situation's code while it is rewritten
};
// The trailing blanks count: "Situatia:" is followed directly by the code on the screen. pasata
// uses the SP set for its questions too.
const Texts kObTexts{"Lucrare sau Situatie:l,s ", "Lucrare: ", "Situatie: ", "Situatia:"};
const Texts kSpTexts{"Lucrare sau Situatie: l,s ", "Lucrare:", "Situatie:", "Situatia: "};

struct Scope {
  bool work = false;
  std::string code;  // the work (2) or the situation (4)
};

// Asks for the kind of scope, then its code; Esc at the code gives nullopt and the caller stops.
// An answer other than 'l' is taken as a situation. That the situation exists is not checked here:
// pasata seeks it itself, and rewrite simply finds no rows.
std::optional<Scope> askScope(Frame& f, const Texts& t) {
  sk::Answer a = sk::confirmBox(f.term(), {}, t.scope, "ls");
  Scope s;
  s.work = a.is('l');
  sk::FieldResult r = s.work ? askText(f.term(), t.work, 2, sk::Picture::any(), workCodeCheck)
                             : askText(f.term(), t.situation, 4, sk::Picture::digits().mustFill());
  if (r.how == sk::Exit::Esc) return std::nullopt;
  s.code = r.text;
  return s;
}

std::vector<std::string> situations(Frame& f, const Scope& s) {
  if (s.work) return situationsOf(f, kWork, s.code);
  return {s.code};
}


// Gives 3 as "03" and 12 as "12". Callers number at most 20 columns from 1, so the result is two
// characters, as a group needs.
std::string two(int k) { return (k < 10 ? "0" : "") + std::to_string(k); }

// The column list: up to 20 amount columns, Esc ends it; confirmed with "Corect d,n ".
std::vector<std::string> columnList(Frame& f, const char* second) {
  for (;;) {
    f.redraw();
    f.setFoot(kExitEsc);
    f.put(kHeadRow, kColumnCol - 2, std::string(kColumn) + "   " + second, 30);
    std::vector<std::string> cols;
    int row = kListTop;
    // The limit equals the capacity of a run, so writeRun does not have to drop any column from
    // this list.
    while (cols.size() < static_cast<size_t>(kMaxGroups)) {
      // Rows 2 to 19 take 18 columns. For the nineteenth, `row` is 20: a key is awaited, the left
      // 40 positions are cleared and the entry goes on at row 2, still numbered 19.
      if (row >= kListTop + kListRows) {
        f.term().getKey();
        for (int r = kListTop; r < kListTop + kListRows; ++r) f.put(r, 0, "", 40);
        row = kListTop;
      }
      f.put(row, kNumberCol, std::to_string(cols.size() + 1), 3);
      sk::FieldResult r = f.input(row, kColumnCol, 2, sk::Picture::digits().mustFill(), {}, columnCheck);
      // Esc removes the number already shown for the unused entry and ends the list. In the first
      // row this gives an empty list, which rewrite stores as a blank run once it is confirmed.
      if (r.how == sk::Exit::Esc) {
        f.put(row, kNumberCol, "", 3);
        break;
      }
      cols.push_back(r.text);
      ++row;
    }
    for (;;) {
      sk::Answer a = f.confirm(kAskRow, kSideCol, kCorrect, "dn");
      if (a.is('d')) return cols;
      // Starts the whole list again: `cols` belongs to the outer loop and is empty on the next
      // pass. Other answers repeat the question.
      if (a.is('n')) break;
    }
  }
}

// OB (`byPosition`) and SP over every selection row in scope.
void rewrite(Frame& f, bool byPosition) {
  const Texts& t = byPosition ? kObTexts : kSpTexts;
  auto scope = askScope(f, t);
  if (!scope) return;
  std::vector<std::string> cols = columnList(f, byPosition ? "pozitia" : "linia");
  tb::Table& pp = f.t(kPar);
  int without = 0;
  Step s(f.run());
  for (const std::string& sit : situations(f, *scope)) {
    f.put(kShowRow, kSideCol, t.shown + sit, 30);
    // Shows the situation code before the step starts, since the rewriting itself puts nothing on
    // the screen.
    f.term().refresh();
    s.run("paspar", "replace parel", [&] {
      for (bool found = pp.seek(sit); found && !pp.eof() && pp.keyStartsWith(sit); pp.skip(1)) {
        std::vector<Group> old = readRun(pp.str("parel"));
        // A row without groups has no line or position to keep: it is left as it is.
        std::string kept = old.empty() ? "" : byPosition ? old[0].line : old[0].pos;
        // A first group cut short counts as missing too: "0501" followed by blanks is read as
        // column 05, position 01 and a blank line, so OB skips the row and counts it.
        if (kept.find(' ') != std::string::npos || kept.empty()) {
          ++without;
          continue;
        }
        std::vector<Group> run;
        for (size_t k = 0; k < cols.size(); ++k)
          run.push_back(byPosition ? Group{cols[k], two(static_cast<int>(k) + 1), kept}
                                   : Group{cols[k], kept, two(static_cast<int>(k) + 1)});
        pp.setStr("parel", writeRun(run));
      }
      // One flush per situation, after all its rows are replaced.
      pp.flush();
    });
  }
  if (without > 0) f.message({kUnitWithoutGroups + std::to_string(without)});
}

void paspac(Frame& f) { rewrite(f, true); }
void paspal(Frame& f) { rewrite(f, false); }

// Also leaves `pd` on the row found, which pasata needs for its replacement. If the step fails
// before the seek is done, `found` stays false and the situation counts as undefined.
bool seekDef(Frame& f, const std::string& sit) {
  bool found = false;
  Step s(f.run());
  s.run("pasdef", "seek " + rtrim(sit), [&] { found = f.t(kDef).seek(sit, tb::Match::Whole); });
  return found;
}

// Blank is accepted because pasata reads it as "leave the stored number". Otherwise three digits
// are needed: "007" passes, "7" and "12" are refused.
sk::Verdict blankOrThree(const std::string& text) {
  std::string t = rtrim(text);
  if (t.empty() || (t.size() == 3 && t.find_first_not_of("0123456789") == std::string::npos))
    return sk::Verdict::ok();
  return sk::Verdict::refuse();
}

void pasata(Frame& f) {
  auto scope = askScope(f, kSpTexts);
  if (!scope) return;
  std::vector<std::string> sits = situations(f, *scope);
  // Both checks come before the numbers are asked for: a work must have at least one situation,
  // and a single situation must be in `pasdef`.
  if (scope->work && sits.empty()) {
    f.message({kWorkUndefined}, true, kPressEnter);
    return;
  }
  if (!scope->work && !seekDef(f, scope->code)) {
    f.message({kSituationUndefined}, true, kPressEnter);
    return;
  }
  f.redraw();
  const std::string antLabel = scope->work ? "ANT: " : "ANT ";
  const std::string capLabel = scope->work ? "CAP: " : "CAP ";
  // Columns follow from the label lengths. For a work the labels have 5 characters, so ANT is
  // typed at 7, its neighbour label stands at 13 and CAP is typed at 18; for a situation these are
  // 6, 12 and 16.
  const int antCol = 2 + static_cast<int>(antLabel.size());
  const int capLabelCol = antCol + 6;
  const int capCol = capLabelCol + static_cast<int>(capLabel.size());
  std::string ant, cap;
  for (;;) {
    f.put(kHeadRow, 2, antLabel, static_cast<int>(antLabel.size()));
    f.put(kHeadRow, capLabelCol, capLabel, static_cast<int>(capLabel.size()));
    ant = rtrim(f.input(kHeadRow, antCol, 3, sk::Picture::digits(), {}, blankOrThree).text);
    cap = rtrim(f.input(kHeadRow, capCol, 3, sk::Picture::digits(), {}, blankOrThree).text);
    sk::Answer a = f.confirm(kAskRow, kSideCol, kCorrect, "dn");
    if (a.is('d')) break;
    // 'n' asks for both numbers again; an answer that is neither 'd' nor 'n' leaves without
    // changing anything.
    if (!a.is('n')) return;
  }
  tb::Table& pd = f.t(kDef);
  Step s(f.run());
  for (const std::string& sit : sits) {
    // The seek must come directly before the replacement, since setStr writes to the row `pd`
    // stands on. A situation of the work that has no definition is passed over.
    if (!seekDef(f, sit)) continue;
    f.put(kShowRow, kSideCol, "Situatia: " + sit, 30);
    s.run("pasdef", "replace cap,antet", [&] {
      // A number left blank keeps its stored value, so ANT and CAP can be changed independently.
      if (!ant.empty()) pd.setStr("antet", ant);
      if (!cap.empty()) pd.setStr("cap", cap);
      pd.flush();
    });
  }
}

}  // namespace

std::vector<MenuItem> fMenu() {
  return {
      MenuItem::heading("Utilitati parametrii"),
      MenuItem::separator("==================="),
      MenuItem::bar("OB=coloana+pozitie", 'O', "ob", true),
      MenuItem::separator("-------------------"),
      MenuItem::bar("SP=coloana+linie  ", 'S', "sp", true),
      MenuItem::separator("--------------------"),
      MenuItem::bar("Modificare CAP,ANT", 'M', "capant", true),
      MenuItem::separator("--------------------"),
      MenuItem::bar("Iesire   ", 'I', reference::step::kExit),
  };
}

void pasgen(Run& run) {
  reference::Maintainer m;
  m.module = "pasgen";
  // The steps replace fields without taking any lock of their own; they depend on the tables being
  // held alone from here on, so that no other workstation changes a row between its reading and
  // its writing.
  m.tables = {{"lucrare", kWork, "codluc", true}, {"paspar", kPar, "par", true}, {"pasdef", kDef, "sit", true}};
  m.menu = fMenu();
  m.title = kTitle;
  // The keys have to equal the names in the bars of fMenu.
  m.steps["ob"] = paspac;
  m.steps["sp"] = paspal;
  m.steps["capant"] = pasata;
  reference::runMaintainer(run, m);
}

}  // namespace kempa::definitions
