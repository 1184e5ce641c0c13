// The rows a generation appends to a batch: one per chosen holder, form and indicator, each only
// when the batch has no row of its `titind` key. `gelot` is the ordinary generation, by chapter
// and indicator type; `gefun` the generation by chapter, form and row (type "26").
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/table/table.h"

namespace kempa::batches {

struct Holder {
  std::string sect;  // codsect
  std::string ord;   // codord
};

// A line of the chapter or detail list, or an indicator to generate.
struct Indicator {
  std::string type;  // tipind
  std::string code;  // codind, without trailing blanks
};

// What one pass of the definition screen chose.
struct Generation {
  std::string form;                  // the chosen form
  int nrval = 0;                     // the variant's number of values for the form
  std::vector<Holder> holders;       // marked holders, in list order
  std::vector<Indicator> chapters;   // marked chapter (or form-row) lines
  std::vector<std::string> types;    // marked types
  std::vector<Indicator> details;    // marked article and alineat lines
};

// Called after each appended row has its values (tests stop a generation there).
using AfterAppend = std::function<void(long appended)>;

// The indicators of the ordinary generation, in the order of the lists, read from `nomind`
// (open; its order is changed to `cheie1`).
std::vector<Indicator> ordinaryIndicators(table::Table& nomind, const Generation& g);
// The indicators of the generation by chapter, form and row.
std::vector<Indicator> formRowIndicators(table::Table& nomind, const Generation& g);

// Appends the missing rows of every holder and indicator to `batch` (its order is set to
// `titind`), which must be open exclusively (kExclusiveNeeded otherwise): each row then reaches
// the file whole, with its values, so a killed generation never leaves a blank row behind.
// Returns the rows appended.
long appendMissing(table::Table& batch, const Generation& g, const std::vector<Indicator>& inds,
                   const AfterAppend& after = {});

// The ordinary generation (type "26" not marked) and the one by chapter, form and row.
long gelot(table::Table& batch, table::Table& nomind, const Generation& g, const AfterAppend& after = {});
long gefun(table::Table& batch, table::Table& nomind, const Generation& g, const AfterAppend& after = {});
// The one the marks ask for: gefun when type "26" is marked, gelot otherwise.
long generate(table::Table& batch, table::Table& nomind, const Generation& g, const AfterAppend& after = {});

}  // namespace kempa::batches
