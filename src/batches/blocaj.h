// The open-row and sort-key rules of a batch: which rows the capture may type into (`octbl`
// "n", the others "b") by the detail levels of every `nomdet` row of the row's form, whatever
// the variant, and the sort key `codsort` that orders the capture's walk through the tag `k2`.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/table/table.h"

namespace kempa::batches {

// One detail mode: the form and its economic (E) and functional (F) detail types.
struct DetailMode {
  std::string form;
  std::string economic;    // tipinde
  std::string functional;  // tipindf, blank when none
};

// Where a pass differs from the capture's own: the maintenance pass opens no total row and
// keeps the sort keys.
struct BlocajRules {
  bool totals = true;    // a chapter-level detail with a functional type opens the type-"50" rows
  bool sortKeys = true;  // `codsort` is rewritten
};

// Whether a row of type `type` is opened by the detail mode E `economic`, F `functional`.
bool opens(const std::string& economic, const std::string& functional, const std::string& type,
           const BlocajRules& rules = {});
// Whether any of `modes` of the row's form opens a row of `form` and `type`.
bool openRow(const std::vector<DetailMode>& modes, const std::string& form, const std::string& type,
             const BlocajRules& rules = {});
// The sort key (14 characters) of a row of `form`, `type` and `codind`.
std::string sortKey(const std::string& form, const std::string& type, const std::string& codind);

// Every row of `nomdet` (open, any order), in its `varfor` order.
std::vector<DetailMode> detailModes(table::Table& nomdet);

// Rewrites `octbl` and `codsort` (as `rules` say) of every row of the open `batch` by the rules
// above, over the detail modes read from the open `nomdet`; a shared batch is locked as a whole
// for the pass (trying as `retry` says; refused: kTableLocked, nothing written). Leaves the
// batch in its order at its first row. Returns the rows rewritten.
long blocaj(table::Table& batch, table::Table& nomdet, table::Retry retry = table::Retry::forever(),
            const BlocajRules& rules = {});

// The same on the batch file `batch`, as the capture applies the rules when it opens a batch:
// opened for this workstation alone, which writes the rows several times faster; when another
// program has it open, shared under the whole-table lock instead. The file is closed again.
// Throws the table engine's errors (a missing batch, a refused lock).
long blocaj(const std::filesystem::path& batch, table::Table& nomdet,
            table::Retry retry = table::Retry::forever());

}  // namespace kempa::batches
