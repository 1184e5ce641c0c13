// The verification of a captured batch: `fords` opens the batch with everything its checks
// need, verifies the pending correlations unit by unit with correction in place, runs the
// period checks by name, counts what is pending and, for the roles allowed, takes the batch
// over into the central base.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/registry.h"
#include "common/run.h"
#include "platform/table/table.h"

namespace kempa::verification {

// -- The form table of the variant ----------------------------------------------------------

struct FormTable {
  std::vector<std::pair<std::string, int>> entries;  // form code, number of value columns
  // The number of value columns of `form`: a first entry "00" serves every form; 0 when the
  // form is not part of the variant.
  int nrval(const std::string& form) const;
  // From `nrvar` (ordered by `varfor`), the rows of `variant`.
  static FormTable of(table::Table& nrvar, const std::string& variant);
};

// -- What the verification holds open -------------------------------------------------------

struct Open {
  std::string nl, lu;  // batch number and variant
  table::Table corel;    // tag cor
  table::Table dfi;      // the term index, tag flog
  table::Table pending;  // "var" + nl + lu, shared, tag unitfz
  table::Table batch;    // "lot" + nl + lu, exclusive, tag titind
  table::Table ffor;     // the correction grid, exclusive, tag fpind
  table::Table nomcol;   // tag cheie1
  table::Table nomopc;   // tag cheie1
  table::Table lopc;     // the batch's units
  table::Table ll2, ll3; // the period checks' difference tables, exclusive, opened by them
  table::Table ll70, ll71;  // the balance checks' difference tables, the same way
  FormTable forms;
  std::string pendingName() const { return "VAR" + nl + lu; }
};

// -- The correlation verification -----------------------------------------------------------

enum class WalkEnd {
  done,       // the last pair was verified
  abandoned,  // "Abandon titular"
  incoherent, // a flagged correlation or block the tables do not hold
  noUnit,     // the chosen unit has no pending row (or none was chosen)
};

// Called while a pair's flags are saved, after each pending row is written and before its lock
// is released (its ordinal from 1), for tests that stop a process there.
using SaveProbe = std::function<void(long)>;

// Verifies the pending correlations of every unit (`unit` empty) or of the unit whose
// 12-character key is `unit`, with `o` open. Needs run.terminal.
WalkEnd verifyCorrelations(Run& run, Open& o, const std::string& unit, const SaveProbe& probe = {});
// The one-unit bar: the pick list over `lopc`, then the walk of the chosen unit.
WalkEnd verifyOneUnit(Run& run, Open& o);

// -- The statistics -------------------------------------------------------------------------

// One line per unit of the pending table: sector, class, short name and " Nr. cor " with its
// pending positions; `missing` the units the register lacks. Counted under a lock of the
// whole table, released before anything is shown.
struct Statistics {
  std::vector<std::string> lines;
  std::vector<bool> missing;  // per line
};
Statistics countPending(table::Table& pending, table::Table& nomopc);

// -- The module -----------------------------------------------------------------------------

// The batch number and variant of a batch file's name ("LOT0102.DBF" gives "01", "02");
// both blank when the name lacks "LOT" or ".DBF".
std::pair<std::string, std::string> batchOfName(const std::string& fileName);
// The heading of the batch in hand: "=Verificare   Lot" + nl + lu + "=".
std::string heading(const std::string& nl, const std::string& lu);

// The modules one bar of `formt` runs for a choice (the button's index, 0-based; -1 for the
// bars with one chain), in order; empty for no chain. A module that sets `run.stopChain` ends
// its chain.
std::vector<std::string> chainOf(int bar, int choice1, int choice2);

// The tables `fords` holds while it runs a chain, for the checks it starts by name: null when
// no verification of this run holds any.
Open* heldOpen(const Run& run);
class HoldOpen {
 public:
  HoldOpen(const Run& run, Open& o);
  ~HoldOpen();
  HoldOpen(const HoldOpen&) = delete;
  HoldOpen& operator=(const HoldOpen&) = delete;

 private:
  const Run* run_;
  Open* saved_;
};

void fords(Run& run);
void registerVerification(Registry& r);

}  // namespace kempa::verification
