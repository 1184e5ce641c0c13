// The batches of earlier periods built from the central base: six members of one family, each a
// row of data over one engine. A member names its fixed batch of the working directory, the
// central-base rows it takes (always budget-holder rows, tipunt "3"), the form and code it
// writes, the columns it copies, `nrval`, its texts and, for the counties' balances, the row
// ranges it leaves out. The engine reads the shared base once, without a lock, and writes the
// rows it takes in the base's `titind` order into a new batch beside the old one, which it
// replaces whole at the end: a failure or a kill before that leaves the old batch as it was. The
// taken rows are held in memory while they are ordered, about 48 bytes a row.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run.h"

namespace kempa::transfers {

// Column `to` of the batch takes column `from` of the central base.
struct Take {
  int to;
  int from;
};

// The columns taken for the rows of `forms` (as read in the base); empty `forms`: any other form.
// A map takes at most kMaxTakes columns.
inline constexpr size_t kMaxTakes = 2;
struct ColumnMap {
  std::vector<std::string> forms;
  std::vector<Take> takes;
};

// How the written row's form and code follow from the base row's.
enum class FormRule {
  asRead,     // both as read
  annexes,    // form 27 written as 26, 29 as 28, the code's first two characters with them
  byChapter,  // form "20" for a chapter below "50", "21" otherwise; the code as read
};

// Rows left out of the batch, by text comparison of the characters from the third on of
// `codind`: from `lo` (compared on its own length) up to `hi` (on its length), `hi` included
// or not.
struct Cut {
  std::string lo, hi;
  bool hiIncluded = false;
};

struct Member {
  std::string module;
  std::string batch;                    // the fixed batch, "LOTBILAN"
  std::vector<std::string> heading;     // lines shown at the top of the cleared screen
  bool periodChoice = false;            // asks "TRIM" / "AN" / "IESIRE" first (selbilan)
  std::vector<std::string> forms;       // forms taken; empty: any form
  std::vector<std::string> yearForms;   // forms the year choice adds ("AN" of selbilan)
  std::vector<std::string> types;       // types taken; empty: any type
  bool withoutChapter50 = false;        // chapter "50" is left out
  std::string title;                    // characters 5-6 of `codind` must be this; empty: any
  FormRule form = FormRule::asRead;
  std::vector<ColumnMap> columns;       // the first map naming the form, else the one naming none
  int nrval = 1;
  bool counts = false;                  // the removed, changed and added counts before the closing
  std::string closing;                  // the closing message
  std::vector<std::string> cutForms;    // the forms the cuts apply to
  std::vector<Cut> cuts;
};

// The six members, in the order of their bars.
const std::vector<Member>& members();
const Member* member(std::string_view module);

// Points of the test hooks: after the n-th row written into the new batch; after each step of
// the swap.
struct RefillProbe {
  std::function<void(long row)> onRow;
  std::function<void(int step)> afterCommit;
};

// Refills the member's batch from the central base under the common error handler, without
// screens: the rows written, or -1 when a failure (reported through the handler) left the old
// batch in place. `year` is the year choice of selbilan.
long refill(Run& run, const Member& m, bool year, const RefillProbe& probe = {});

// A count right-aligned in ten characters, as the counts under "Inreg. ... in lot " stand.
std::string count(long n);

// The member's whole run: heading, selbilan's period choice, the refill, the counts and the
// closing message, a key.
void runMember(Run& run, const Member& m, const RefillProbe& probe = {});

}  // namespace kempa::transfers
