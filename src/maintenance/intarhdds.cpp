// The archive menu: "Arhiva" under its heading, its bars grouped under headings that cannot be
// chosen, shown again after each path and after Esc, until "I. Iesire". The month prompt that
// three of its paths share lives here too.
#include <vector>

#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/archive.h"
#include "maintenance/maintenance.h"
#include "platform/screen/screen.h"

namespace kempa::maintenance {

namespace {

namespace sc = kempa::screen;
namespace tb = kempa::table;

// Draws the archive menu, runs the path behind the chosen bar and returns to the menu until the
// leaving bar is taken. archiveBars() is both the menu's content and its dispatch table, so the
// index the menu gives back is the one arhexc() looks up. The functions outside the unnamed
// namespace serve the paths: headings, notices, a confirmed month and two ways of opening
// `arhivadds`.
constexpr const char* kModule = "intarhdds";
constexpr const char* kHeading = "Arhivare executie lunara Plati restante Partea II";
constexpr const char* kTitle = "Arhiva";
constexpr const char* kLeave = "Iesire ESC";
constexpr const char* kMonth = "LUNA raportarii(llaaaa):";
constexpr const char* kMonthRefused = "Luna trebuie sa fie intre 01 si 12 (llaaaa)";
constexpr const char* kConfirm = "CORECT d,n ";
constexpr const char* kPressKey = " Tastati Enter";
constexpr const char* kNotArchived = " nu este arhivata";
constexpr int kHeadingRow = 1, kMenuTop = 3, kMenuLeft = 4, kPathCol = 44, kPathRow = 3, kNoticeRow = 20;

// A null `path` has two meanings, told apart by `heading`: a line that does nothing, or the choice
// that leaves the menu.
struct ArchiveBar {
  bool heading;
  const char* prompt;
  char hot;
  void (*path)(Run&);
};

// Position is the key: index 1 runs arhmis, index 8 leaves. Menu and dispatch both read this
// table, so reordering it keeps them in step.
const std::vector<ArchiveBar>& archiveBars() {
  static const std::vector<ArchiveBar> bars = {
      {true, "Arhivare    ", 0, nullptr},
      {false, "a. arhivare ", 'a', arhmis},
      {true, "Dezarhivare ", 0, nullptr},
      {false, "b. dezarhivare luna precedenta ", 'b', desarh},
      {true, "Stergere ", 0, nullptr},
      {false, "c. stergere luna precizata ", 'c', stergere},
      {true, "Afisare ", 0, nullptr},
      {false, "e. Afisare arhiva(ARHIVADDS) ", 'e', afisarhiva},
      {false, "I. Iesire", 'I', nullptr},
  };
  return bars;
}

}  // namespace

void pathHeading(Run& run, const std::string& heading) {
  sc::Surface& s = run.terminal->screen();
  s.clear();
  s.put(kHeadingRow, kMenuLeft, kHeading);
  s.put(kPathRow, kPathCol, heading);
}

void pathNotice(Run& run, const std::vector<std::string>& lines) {
  sc::Surface& s = run.terminal->screen();
  for (size_t i = 0; i < lines.size(); ++i) s.put(kNoticeRow + static_cast<int>(i), kPathCol, lines[i]);
  run.terminal->refresh();
}

std::optional<std::string> pathMonth(Run& run, const std::string& heading) {
  pathHeading(run, heading);
  std::optional<std::string> month = arhdata(run);
  // Reset after Esc too, so that a nonzero value left by earlier work is not taken for a failure
  // of this path.
  run.varer = 0;
  return month;
}

void monthWindow(Run& run, const std::vector<std::string>& lines) {
  sc::MessageBox(*run.terminal, lines).prompt(kPressKey).waitKey();
}

void notArchived(Run& run, const std::string& month) { monthWindow(run, {"Data:" + month + kNotArchived}); }

// Open and tag selection share one step, so either failing is reported as a failed open; test the
// result before using `arhivadds`.
bool openArchive(Run& run, Step& step, tb::Table& arhivadds, const std::string& tag) {
  return step.open("arhivadds", "use " + run.cale + "arhivadds exclusive order " + tag, [&] {
    arhivadds = tb::Table::open(run.shared("arhivadds.dbf"), {tb::Access::Exclusive});
    arhivadds.setOrder(tag);
  });
}

bool beginArchive(Run& run, Step& step, tb::Replacement& arhivadds) {
  return step.open("arhivadds", "use " + run.cale + "arhivadds exclusive",
                   [&] { arhivadds = beginRewrite(run.shared("arhivadds.dbf")); });
}

std::optional<std::string> arhdata(Run& run) {
  sc::Terminal& term = *run.terminal;
  for (;;) {
    sc::Window w(term, sc::centered(term, 5, 40), kLeave);
    sc::Field f(w, 1, 2, kMonth, 6);
    f.picture(sc::Picture::digits()).validate([](const std::string& t) {
      return validMonth(t) ? sc::Verdict::ok() : sc::Verdict::refuse({kMonthRefused});
    });
    const sc::FieldResult r = f.read();
    // Checked again after the read: however the field was left, a month that validMonth() refuses
    // is not returned.
    if (r.how == sc::Exit::Esc || r.how == sc::Exit::EscChanged || !validMonth(r.text)) return std::nullopt;
    // An `n` goes round to a new window with an empty field; the month typed before is dropped.
    if (!sc::Confirm(w, 2, 2, kConfirm, "dn").ask().is('n')) return r.text;
  }
}

bool arhexc(Run& run, int bar) {
  const ArchiveBar& b = archiveBars()[static_cast<size_t>(bar)];
  // Must precede the test of `path`: headings have none either, and would otherwise end the menu.
  if (b.heading) return true;
  if (!b.path) return false;
  b.path(run);
  return true;
}

void intarhdds(Run& run) {
  HandlerScope scope(run, erori, kModule);
  sc::Terminal& term = *run.terminal;
  sc::Surface& s = term.screen();
  s.clear();
  sc::PopupMenu menu(term, kMenuTop, kMenuLeft, kTitle);
  for (const ArchiveBar& b : archiveBars())
    menu.add(b.heading ? sc::Bar::heading(b.prompt) : sc::Bar::choice(b.prompt, b.hot));
  menu.onEsc(sc::OnEsc::ShowAgain);
  for (;;) {
    // Drawn again on each round because a path may have cleared the screen, as pathHeading() does.
    s.put(kHeadingRow, kMenuLeft, kHeading);
    const int i = menu.choose();
    // A negative result names no bar and must not reach arhexc(), which indexes the table
    // unchecked.
    if (i < 0) continue;
    if (!arhexc(run, i)) break;
  }
  s.clear();
}

}  // namespace kempa::maintenance
