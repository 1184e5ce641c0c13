// The treasury comparison batches: the unions of the state and local treasury batches into
// LOT8011 and LOT8811. One procedure over two lists of names.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/run.h"
#include "platform/table/table.h"

namespace kempa::transfers {

// One union: its heading, its target and its sources in the order they are joined.
struct Union {
  std::string module;
  std::string heading;               // shown on the cleared screen
  std::string target;                // "LOT8011"
  std::vector<std::string> sources;  // "LOT8010" ... joined in this order
  std::string closing;               // "S-a creat Lot8011"
};

const Union& stateUnion();
const Union& localUnion();

// Replaces the target's rows by every row of the sources present, under the common error handler:
// the sources joined, or -1 when the target could not be replaced (reported; it stays as it was).
// A missing source is reported and skipped. `afterCommit` serves tests that stop the swap.
long unite(Run& run, const Union& u, const std::function<void(int)>& afterCommit = {});

// The whole bar: heading, union, "Loturi unite " + count and the closing text, a key.
void runUnion(Run& run, const Union& u);

// Loads the treasury file `file` into `trezorerii` for the reporting date `date` (ddmmyyyy) under
// the common error handler: the lines of other dates are dropped first; then, when the name
// carries `date` at characters 9-16, every line is checked and that treasury's lines replaced.
// False when the file was not loaded (a wrong name, or a failure reported by the handler).
bool importTreasury(Run& run, const std::string& date, const std::filesystem::path& file,
                    const std::function<void(int)>& afterCommit = {});

// Builds LOT8811 from `trezorerii` (its letters replaced by source codes, holders without
// leading blanks) under the common error handler: the lines left out of every level (another
// source or type), or -1 when a failure (reported) left LOT8811 as it was. `afterCommit` and
// `afterRewrite` serve tests that stop the swap of LOT8811 and of `trezorerii`.
long treasuryBatch(Run& run, const std::function<void(int)>& afterCommit = {},
                   const std::function<void(int)>& afterRewrite = {});

// The Bucharest sector units of LOT8811 (sector "2", holders "6...") into the batch "LOT" + `code`,
// replaced whole, under the common error handler: the rows taken, or -1 after a reported failure.
long bucharestBatch(Run& run, const std::string& code);

// bucur's whole step: the batch code made ("0106"), or empty when no batch was made.
std::string bucurCode(Run& run);

// formlots' writing: unit "42" of sector "2" in LOT8811 replaced by the all-sector totals of
// the base, then `batch` removed: the rows written, or -1 after a reported failure.
long unitFortyTwo(Run& run, const std::string& batch);
// formlots: writes unit "42" only when `centralised` (the chain's centr_s replaced the base).
void formlots(Run& run, const std::string& batch, bool centralised);
// Bar H: the base visited around bucur, centr_s and formlots, each started by name; formlots
// is given the batch bucur made and whether the base was replaced.
void bucharestChain(Run& run);
// formlots as the registry starts it: the batch name, then "1" when the base was replaced.
void formlotsModule(Run& run, const std::vector<std::string>& args);

}  // namespace kempa::transfers
