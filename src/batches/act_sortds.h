// The capture `act_sortds` (main bar E): the operator chooses a batch of the working directory,
// its open rows are shown holder by holder, form by form, and the figures are typed straight
// into the rows. Every row whose values are opened is marked for take-over (`octv` 1) and its
// indicator queued; the queue marks, for the holder, the correlations that use the indicator
// pending in the batch's pending table, all of a queue under one lock of the term index. The
// side operations (new rows, zeroing, browse, statistics) run from the same pop-up.
//
// A killed capture loses no mark: an entry is written to the workstation's working table
// `actq` (naming the batch) before the row's `octv` becomes 1 and its values are typed, and is
// removed only after its correlations are marked; the next opening of that batch marks what a
// killed run left.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/run.h"
#include "platform/table/table.h"

namespace kempa::batches {

// -- The module ------------------------------------------------------------------------------

// Points of the capture, for tests that stop a process there or act while it holds a lock.
enum class CapturePoint {
  valuesOpened,     // the row's queue entry is written and its `octv` is 1; no value typed yet
  valueTyped,       // one typed value is written into the row
  termIndexLocked,  // the queue's processing holds the term index; nothing marked yet
  entryMarked,      // one queue entry's correlations are marked
};
using CaptureProbe = std::function<void(CapturePoint)>;

void act_sortds(Run& run);
void act_sortds(Run& run, const CaptureProbe& probe);

// -- The form table (`actcol`, `cautform`) ---------------------------------------------------

// One form of the variant: its number of values and its protection string, for each
// `variante` row in column order `collot` followed by the column's `colpro` ("b" when `nomcol`
// has no such column).
struct FormEntry {
  std::string form;
  int nrval = 0;
  std::string protection;
  // Whether value `n` (1..15) may be typed: its flag (position 3n of the string) is not "b".
  bool open(int n) const;
};

struct FormTable {
  static constexpr size_t kMaxForms = 150;
  std::vector<FormEntry> entries;  // in `kvar` order of `variante`
  // `cautform`: the entry of `form`; a first entry of form "00" serves every form; null when
  // the form is missing from the variant.
  const FormEntry* find(const std::string& form) const;
};

// `actcol`: the form table of `variant` from `variante` (any order; left in `kvar`) and
// `nomcol`.
FormTable actcol(table::Table& variante, table::Table& nomcol, const std::string& variant);

// -- Rules of the search and of new rows ------------------------------------------------------

// The form of a searched indicator of `type` and `code`: below "25" "20" for a chapter below
// "50", "21" otherwise; "25" its first two characters; "26" its characters 5-6; otherwise (30)
// `inHand`.
std::string searchForm(const std::string& type, const std::string& code, const std::string& inHand);
// The form new rows of `type` and `code` are added to: "01" "20" or "21" by the chapter, "25"
// the code's first two characters, "26" its characters 5-6.
std::string newRowsForm(const std::string& type, const std::string& code);
// Whether the indicator of type `t` and code `code` is a candidate new row, E and F being the
// form's detail types, `chosen` the type chosen, `chapter` the chapter code (empty for 25).
bool newRowCandidate(const std::string& e, const std::string& f, const std::string& chosen,
                     const std::string& chapter, const std::string& form, const std::string& t,
                     const std::string& code);

// -- Statistics (`actsts`) --------------------------------------------------------------------

inline constexpr const char* kStatsHeader = "Ordonatori         Formulare   Indicatori total  Indicatori cu sume=0";
// The lines of the statistics of `batch` (open, read in its current order from the first row).
std::vector<std::string> statisticsLines(table::Table& batch);

}  // namespace kempa::batches
