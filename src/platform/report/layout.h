// Report layouts: what a report prints, band by band, stored as files of a readable text format
// of our own. A layout holds no code: its values are expressions of the table engine's closed
// expression language over the fields of the table it runs over, the fields of related tables
// and the run values the program supplies (report.h runs it).
//
// The text format, one statement per line ("#" starts a comment line, blank lines are ignored):
//
//   KEMPA LAYOUT 1                    first line, always
//   width 132                         characters per line (1..999)
//   page 66                           lines per page; 0: one page without breaks
//   var wln                           a run value the layout may print (unset: blank)
//   related nomopc tag cheie1 key = codsect+codord
//                                     a related table the caller hands over, the tag it is
//                                     sought in (optional) and the key expression over the row
//   group = sit                       a group level, outermost first (levels 1, 2, ...)
//   band title lines 2                a band and its height; then its items:
//   text 0 10 = SITUATIA LUNARA       literal text at row 0, column 10, up to the line's end
//   field 1 0 18 = wln                an expression at row 1, column 0, 18 characters wide
//   field 0 70 17 amount when(suma01<>0) = suma01
//   field 0 15 54 stretch = nomopc->textl
//   page 0 120 4                      the page number
//
// Bands: title (once, first), pageheader, groupheader N, detail, groupfooter N, pagefooter,
// summary (once, last). Field options: amount (printed amounts: "." between thousands, ","
// before the decimals), amount(N) with N decimals, left / right / center, stretch (the text,
// or a memo, goes on over the following lines, which the band grows by), when(condition) (the
// item prints only when the condition holds; a literal printed on a condition is a field whose
// expression is the quoted text). Related fields are written alias->field. Layout
// files are named as the layout with the extension ".lay" and found without regard to case.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/report_errors.h"

namespace kempa::report {

namespace fs = std::filesystem;

enum class BandKind { Title, PageHeader, GroupHeader, Detail, GroupFooter, PageFooter, Summary };
enum class ItemKind { Text, Field, PageNumber };
enum class Align { Auto, Left, Right, Center };  // Auto: numbers right, the rest left

struct Item {
  ItemKind kind = ItemKind::Text;
  int row = 0;            // line within the band, from 0
  int col = 0;            // column, from 0
  int width = 0;          // cells; a text's own length
  std::string text;       // Text: the literal; Field: the expression as written
  bool amount = false;    // printed-amount format
  int decimals = -1;      // decimals of a number; -1: the field's own, or 2
  Align align = Align::Auto;
  bool stretch = false;   // goes on over further lines instead of being cut
  std::string when;       // print-when condition; empty: always
  int line = 0;           // line of the layout file it came from (0 when made in code)
};

struct Band {
  BandKind kind = BandKind::Detail;
  int level = 0;          // group level of group headers and footers, from 1
  int lines = 1;          // height before stretching
  std::vector<Item> items;
};

struct Related {
  std::string alias;  // the name the caller hands the table under, and fields are read with
  std::string tag;    // tag of the related table to seek in; empty: its current order
  std::string key;    // expression over the row and the run values
};

struct Layout {
  std::string name;                 // as the caller named it ("CAP101"), not stored in the file
  int width = 80;
  int pageLength = 0;               // 0: no page breaks
  std::vector<std::string> vars;    // run values it may print
  std::vector<Related> related;
  std::vector<std::string> groups;  // group expressions, outermost first
  std::vector<Band> bands;          // kept in the order of BandKind, then group level

  // The band of `kind` (and `level`), or nullptr.
  const Band* band(BandKind kind, int level = 0) const;
  Band* band(BandKind kind, int level = 0);
  // The band, added empty (one line) in its place when missing.
  Band& ensure(BandKind kind, int level = 0);
};

// -- Text form ---------------------------------------------------------------------------

// Parses a layout's text. Throws Error(kLayoutMalformed) naming `name` and the line.
Layout parseLayout(std::string_view text, const std::string& name);
// The text form of `layout`, which parseLayout reads back unchanged.
std::string formatLayout(const Layout& layout);
// The words of a band kind in the text form ("groupheader").
const char* bandWord(BandKind kind);

// -- Files -------------------------------------------------------------------------------

// The file of layout `name` in `dir`: found without regard to case; when missing, the name a
// new one is created under (lower case, ".lay").
fs::path layoutPath(const fs::path& dir, const std::string& name);
bool layoutExists(const fs::path& dir, const std::string& name);
// Reads layout `name` from `dir`. Throws kLayoutMissing or kLayoutMalformed naming it.
Layout loadLayout(const fs::path& dir, const std::string& name);
// Writes `layout` under its name in `dir`, replacing the older file whole.
void saveLayout(const fs::path& dir, const Layout& layout);
// The names (as stored, without extension) of the layouts in `dir` beginning with `prefix`
// without regard to case, sorted.
std::vector<std::string> listLayouts(const fs::path& dir, const std::string& prefix);

// A new layout to start from: an empty page header, detail band and summary of one line each,
// `width` characters, unpaged.
Layout skeleton(const std::string& name, int width = 80);

}  // namespace kempa::report
