// The attach steps: each copies value columns of one source batch into fixed columns of a work
// batch, for the holders the work batch already holds, after zeroing those columns by form. A
// step is a descriptor (its dialog, source order and filter, column map, zeroing, rewrites and
// flags); one engine runs them all. The source's rewrites stay in the source; the work batch is
// rebuilt beside itself and put in place whole (Replacement), so a failed or killed step leaves
// it as it was. The engine holds, per work row, its 30-character key and record number.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run.h"
#include "platform/table/table.h"

namespace kempa::transfers {

// Column `to` of the work row receives column `from` (01 to 04) of the source row.
struct Move {
  int from;
  int to;
};

// `cols` are set to 0 on every work row of `forms`, and on the rows `rows` names.
struct Zeroing {
  std::vector<int> cols;
  std::vector<std::string> forms;
  std::function<bool(std::string_view key)> rows = {};
};

enum class SourceOrder { indtit, titind, stored };

// Rewrites of the source batch run before the copy loop.
enum class Rewrite { form_titsc11, inloc_ff, sch_plixa, sch_190 };

// How `nrval` is set on the rows a step writes.
enum class Count {
  untouched,  // left as it is; 0 on appended rows
  byForm,     // the variant's count for the row's form; else 7 on form 20, 9 on 21
  seven,      // the variant's count for the row's form; else 7
};

inline constexpr int kUntouched = -1;  // an `octv` the step leaves as it is

// A holder-65 row, or the revenue row of holder 5904713 that the plan gives it: the special rows.
bool specialRow(std::string_view key);
// A row of a sector-1 budget holder whose code begins with "65".
bool holder65Row(std::string_view key);

struct AttachStep {
  std::string module;
  std::string title;               // line 1 of the screen
  std::vector<std::string> hints;  // the lines under it
  bool twoCodes = false;           // asks source and work codes; else the work code alone
  std::string source;              // the fixed source of a one-code step ("LOTBILTRIM")
  SourceOrder order = SourceOrder::stored;
  // The source rows taken, by their 30-character key after the rewrites; none: every row.
  std::function<bool(std::string_view key)> takes;
  std::vector<Move> moves;
  std::vector<Move> specialMoves;  // further moves on the special rows
  long long multiplier = 1;
  std::vector<Zeroing> anulare;
  std::vector<Rewrite> before;
  int octvUpdated = kUntouched;
  int octvAppended = 0;
  Count count = Count::untouched;
  // The plan loaders' further rules.
  bool (*special)(std::string_view key) = specialRow;  // the rows `specialMoves` apply to
  std::vector<Move> appendedSpecialMoves;              // further moves on an appended special row
  // The updated rows whose `octv` and `nrval` the step sets; none: every one.
  std::function<bool(std::string_view key)> marksUpdated;
  bool countAppendedOnly = false;  // `nrval` set on appended rows alone
  // Funding source 10 looked up, and appended, as 20 (characters 3-4 of `codind`).
  bool source20 = false;
  std::string octblAppended;  // `octbl` of an appended row; blank by default
  bool sc11 = false;          // the work batch keeps only type 02 of its holder-65 rows
};

// The steps as data, in the order of their names; one by its module name, or nothing.
const std::vector<AttachStep>& attachSteps();
const AttachStep* attachStep(std::string_view module);

// The 30-character key: tipunt 0, codsect 1, codord 2..11, codform 12, tipind 14, codind 16.
inline constexpr size_t kOrd = 2, kForm = 12, kType = 14, kCode = 16;
// Source rewrites on a batch open exclusively: the rows they changed.
long inloc_ff(table::Table& source);
long sch_plixa(table::Table& source);
long sch_190(table::Table& source);
// The pseudo-holders of the plan: `tit65` rebuilt from the holder-"90" revenue lines of lot9011,
// the source's rows of the codes it holds replaced by it (lot9111: its rows of 6543, 6544 and
// 6545 only dropped). Each table changes whole through Replacement; the source must be closed.
// The rows appended to the source.
long form_titsc11(Run& run, const std::string& source);
// The plan and law loaders, as attach steps.
const std::vector<AttachStep>& planSteps();

struct AttachCounts {
  long modified = 0, added = 0, doubled = 0;
};

// Test hooks: after the n-th source row taken; after each step of the work batch's swap.
struct AttachProbe {
  std::function<void(long row)> onRow;
  std::function<void(int step)> afterCommit;
  std::function<void(Rewrite r)> afterRewrite;
};

// Runs `s` from the batch `source` (a table name, "lot8811") into `work` ("lot0102") under the
// common error handler, without screens: the counts, or nothing when a failure (reported)
// left the work batch as it was.
std::optional<AttachCounts> attach(Run& run, const AttachStep& s, const std::string& source,
                                   const std::string& work, const AttachProbe& probe = {});

// The step's whole run: dialog, tests of the batches, the attach and its counts.
void runAttach(Run& run, const AttachStep& s, const AttachProbe& probe = {});

}  // namespace kempa::transfers
