// System maintenance: the administrator's maintenance menu `kemin`, the door to every batch
// repair, correlation, archive and period-preparation step, and the batch operations built so
// far. Each bar starts its module by name; a module not built yet says so.
#pragma once

#include <string>
#include <vector>

#include "common/registry.h"
#include "common/run.h"
#include "platform/files/files.h"

namespace kempa::maintenance {

// -- The menu -------------------------------------------------------------------------------

// One bar of the maintenance menu, as data.
struct KemBar {
  enum class Kind { operation, heading, separator, exit };
  Kind kind = Kind::operation;
  std::string label;   // "A.", "WZ."; empty on headings, separators and the exit
  std::string text;    // as shown after the label, blanks kept
  std::string starts;  // the module the bar starts
  bool dialog = false; // a choice dialog on the cleared screen, then its chain

  // The prompt: two blanks, the label, a blank and the text; a heading's or separator's text
  // alone; "Iesire" between eleven blanks on each side.
  std::string prompt() const;
  // The first letter of the label; "I" on the exit; none on the others.
  char hot() const;
};

inline constexpr const char* kMenuTitle = " ==========INTRETINERE SISTEM===========";

// The 44 bars of `kemip`, top to bottom.
const std::vector<KemBar>& kemipBars();

// The maintenance menu: shown again until "Iesire" (Esc shows it again); clears the screen on
// entry and on exit. Needs run.terminal.
void kemin(Run& run);
// The selection handler of the menu: runs the bar's module; false for the exit bar.
bool kemexc(Run& run, const KemBar& bar);

// -- Zeroing, pruning and re-queuing a batch ----------------------------------------------

// Zeroing (bar "A."): amounts and take-over marks of batches typed one after another.
void intslo(Run& run);
// Pruning (bar "C."): a batch's all-zero rows, or every row of one holder with its pending rows.
void intsva(Run& run);
// Re-queuing for the take-over (bar "K."): every row of one batch gets `octv` 1.
void intoct(Run& run);

// -- Attaching, renaming, multi-holder batches and relabelling ----------------------------

// Attaching a source batch to a destination under one holder, then marking it (bar "D.").
void intlva(Run& run);
// Renaming a batch and putting it back into verification (bar "M.").
void intren(Run& run);
// Building a multi-holder batch from a model batch for the marked holders (bar "L.").
void intgli(Run& run);
// Taking one holder out of a multi-holder batch into a destination batch (bar "T.").
void copiere1(Run& run);
// Relabelling every row of a batch with one chosen holder (bar "Z.").
void schcodord(Run& run);

// -- Correlation maintenance and blocking --------------------------------------------------

// The sequence of one variant's and form's correlations (bar "G.").
void intcos(Run& run);
// Deleting one variant's correlations (bar "H.").
void intcov(Run& run);
// Correlations without terms in their variant's term index (bar "II.").
void intdfi(Run& run);
// Blocking and unblocking correlations by fixed options (bar "J.").
void corbl(Run& run);
// Blocking the correlations of one category of holders and one period (bar "WW.").
void corbl_actpr(Run& run);

// -- Batch utilities ------------------------------------------------------------------------

// Detail-level blocking (bar "B."): `octbl` of one batch recomputed from `nomdet`.
void lotbl(Run& run);
// Column operations (bar "N."): a value column of one form moved, copied or zeroed.
void intcol(Run& run);
// Re-indexing (bar "P."): the four tags of batches typed one after another.
void indexlot(Run& run);
// Horizontal check (bar "R."): the rows whose year differs from the sum of the quarters.
void verifloc(Run& run);
// Diskette copy (bar "S."): a batch's files to the first mounted removable drive.
void salvlot(Run& run);
// The same with the drives looked for as `drives` says.
void salvlot(Run& run, const files::RemovableSearch& drives);
// Structure change (bar "X."): an older batch gets `codsort` after `codind` and its tag `k2`.
void refstru(Run& run);
// Number of values (bar "Y."): every row of one form of a batch gets the typed `nrval`.
void lotnrvds(Run& run);
// The monthly pruning of work batches (bars WA to WD): sources 06, 07, 10, 11, 15 at article
// level; source 20; title 56 (a batch left without it is removed).
void lunar_ve(Run& run);
void lunar_min_ve(Run& run);
void lunar_no1(Run& run);

// Registers "kemin", the batch operations, the correlation modules, the column move and the archive.
void registerMaintenance(Registry& r);

}  // namespace kempa::maintenance
