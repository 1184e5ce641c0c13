// The frame of the reference-table maintainers. Every maintainer is the same program around its
// own data: an entry screen with a pop-up menu beside it, its tables opened shared under the
// data path, adds under a whole-table lock (or the engine's lock of the append), modifies and
// deletes on the table reopened for this workstation alone and purged at once, search, previous
// and next by whole keys, read-only views, a message window with one set of texts, and an F1
// help page. A maintainer is described by a Maintainer (its tables, menu, entry screen, help
// page and the steps its bars run) and run by runMaintainer(); its steps get a Frame, which
// gives them the tables, the screen and the frame's shared steps.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/lockuse.h"
#include "common/run.h"
#include "platform/screen/confirm.h"
#include "platform/screen/field.h"
#include "platform/screen/terminal.h"
#include "platform/table/table.h"
#include "reference/frame_menu.h"
#include "reference/frame_nav.h"
#include "platform/base/text.h"

namespace kempa::reference {

// ---- Texts of the frame
namespace ft {
inline constexpr const char* kDuplicate = "dublura ";
inline constexpr const char* kLockedElsewhere = lockt::kLockedElsewhere;
inline constexpr const char* kRetryDN = lockt::kRetryDN;
inline constexpr const char* kBlocked = "Fisier blocat";
inline constexpr const char* kModifyNotDone = "Modificare neefectuata";
inline constexpr const char* kDeleteNotDone = "Stergere neefectuata";
inline constexpr const char* kRetry = "Reluati!";
inline constexpr const char* kPressEnter = "Tastati ENTER";
inline constexpr const char* kPressEnterSp = "Tastati ENTER ";      // after "COD INEXISTENT "
inline constexpr const char* kMissingModify = "cod inexistent ";
inline constexpr const char* kMissing = "COD INEXISTENT ";
inline constexpr const char* kDeleteDN = "STERGERE d,n ";
inline constexpr const char* kDeleteQuestion = "Doriti stergerea ? d/n ";
inline constexpr const char* kCorrectDN = "corect d/n";
inline constexpr const char* kExitEsc = "Iesire <ESC>";
inline constexpr const char* kHelpFoot = "F1 = Explicatii suplimentare ";
inline constexpr const char* kModifyDone = "S-a terminat modificarea";
}  // namespace ft

// ---- Description of a maintainer

// A table the maintainer opens at its start, under the data path.
struct TableUse {
  std::string file;        // file name without extension ("nomsurse")
  std::string alias;       // how the steps name it ("noms")
  std::string tag;         // controlling tag; empty: record order
  bool exclusive = false;  // held for this workstation alone from start to exit
};

// A text of the entry screen at (row, col) of its inside.
struct Label {
  int row = 0;
  int col = 0;
  std::string text;
};

class Frame;
using StepFn = std::function<void(Frame&)>;

struct Maintainer {
  std::string module;                 // "actsursa": the name the error window shows
  std::vector<TableUse> tables;       // opened in this order at start
  std::vector<MenuItem> menu;         // the pop-up menu beside the entry screen
  std::map<std::string, StepFn> steps;  // what each MenuItem::step runs ("exit" is the frame's)
  // Tries of the whole-table lock of an add and of the engine's lock of an append; passed to
  // each lock call, so it never outlives the maintainer.
  table::Retry lockTries = table::Retry::times(2);
  // The whole-table lock of an add, once granted, is kept until the table is closed or opened
  // again (the output definitions and works), so later adds of this run need no lock call.
  bool keepAddLock = false;
  std::string title;                  // on the entry screen's frame
  std::vector<Label> labels;          // drawn on the entry screen
  std::vector<std::string> foot;      // the entry screen's foot lines ("F1 = Explicatii ...")
  std::vector<std::string> help;      // the F1 page; empty: F1 does nothing
  std::string helpTitle;              // on the help window's frame
  // Where pick lists open: beside the entry screen, where the menu stands between steps, so
  // that what the step shows stays in sight; otherwise over the entry screen.
  bool picksBeside = false;
};

// Runs the maintainer from its start to "Iesire" (or back at once when its tables cannot be
// opened). Needs run.terminal.
void runMaintainer(Run& run, const Maintainer& m);

// ---- Grids (views and the editable grids of columns, variants and detail modes)

struct GridColumn {
  std::string field;         // the table's field
  std::string heading;       // empty: the field's name
  bool readOnly = true;
  // Judges a changed value as the cursor leaves the cell: Verdict::ok() stores it, a refusal
  // shows its lines and keeps the cursor in the cell.
  std::function<screen::Verdict(const std::string& before, const std::string& now)> check;
};

struct GridSpec {
  std::string title;               // on the grid window's frame
  std::vector<GridColumn> columns;
  int fixed = 1;                   // leftmost columns that stay in place when the grid scrolls
  bool markWithF2 = false;         // F2 marks (and unmarks) the row under the cursor deleted
  bool rowLocks = false;           // each changed row is written under a row lock
  std::string foot;                // shown under the grid ("Iesire <ESC>"); empty: none
};

// What a grid did.
struct GridResult {
  int changedRows = 0;  // rows rewritten
  int marked = 0;       // rows left marked deleted
};

// ---- The context of a running maintainer, handed to its steps

class Frame {
 public:
  Frame(Run& run, const Maintainer& m);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  Run& run() const { return run_; }
  const Maintainer& def() const { return def_; }
  screen::Terminal& term() const { return *run_.terminal; }

  // -- Tables
  // Opens every table of the maintainer; false (varer set, the error window seen) on a failure.
  bool openTables();
  void closeTables();
  // The open table of `alias`; throws std::out_of_range for an alias the maintainer has not.
  table::Table& t(const std::string& alias);
  const TableUse& use(const std::string& alias) const;
  std::filesystem::path path(const std::string& alias) const;
  // Closes `alias` and opens it again (shared or exclusive) under its tag; false (through the
  // error handler, varer set) when refused. The table is left closed then.
  bool reopen(const std::string& alias, table::Access access);

  // -- Entry screen
  screen::Surface& entry();                // the inside of the entry window
  void redraw();                           // title, labels and foot, every value cleared
  void setFoot(const std::string& text);   // the foot line under the labels ("Iesire <ESC>")
  // Writes `text` at (row, col) of the entry screen, padded or cut to `width`.
  void put(int row, int col, const std::string& text, int width);
  // Reads a field at (row, col) of the entry screen (no prompt), offering `value`; `again`
  // when a check after the field refused `value` (the cursor then starts after the text).
  screen::FieldResult input(int row, int col, int width, screen::Picture pic = {},
                            const std::string& value = {},
                            screen::Field::Validator check = {}, bool again = false);
  // A one-character question on the entry screen at (row, col).
  screen::Answer confirm(int row, int col, const std::string& prompt,
                         const std::string& allowed = "dDnN", char preset = ' ');

  // -- Dialogs
  // The message window: `lines`, a beep, the prompt; Enter closes it.
  void message(const std::vector<std::string>& lines, bool beep = true,
               const std::string& prompt = ft::kPressEnter);
  // The message window with a one-character answer under `lines`.
  screen::Answer ask(const std::vector<std::string>& lines, const std::string& prompt,
                     const std::string& allowed = "dDnN", char preset = ' ');
  // A pick list in a small titled window: the index chosen with Enter, or -1 after Esc (or an
  // empty list answered with Enter: -2).
  int pick(const std::string& title, const std::vector<std::string>& lines, int preset = 0);
  // Radio buttons side by side at (row, col) of the entry screen: the index chosen, -1 on Esc.
  int buttons(int row, int col, const std::vector<std::string>& labels, int preset = 0);
  // The F1 page (when the maintainer has one), closed at "Tastati ENTER".
  void help();

  // -- Grids over a table of the maintainer, in its current order, left with Esc or Ctrl+W
  // Read-only grid of `fields` in the large window, `foot` under it; afterwards the filter is
  // cleared, the pointer is on the first row and the screen is restored.
  void view(const std::string& alias, const std::vector<std::string>& fields, int fixed = 1,
            const std::string& title = {}, const std::string& foot = {});
  GridResult grid(const std::string& alias, const GridSpec& layout);

  // -- Adds
  enum class AddResult { stored, duplicate, declined };
  // The lock loop of the locked add: the whole table is locked with the maintainer's tries;
  // granted, `key` is sought again under the current tag (found: "dublura " + `shownKey`, the
  // lock released) and otherwise `write` appends and fills the rows; refused, "Fisier blocat de
  // alta statie" / "Reluati d,n:" (d tries again, n stores nothing). The lock is released on
  // every path.
  AddResult lockedAdd(const std::string& alias, const std::string& key,
                      const std::string& shownKey, const std::function<void(table::Table&)>& write);
  // The same lock loop around `fn`, for the steps that look a code up again under the lock
  // (the form and column maintainers' modify and delete); false when the operator gave up.
  // With keepAddLock the lock is left held afterwards, and a lock already held is not asked.
  bool underLock(const std::string& alias, const std::function<void()>& fn);
  // The plain add's append: one blank row under the engine's lock of the append (the
  // maintainer's tries), filled by `fill` and written. A refused lock goes to the error handler
  // and nothing is stored; returns whether the row was stored.
  bool append(const std::string& alias, const std::function<void(table::Table&)>& fill);

  // -- Moves by whole keys of the current tag, showing the row found with `show`
  bool search(const std::string& alias, const std::string& key, const std::function<void()>& show);
  bool previous(const std::string& alias, const std::function<void()>& show);
  bool next(const std::string& alias, const std::function<void()>& show);

  // Purges `alias` (needs it open exclusively); errors go to the handler.
  bool purge(const std::string& alias);

  // Ends the maintainer after the running step, for a step that left a table of it closed.
  void leave() { leaving_ = true; }
  bool leaving() const { return leaving_; }

  struct Impl;

 private:
  Run& run_;
  const Maintainer& def_;
  std::unique_ptr<Impl> impl_;  // tables, windows
  bool leaving_ = false;        // the menu ends after the running step
};

// Holds a table of the frame exclusively for one modify or delete step (the common
// ExclusiveUse over the frame's reopen): refused, the message window shows "Fisier blocat",
// `refusal` ("Modificare neefectuata" or "Stergere neefectuata") and "Reluati!", the table is
// opened shared again and ok() is false. Tables the maintainer holds exclusively for its whole
// run are left as they are.
class ExclusiveUse : public kempa::ExclusiveUse {
 public:
  ExclusiveUse(Frame& f, const std::string& alias, const std::vector<std::string>& refusal)
      : kempa::ExclusiveUse(
            f.run(), [&f, alias](table::Access a) { return f.reopen(alias, a); }, refusal,
            f.use(alias).exclusive) {}
};

// The refusal texts of the exclusive open.
std::vector<std::string> modifyRefusal();  // "Fisier blocat", "Modificare neefectuata", "Reluati!"
std::vector<std::string> deleteRefusal();  // "Fisier blocat", "Stergere neefectuata", "Reluati!"

}  // namespace kempa::reference
