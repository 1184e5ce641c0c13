// The central update: the take-over of one batch's marked rows into the central base `untforin`
// in two steps, `actdat` (the unit rows, their differences kept in the working table `l1`) and
// `actcen` (the differences added to the total rows of the row's sector, of sector "0" and, for
// sectors 1 and 2, of sector "3"). The capture's "centralizare" and the verification call them.
//
// The pair survives a killed process, other workstations writing the same rows and a rebuild of
// the base in between: every difference reaches the totals exactly once. Each write of a base
// row is announced first in the journal of take-over intents under the data path and marked
// done with it; whoever locks the row next settles what a stopped writer left there. `l1` and
// its progress (the working table `l1s`) stay until every difference is in the totals, and the
// next `actdat` first finishes what an earlier run left, unless the base was rebuilt since (its
// generation raised), which makes that `l1` void. `variante` is held alone by `actdat`.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/run.h"

namespace kempa::table {
class Table;
}

namespace kempa::batches {

namespace central {
class Journal;
}

// -- The two steps ---------------------------------------------------------------------------

// The first step for batch "lot" + `number` + `variant` of the working directory (two digits
// each; anything else is refused with a message before a file is named). The caller must have
// closed every table it holds (the batch and `variante` among them): the step opens the batch
// and `variante` for itself alone. Failures go to the common error handler; `run.varer` is 1
// after one. Leaves `l1` for `actcen`.
void actdat(Run& run, const std::string& variant, const std::string& number);
// The second step: adds the differences of `l1` to the total rows. Adds nothing when `l1` was
// added already; when the central base cannot be opened, `l1` waits for the next `actdat`.
void actcen(Run& run);
// Both steps, one right after the other, as the capture and the verification run them.
void takeOver(Run& run, const std::string& variant, const std::string& number);

// -- Rebuilds of the central base ---------------------------------------------------------------

// Raises the base's generation, which makes void every `l1` not yet added, and clears the
// journal of take-over intents. For every work that puts a new central base in place or empties
// it: the caller holds the base exclusively and has built the new one.
void raiseGeneration(Run& run);
// For a work that writes rows of the central base in place under the lock of the whole base
// (`base`, open shared and locked): settles first what stopped take-overs left open, while the
// rows are as they left them. Keeps `base`'s order.
void settleTakeOvers(Run& run, table::Table& base);

// The same for a work that locks the base once per row it writes: the journal, once found, stays
// open from one lock to the next, and the data directory is searched for it without regard to
// case only once (the take-over makes it under its own name).
class TakeOverSettler {
 public:
  explicit TakeOverSettler(Run& run);
  ~TakeOverSettler();
  TakeOverSettler(const TakeOverSettler&) = delete;
  TakeOverSettler& operator=(const TakeOverSettler&) = delete;
  // As settleTakeOvers(); `base` is open shared and locked whole by the caller.
  void settle(table::Table& base);

 private:
  Run& run_;
  std::unique_ptr<central::Journal> journal_;  // open once it exists
  std::filesystem::path file_;                 // the journal's file as first searched for
};

// -- Points of the protocol, for tests that stop a process there -----------------------------

enum class TakeOverPoint {
  l1Row,        // a unit row's `l1` row is written, no intent of its run in the file yet
  unitIntent,   // the intents of its run are in the journal, its central-base row not written
  unitRow,      // its run's central-base rows are written (they go out together), the batch
                // row's mark not yet cleared
  markCleared,  // the batch row's mark is cleared
  totalIntent,  // a total row's intent is in the journal, the row not yet written
  totalRow,     // the total row is written, the intent not yet marked done
  totalMarked,  // the intent is marked done, the progress not yet recorded
  totalDone,    // the progress of that total row is recorded
};
// Called at each point with its ordinal (1 for the first taken row or total row of the step).
using TakeOverProbe = std::function<void(TakeOverPoint, long)>;

void actdat(Run& run, const std::string& variant, const std::string& number,
            const TakeOverProbe& probe);
void actcen(Run& run, const TakeOverProbe& probe);

}  // namespace kempa::batches
