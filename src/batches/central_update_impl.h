// What the two steps of the central update share: the column map, the progress table `l1s`,
// the writes into the central base and the addition of `l1` to the total rows.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>

#include "batches/batch.h"
#include "batches/central_update.h"
#include "common/guard.h"
#include "platform/base/decimal.h"
#include "platform/table/codec.h"
#include "platform/table/table.h"

namespace kempa::batches::central {

inline constexpr int kCols = 15;
inline constexpr int kKeyWidth = 30;  // tipunt codsect codord codform tipind codind
using Amounts = std::array<Decimal, kCols>;

// Table names of the update (working directory unless said).
inline constexpr const char* kBase = "untforin";  // under the data path
inline constexpr const char* kDiffsTemplate = "lx";
inline constexpr const char* kDiffs = "l1";
inline constexpr const char* kProgress = "l1s";

std::string two(int n);
std::string colName(int n);  // "col01"

// -- Column map of a variant --------------------------------------------------------------

struct FormMap {
  int nrval = 0;            // the nrval of the form's first row
  std::array<int, kCols> colufi{};  // central-base column (1..15) of batch column j + 1
  bool sound = false;       // rows hold collot 01..nrval once each, with a colufi of 01..15
};
// The variant's forms, from `variante` open in `kvar` order: batch column j of a form goes to
// the colufi of its row whose collot is j.
std::map<std::string, FormMap> columnMap(table::Table& variante, const std::string& variant);

// -- Progress of one update (`l1s`, one row) -----------------------------------------------

// Phases: the unit rows are being taken into `l1`, `l1` is complete and its totals are being
// added, or every difference of `l1` is in the totals.
inline constexpr char kTaking = 'd';
inline constexpr char kTaken = 'c';
inline constexpr char kAdded = 't';

class Progress {
 public:
  // Opens `l1s` of the working directory for this workstation alone. One that is missing or
  // cannot be read is made again beside and put in place, and is lost(): the journal then says
  // where the update stands.
  static Progress open(Run& run);
  bool lost() const { return lost_; }

  char phase() const;
  std::string batch() const;  // number + variant of the `l1` in hand
  long done() const;          // total rows whose addition is recorded
  long update() const;        // this workstation's count of the update (the journal's `rulare`)
  long generation() const;    // the base generation `l1` was made against

  // A new `l1`: taking, nothing done.
  void begin(const std::string& batch, long update, long generation);
  // The state the journal gives for a lost `l1s`.
  void restore(char phase, const std::string& batch, long update, long generation);
  void setPhase(char phase);
  void recordTotal(long ordinal);  // that total row's addition is in
  void close() { t_.close(); }

 private:
  void write();
  table::Table t_;  // the one row
  bool lost_ = false;
};

// -- The central base ---------------------------------------------------------------------

// Where the fields of a value row stand in an open table (-1 when it lacks one).
struct RowFields {
  std::array<int, 6> key{};    // tipunt codsect codord codform tipind codind
  std::array<int, kCols> val{};
  std::array<int, kCols> col{};  // col01..col15 of l1
  int nrval = -1, octv = -1;
  // Where each amount and key field starts in the record image, -1 for one of another kind
  // (read through the table instead): the take-over reads them for every row.
  std::array<int, kCols> valAt{};
  std::array<table::NumericShape, kCols> valShape{};
  std::array<int, 6> keyAt{}, keyWidth{};
  static RowFields of(const table::Table& t);
  // The amount `i` of the current row of `t`, as t.num(val[i]) gives it.
  Decimal amount(const table::Table& t, int i) const;
  // Key field `i` of the current row of `t` appended to `to`, as t.str(key[i]) gives it.
  void appendKey(const table::Table& t, int i, std::string& to) const;
};

Amounts readAmounts(const table::Table& t, const RowFields& f);
// Writes the columns of `a` that differ from `old` (every column without `old`).
void writeAmounts(table::Table& t, const RowFields& f, const Amounts& a, const Amounts* old = nullptr);
// Fills the key fields of the current row from the 30-character `key`.
void writeKey(table::Table& t, const RowFields& f, const std::string& key);
std::string rowKey(const table::Table& t, const RowFields& f);  // its 30-character titind key

// Moves `base` to the row of `key` in `tag`, locked (waiting without limit) and read under its
// lock; when there is none, appends one under the table lock after seeking `key` again (a row
// another workstation added meanwhile is taken instead), reusing a blank row that a killed
// writer left. With `tableHeld` the caller holds the table lock and no row lock is taken.
// Returns whether the row existed; `base` ends in `tag`. The caller unlocks.
bool lockOrAppend(Run& run, table::Table& base, const std::string& tag, const std::string& key,
                  table::Match match, bool tableHeld = false);
// Takes a lock by `lock` (given the retry), first once; while another workstation holds it the
// screen says that the take-over waits.
void lockWaiting(Run& run, const std::function<bool(table::Retry)>& lock);

// -- Settling and adding ------------------------------------------------------------------

class Journal;

// After a stop inside the first step (or a failed write): settles this workstation's open
// intent, under the lock of the whole base, and keeps the `l1` rows whose unit rows were written,
// dropping the rest (their batch rows kept their marks).
void settleUnits(Run& run, Progress& p, Journal& j, table::Table& l1, table::Table& base);
// Adds the differences of `l1` to the total rows, from where `p` says the last run stopped,
// summed in memory by indicator and sector. The phase becomes kAdded. Throws on a failed write.
void addTotals(Run& run, Progress& p, Journal& j, table::Table& l1, table::Table& base,
               const TakeOverProbe& probe);
// Opens the central base (shared, `titind`) and the journal, then finishes an update that an
// earlier run left unfinished; one made against an earlier generation of the base is dropped
// with a message. False (after the error handler) when a table could not be opened; on true
// `base` and `j` stay open, this workstation's entry held.
bool finishPending(Run& run, Step& s, Progress& p, Journal& j, table::Table& base,
                   const TakeOverProbe& probe);

// Opens the central base shared in `tag`, `l1` alone; through `s`.
bool openBase(Run& run, Step& s, table::Table& base, const std::string& tag);
bool openDiffs(Run& run, Step& s, table::Table& l1);

}  // namespace kempa::batches::central
