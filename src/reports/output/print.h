// The print step: the print lines `l12` walked block by block into the report rows `l50`, each
// block's header text (its header layout run over `l14x`) and title text (its title lines) kept
// in memos of its first row, an optional text list, and the page layouts run over `l50` to the
// printer, to the file "lis3" or to the screen. Every print module is a row of data over this
// one walker.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kempa {
struct Run;
class Step;
namespace table { class Table; }
namespace report { struct ListColumn; }
}  // namespace kempa

namespace kempa::output {

// What makes a block.
enum class Blocks {
  situation,      // every line; a block is a situation
  fromFirstData,  // a situation from its first data line on, whatever the kinds after it
  titlesAndData,  // a run of title lines and the data lines after them, of one situation
  dataRuns,       // a run of data lines of one situation; every other line passed over
};

// The memo that receives the header text.
enum class HeaderMemo { none, textt, text1 };

// The order the page layouts print `l50` in.
enum class Order { filled, k1, codfisc, k2, codtit };  // k2: the first two characters of `codi`

// Where the page layouts go.
enum class Target {
  printer,  // the print dialog, then the printer
  lis3,     // the file "lis3" as the printer receives it, then on request a preview
  none,     // nothing printed: `l50` is left for the file step that follows
};

// When the no-data notice stands instead of the printing.
enum class NoData {
  noRows,   // no report row was written
  noLines,  // the print list holds no line (otherwise the layout runs even over an empty l50)
};

struct ExportStep;

struct PrintMember {
  const char* name;
  bool askDate;            // "Data (zz ll aaaa) :"
  Blocks blocks;
  char titleKind, dataKind;  // titlesAndData: the kinds; fromFirstData: the data kind
  HeaderMemo header;       // a header layout per block, and where its text goes
  bool codt;               // `codt` = the block's first `cod`
  bool ant;                // `ant` of the block (else left blank)
  bool codfisc;            // `codfisc` of each line
  int sums;                // `suma01` up to this one copied
  Order order;
  bool byCod;              // `l12` read in its tag `cod` (sit + codfisc + octs + cod)
  bool deleteTitt;         // "titt.txt" deleted before the walk
  bool deleteLis3Pdf;      // "lis3.pdf" deleted before the walk
  int listTo;              // a text list of `suma01` up to this one; 0: none
  Target target;
  NoData noData;
  const char* noDataNotice;
  const ExportStep* exportStep = nullptr;  // asked in place of the text list
  const char* heading = nullptr;  // shown above the date
  int annex = 0;                  // "Anexa nr.:" of this width, confirmed at "Corect d,n:"; 0: none
  Order fillOrder = Order::filled;  // the order `l50` is in while it is filled (its tags kept up)
  bool buildCodtit = false;       // the tag `codtit` built anew after the walk
  bool reopen = false;            // after the walk: every table closed, `l12` and `l50` opened again
  bool oneLayout = false;         // the last block's page layout over every row
  bool sectorsLast = false;       // the rows of sectors "1" then "4" moved after the others
  const std::vector<report::ListColumn>* list = nullptr;  // the text list's columns in place of listTo's
  char alsoTitle = 0;             // titlesAndData: a kind that joins the title lines (kept in writing order)
};

// A file written from the print lines in place of the text list: `before` runs after the opens
// and ahead of the walk (false: it failed and the run prints nothing), `write` where the text
// list would be asked, over the open `l12`. Each reports its failures through `s`.
struct ExportStep {
  bool (*before)(Run& run, Step& s);
  void (*write)(Run& run, Step& s, table::Table& l12);
};

// The member of that module name; null for another.
const PrintMember* printMember(const std::string& name);
// The communications' print members (edtcomds and its kin); null for another name.
const PrintMember* communicationPrint(const std::string& name);
// The substantiation and per-holder print members (edtobtds, edtobtit); null for another name.
const PrintMember* substantiationPrint(const std::string& name);

// aranjare_l50: the rows of the table `l50` (closed) rewritten whole in the order: the blocks
// whose `codt` begins neither with "1" nor with "4" in `codtit` order, then those of "1", then
// those of "4", each in filling order. `at`, when given, is called before the commit (-1) and
// after each step of it (for tests that stop there).
void aranjareL50(const std::filesystem::path& l50, const std::function<void(int step)>& at = {});

// Runs `m` as a module over the working directory's `l12`, `l14x`, `l50` and the layouts under
// the data path. On a failure the handler shows it and `l50` is left empty.
void print(Run& run, const PrintMember& m);

}  // namespace kempa::output
