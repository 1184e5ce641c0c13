// The period checks: one frame, every check a rule table over it. A rule table names the
// qualifying rows, the comparisons with their labels and report rules, the texts and what is
// kept and printed; `runCheck` does the entry, the unit choice, the walk, the pages, the end
// and the listing for all of them alike.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/registry.h"
#include "common/run.h"
#include "platform/base/decimal.h"
#include "verification/verification.h"

namespace kempa::verification::checks {

// Characters of a code from position `at` (1 = the first) equal to `text`.
struct CodeAt {
  int at = 1;
  std::string text;
  bool matches(const std::string& code) const;
};

// One set of qualifying rows of one form; an empty list admits every code.
struct Qualify {
  std::string form;
  std::vector<std::string> types{};
  bool typesExcept = false;                   // `types` are the ones passed over
  std::vector<std::string> sources{};         // characters 3-4 of the code
  std::vector<std::string> chaptersExcept{};  // characters 1-2 of the code
  std::vector<CodeAt> codeHas{};              // every one must hold
  char codeBelow = 0;                         // the code's first character lower than this
  bool admits(const std::string& type, const std::string& code) const;
};

// A member of a comparison: the sum of its columns, each with its sign (col07 - col13).
using Member = std::vector<std::pair<int, int>>;  // column 1..15, +1 or -1

enum class Reported { nonZero, belowZero, aboveZero, positive };

struct Comparison {
  std::string form;   // the rows it applies to
  std::string label;  // "06/13", "07-13/15", "09<>0"
  Member a, b;        // b empty: a one-value test of a
  Reported rule = Reported::nonZero;
  bool bMinusA = false;  // the difference is b - a
  std::vector<std::string> types{};  // the row types it applies to; empty: every one
  std::vector<CodeAt> notOn{};       // codes it passes over
  bool appliesTo(const std::string& form, const std::string& type, const std::string& code) const;
};

// One reported difference, as the screen and the difference table take it.
struct Finding {
  std::string tipind, codind, codord, label;
  Decimal a, b, diff;
  bool oneValue = false;
};

// The batch's fields of columns 1 to 15 (index 0 unused), looked up once for a walk.
using ColumnFields = std::array<int, 16>;
ColumnFields columnFields(const table::Table& batch);

// What a comparison finds on the current batch row, if anything.
bool compare(const Comparison& c, const table::Table& batch, const ColumnFields& cols, Finding& out);

enum class Line { typeCodeLabel, codeOnly };  // code alone: the total-column check
enum class Header { lookUp, sectorAndCode };  // how an all-units check names a unit
enum class Listing { none, printer, file };
// A last prompt after the end of the walk: Esc there ends without the listing, or any key goes on.
enum class Closing { none, escapable, anyKey };

// Which lines leave out the row's type and code: a line after an earlier line of the same row
// on the same page labelled as one of `after` (empty: any label), when its own label is one of
// `on` (empty: any); the first line of a row labelled as one of `firstOf` keeps them.
struct TypeCode {
  bool omits = false;
  std::vector<std::string> after{};
  std::vector<std::string> on{};
  std::vector<std::string> firstOf{};
};

struct Check;
// Called after the final prompt of a check that found something, instead of the end message.
using AfterWalk = std::function<void(Run&, Open&, const Check&, bool anyShown)>;

// The holder a difference belongs to, as the unit header or the unit choice named it.
struct Holder {
  std::string clas, name;
};
// Appends one row for `f` of the current batch row to the difference table.
using Writer = std::function<void(table::Table& diff, const table::Table& batch, const Finding& f, const Holder& h)>;
// One screen line for `f`; `withCode` false leaves the code out (a second line of one row).
using LineFormat = std::function<std::string(const Finding& f, bool withCode)>;
// Asked right after the difference table is emptied: the check whose rows and comparisons the
// walk then uses, or null to end the check at once.
using Choice = std::function<const Check*(Run&, const Check&)>;

struct Check {
  std::string name;         // the module started by name
  bool oneUnit = false;
  std::string title;
  std::string subtitle;               // a second title line
  std::vector<std::string> captions;  // lines under the unit header; empty: "Tip ind col."
  bool headerCaption = false;         // all units: "Tip ind col." under each unit header too
  std::vector<Qualify> qualify;
  std::vector<Comparison> comparisons;
  Line line = Line::typeCodeLabel;
  int width = 14;  // digits of an amount on the screen
  int pageLines = 0;  // lines on a page; 0: as many as the screen holds
  TypeCode typeCode{};
  Header header = Header::lookUp;
  std::string unitChangeWait;  // a second wait at a change of unit ("tasatati enter")
  std::string table;           // "ll2", "ll3" or empty
  std::string layout;          // under the data path
  Listing listing = Listing::none;
  std::string endMessage;      // empty: none
  std::string notice;          // after the listing, 3 seconds
  Closing closing = Closing::none;
  AfterWalk after;             // replaces the end message (total-column correction)

  // Where the balance checks depart from the frame; the defaults keep the frame's ways.
  std::string unitType;                 // only rows of this `tipunt`; empty: every row
  std::string holderHeader = "Titular: ";
  std::string formHeader;               // empty: no form header ("FF ")
  bool formPromptApart = true;          // a form change waits at its own prompt
  int captionRow = 3;
  bool spaced = true;                   // an empty line after each line
  bool codeOnEveryLine = true;          // false: a row's second line repeats it at a page top only
  LineFormat format;                    // null: type, code, label and the amounts
  Writer writer;                        // null: the row of ll2 / ll3
  std::string listTag, listKey;         // rebuilt on the table before the listing
  Choice choice;                        // null: no choice
};

// How a check ended.
enum class Ended {
  done,     // through its end
  escaped,  // Esc at a page prompt during the walk
  failed,   // a table or layout could not be used; told through the fallback
  stopped,  // its choice ended it before the walk ("IESIRE")
};

// listdif: `layout` under the data path over `t` from its first row, in the order of tag `tag`
// rebuilt with `key` (none when empty), to the printer after the print dialog or into the file
// named as the layout in the working directory. Returns whether it was printed or written (a
// dialog cancelled or without a printer makes nothing). Throws what the table and report
// engines throw.
bool listdif(Run& run, table::Table& t, const std::string& layout, Listing listing, const std::string& tag = {},
             const std::string& key = {});

// The difference table `name` ("ll2", "ll3", "ll70", "ll71") of `o`.
table::Table& differenceTable(Open& o, const std::string& name);

// Runs `c` on the tables the verification holds open; `written` is called after each row of
// the difference table (its ordinal from 1), for tests that stop a process there.
Ended runCheck(Run& run, Open& o, const Check& c, const std::function<void(long)>& written = {});

// The wait after an end message, its ten blanks included.
inline constexpr const char* kContinue = "          TASTATI ENTER PT. CONTINUARE";

// An amount as the checks show it: whole, "." between thousands, right in `width` cells.
std::string screenAmount(const Decimal& d, int width);

// Every check of these families, as rule tables.
const std::vector<Check>& checkTable();
// The check named `name`, or null.
const Check* findCheck(const std::string& name);

// The total-column correction: col03 := col04 + col05 on every form-20 row, col08 := col06 -
// col07 on every form-21 row; `probe` is called after each row written (tests stop there).
void corecttot(table::Table& batch, const std::function<void(long)>& probe = {});

// Registers every check by name, and "corecttot".
void registerChecks(Registry& r);

}  // namespace kempa::verification::checks
