// The selective overspending listings: the chooser `depsel`, which extracts again before each
// listing, and the two listing runs, each a series of selections of one indicator type printed
// through CAPdep. The two runs differ only in their Listing row.
#include <string>
#include <vector>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/text.h"
#include "platform/screen/buttons.h"
#include "platform/screen/confirm.h"
#include "platform/screen/list.h"
#include "platform/screen/message.h"
#include "platform/screen/radio.h"
#include "platform/screen/terminal.h"
#include "platform/screen/window.h"
#include "platform/table/table.h"
#include "reports/output/overspending.h"
#include "reports/output/overspending_lines.h"

namespace kempa::output {

namespace {

namespace tb = kempa::table;
namespace sk = kempa::screen;
namespace ov = overspending;

constexpr const char* kHeading = "=====Selectie depasiri din Baza Centrala  ======";
constexpr const char* kLeave = "Iesire ESC";
constexpr const char* kByIndicators = "Selectare depasiri indicatori/titular:";
constexpr const char* kByHolders = "Selectare depasiri titulari/indicatori  :";

constexpr const char* kPickHint = "Selectie cu <ENTER>";
constexpr const char* kTypesTitle = "Alegere tip indicator";
constexpr const char* kTypesLabel = "TIP INDICATOR";
constexpr const char* kList = "LISTARE";
constexpr const char* kExit = "IESIRE";
constexpr const char* kDone = "SFARSIT PRELUCRARE ! TASTATI ENTER";
constexpr const char* kMissing1 = "TIP INDICATOR ";
constexpr const char* kMissing2 = " LIPSA IN UNTFORIN";
constexpr const char* kMissing3 = "SAU TIP INDICATOR FARA DEPASIRI";
constexpr const char* kMissingPrompt = " Tastati ENTER";
constexpr const char* kNone = "Nu s-a generat o lista de depasiri pentru tipul de indicator: ";
constexpr const char* kNonePrompt = "                    Tastati ENTER";
constexpr const char* kMade = "S-a generat lista de depasiri pentru tip indicator: ";
constexpr const char* kMadePrompt = "                   Tastati ENTER";
constexpr const char* kContinue = "Continuati generarea cu alt ordonator?(d/n)";

// With rows counted from 0, the list takes rows 5 to 18 and the buttons stand on row 22. The
// question on row 26 needs a screen of at least 27 rows.
constexpr int kTitleRow = 1, kLabelRow = 4, kListTop = 5, kListRows = 14, kListCols = 40, kListCol = 20;
constexpr int kButtonRow = 22, kButtonCol = 30, kQuestionRow = 26, kQuestionCol = 10;

// crltipi: `ltipi` made afresh from `nomtipi` without the economic types; the lines shown.
std::vector<std::string> crltipi(Run& run, tb::Table& nomtipi) {
  // The table and the returned lines are filled in the same pass, so the list shown and `ltipi`
  // hold the same types in the same order.
  std::vector<std::string> lines;
  tb::Table ltipi = tb::Table::create(run.local("ltipi.dbf"),
                                      std::vector<tb::Field>{tb::Field::character("tipind", 2),
                                                             tb::Field::character("dentip", 30)});
  nomtipi.setOrder("tipind");
  for (nomtipi.goTop(); !nomtipi.eof(); nomtipi.skip(1)) {
    const std::string type = trim(nomtipi.str("tipind")), name = nomtipi.str("dentip");
    // The comparison is on text: "03" and "08" stay, "04" to "07" are left out of both the table
    // and the list.
    if (type >= "04" && type <= "07") continue;
    ltipi.appendBlank();
    ltipi.setStr("tipind", type);
    ltipi.setStr("dentip", name);
    // The code is padded to two characters because selection() cuts it back out of the chosen line
    // with substr(0, 2).
    lines.push_back(padTo(type, 2) + "  " + rtrim(name));
  }
  ltipi.close();
  return lines;
}

// The 95 characters from blank to tilde, handed to the Confirm of selection() as its keys.
std::string printable() {
  std::string s;
  for (int c = 0x20; c < 0x7F; ++c) s += static_cast<char>(c);
  return s;
}

// Holds references to the run and the listing row, so both must outlive it. The tables in `t_`
// stay open across all selections of one run().
class Selective {
 public:
  Selective(Run& run, const ov::Listing& l)
      : run_(run), l_(l), term_(*run.terminal), s_(term_.screen()), step_(run) {}

  void run() {
    s_.clear();
    s_.put(kTitleRow, (s_.cols() - static_cast<int>(std::string(l_.title).size())) / 2, l_.title);
    if (ov::openTables(run_, step_, t_, l_)) {
      s_.put(s_.rows() - 2, 2, kPickHint);
      // The lines are emptied only between two selections; after the last one they are left in
      // `l12`.
      while (selection() && run_.varer == 0) {
        if (!step_.run("l12", "zap l12, l50", [&] { ov::emptyLines(t_); })) break;
      }
    }
    // Reached also when openTables gave false, so that tables opened before the failure are closed
    // too.
    ov::closeTables(step_, t_);
    s_.clear();
  }

 private:
  // One selection; whether another follows.
  bool selection() {
    std::vector<std::string> lines;
    if (!step_.run("ltipi", "crltipi", [&] { lines = crltipi(run_, t_.nomtipi); })) return false;
    s_.put(kLabelRow, 2, kTypesLabel);
    std::string type;
    {
      // The inner block ends the pick list before the label row is cleared and the buttons are
      // drawn.
      sk::PickList pick(term_, {kListTop, kListCol, kListRows, kListCols}, kTypesTitle, lines);
      const sk::ListResult r = pick.choose();
      // Leaving the list by anything but Enter takes index 0, the first type, and does not cancel
      // the selection.
      const int at = r.how == sk::Exit::Enter ? r.index : 0;
      // The bounds test also covers an empty list: `type` then stays empty.
      if (at >= 0 && at < static_cast<int>(lines.size())) type = lines[static_cast<size_t>(at)].substr(0, 2);
    }
    s_.clearRow(kLabelRow);
    const bool listed = buttons(type);
    // buttons() gives false both for "no list" and for an error, so the error has to be ruled out
    // before the message that no list was made.
    if (run_.varer != 0) return false;
    if (!listed) {
      sk::MessageBox(term_, {kNone + type}).prompt(kNonePrompt).waitEnter();
    } else {
      if (!ov::printLines(run_, step_, t_, l_)) return false;
      sk::MessageBox(term_, {kMade + type}).prompt(kMadePrompt).waitEnter();
    }
    const sk::Answer a = sk::Confirm(s_, kQuestionRow, kQuestionCol, kContinue, printable(), 'd').ask();
    s_.clearRow(kQuestionRow);
    // Only a lower-case 'd' asks for another selection; whatever else comes back ends the loop in
    // run().
    return a.ch == 'd';
  }

  // wbuton / vbuton: "LISTARE" runs genlist, the buttons staying; "IESIRE" and Esc end them.
  // Whether the selection has a list.
  bool buttons(const std::string& type) {
    // Holds the result of the latest press of "LISTARE": a later press that finds nothing turns an
    // earlier true back to false.
    bool listed = false;
    sk::ButtonRow row(s_, kButtonRow, kButtonCol, {kList, kExit});
    for (;;) {
      const sk::ButtonResult r = row.run();
      if (r.how == sk::Exit::Tab || r.how == sk::Exit::BackTab) continue;
      // Button 0 is "LISTARE"; Enter on button 1 or an exit other than Enter and the two Tabs ends
      // the loop.
      if (r.how != sk::Exit::Enter || r.pushed != 0) break;
      listed = genlist(type);
      if (run_.varer != 0) return false;
      sk::MessageBox(term_, {kDone}).prompt("").waitEnter();
    }
    s_.clearRow(kButtonRow);
    return listed;
  }

  // The type looked up in `l21`, and its lines written (scriel) when it has rows.
  bool genlist(const std::string& type) {
    // Set from inside the step, since the step's own result only says whether the lookup ran, not
    // whether the type was there.
    bool found = false;
    if (!step_.run("l21", "seek " + type, [&] { found = ov::hasType(t_, l_, type); })) return false;
    if (!found) {
      sk::MessageBox(term_, {kMissing1 + type + kMissing2, kMissing3}).prompt(kMissingPrompt).waitEnter();
      return false;
    }
    return step_.run("l12", "scriel", [&] { ov::writeLines(t_, l_, type); });
  }

  Run& run_;
  const ov::Listing& l_;
  sk::Terminal& term_;
  sk::Surface& s_;
  Step step_;
  ov::Tables t_;
};

void listing(Run& run, const ov::Listing& l) {
  // Cleared first, because Selective::run() stops as soon as `varer` is not 0 and a value left by
  // earlier work would end it after one selection.
  run.varer = 0;
  HandlerScope scope(run, erori, l.module);
  Selective(run, l).run();
}

// The chooser's screen in its double frame: 0 "i", 1 "t", or -1 after Esc.
int choose(sk::Terminal& term) {
  sk::Surface& s = term.screen();
  s.clear();
  sk::Window w(term, {0, 0, term.rows(), term.cols()}, "", sk::Window::Frame::Double);
  // Centred by halving what the heading leaves free: in a window of 80 columns its 48 characters
  // start at column 16.
  w.put(2, (w.cols() - static_cast<int>(std::string(kHeading).size())) / 2, kHeading);
  w.put(4, 4, kLeave);
  const int row = 10, col = 10;
  w.put(row, col, kByIndicators);
  w.put(row + 1, col, kByHolders);
  // Placed one column past the longer caption, `kByHolders`, so that both buttons line up: 10 + 41
  // + 1 = column 52.
  sk::RadioGroup g(w, row, col + static_cast<int>(std::string(kByHolders).size()) + 1, {"", ""});
  const sk::RadioResult r = g.select(0).run();
  return r.how == sk::Exit::Esc || r.how == sk::Exit::EscChanged ? -1 : r.selected;
}

}  // namespace

void edtdepi(Run& run) { listing(run, ov::byIndicators()); }
void edtdept(Run& run) { listing(run, ov::byHolders()); }

void depsel(Run& run) {
  for (;;) {
    // The number follows the order of the caption rows in choose(): 0 runs edtdepi, 1 runs
    // edtdept. Moving a caption means moving its branch too.
    const int c = choose(*run.terminal);
    if (c < 0) break;
    extdep(run);
    if (c == 0)
      edtdepi(run);
    else
      edtdept(run);
  }
  run.terminal->screen().clear();
}

}  // namespace kempa::output
