// The listings of the situation maintenance: one situation, or every situation of a work, on
// the entry screen, row by row and group by group.
#include "common/guard.h"
#include "platform/screen/message.h"
#include "reports/definitions/ask.h"
#include "reports/definitions/pas_impl.h"
#include "reports/definitions/works.h"

namespace kempa::definitions {

namespace {

using reference::Frame;
namespace sk = kempa::screen;
namespace tb = kempa::table;

constexpr const char* kAskSit = "SIT ";
constexpr const char* kAskWork = "LUC ";
constexpr const char* kWaitRow = "Tastati ENTER ";
constexpr const char* kGoOn = "Continuare:ENTER,Iesire:ESC   ";
constexpr const char* kTotal = "TOTAL SECTOR";
constexpr const char* kHolders = "TITULARI";

// Holds copies of the fields, so paslis can wait for keys between rows without depending on where
// `pp` stands.
struct ParRow {
  std::string codform, tipind, indsel, untsel, parel;
};

// The selection rows of `sit` in tag order.
std::vector<ParRow> rowsOf(Frame& f, const std::string& sit) {
  std::vector<ParRow> out;
  tb::Table& pp = f.t(kPar);
  Step s(f.run());
  s.run("paspar", "seek " + rtrim(sit), [&] {
    // The situation code leads the key, so its rows are neighbours and the walk ends at the first
    // key that starts differently.
    for (bool found = pp.seek(sit); found && !pp.eof() && pp.keyStartsWith(sit); pp.skip(1))
      out.push_back({pp.str("codform"), pp.str("tipind"), pp.str("indsel"), pp.str("untsel"), pp.str("parel")});
  });
  return out;
}

bool goOn(Frame& f) {
  f.setFoot(kGoOn);
  bool on = enterOrEsc(f.term());
  f.setFoot("");
  return on;
}

}  // namespace

// Returns true for an undefined situation as well, after clearing the rows, so that pasafl goes on
// to the next one of the work.
bool paslis(Frame& f, const std::string& sitTyped) {
  const std::string sit = padTo(sitTyped, 4);
  if (!showSituation(f, sit)) {
    clearRows(f);
    return true;
  }
  clearRows(f);
  int line = kRowTop;
  for (const ParRow& r : rowsOf(f, sit)) {
    // Enter is awaited before each selection row, the first included, so the groups of the
    // previous row can be read before the sector line changes.
    sk::MessageBox wait(f.term(), {});
    wait.prompt(kWaitRow);
    wait.waitEnter();
    f.put(kSectRow, 0, "", 78);
    f.put(kSectRow, kSectCol + 1, r.untsel.substr(1, 1), 1);
    // The first character of `untsel` selects the label: '1' the sector total, '3' the holders,
    // anything else a blank. The second is shown as the sector digit.
    f.put(kSectRow, kUnitCol, r.untsel[0] == '1' ? kTotal : r.untsel[0] == '3' ? kHolders : "", 12);
    for (const Group& g : readRun(r.parel)) {
      // Tested before writing, so the page prompt appears just when another group follows. A row
      // of 20 groups starting at screen row 6 fills rows 6 to 18 with 13 and shows 7 after the
      // prompt.
      if (line > kRowLast) {
        if (!goOn(f)) return false;
        clearRows(f);
        line = kRowTop;
      }
      f.put(line, kLineCol, g.line, 2);
      f.put(line, kFormCol, r.codform, 2);
      f.put(line, kTypeCol, r.tipind, 2);
      f.put(line, kIndCol, r.indsel, kPatternWidth);
      f.put(line, kColCol, g.col, 2);
      f.put(line, kPosCol, g.pos, 2);
      f.put(line, kLabelCol, pastxi(r.tipind), 22);
      ++line;
    }
  }
  // The closing prompt lets the last page be read, and its answer decides whether pasafl
  // continues.
  return goOn(f);
}

void pasafs(Frame& f) {
  f.redraw();
  sk::FieldResult r = askText(f.term(), kAskSit, 4, sk::Picture::digits());
  if (r.how == sk::Exit::Esc) return;
  paslis(f, r.text);
}

void pasafl(Frame& f) {
  f.redraw();
  sk::FieldResult r = askText(f.term(), kAskWork, 2);
  if (r.how == sk::Exit::Esc) return;
  std::vector<std::string> sits = situationsOf(f, kWork, r.text);
  for (const auto& sit : sits) {
    f.redraw();
    // Esc in one situation ends the listing of the whole work.
    if (!paslis(f, sit)) return;
  }
}

}  // namespace kempa::definitions
