// The journal of take-over intents `untjur` under the data path, beside the central base: one
// entry per workstation naming its update, the base row it is about to write, the row's old
// values and the difference, written before the row and marked done with it; and one row that
// carries the base's generation, raised by every rebuild. The unit rows, written in runs under
// the lock of the whole base, are named all together in the workstation's page of the journal
// (`tj` + its name, beside it), which it alone writes while it works, before any of them is
// written; the entry names the run and is marked done once all of them are in the file.
//
// A row of the central base is written only under its lock (or the whole base's); whoever takes
// that lock next, this workstation or another, first settles the open intents of that row, by
// whether the row holds the old values or the old values plus the difference. Nothing else can
// have changed the row in between, so the verdict is exact, and the writer that was stopped
// reads it from the journal to keep or drop its difference.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "batches/central_update_impl.h"

namespace kempa::batches::central {

inline constexpr const char* kJournal = "untjur";
inline constexpr const char* kJournalTemplate = "untjurx";

// What an entry's write is, and where it stands.
inline constexpr char kNoWrite = ' ', kUnitWrite = 'u', kTotalWrite = 't';
inline constexpr char kOpen = 'o', kDone = 'f', kUndone = 'n';
inline constexpr int kPageRows = 100;  // unit writes of one run under the lock of the whole base

struct Intent {
  long run = 0;           // this workstation's update it belongs to (counted per workstation)
  long gen = 0;           // the base generation the update was made against
  std::string batch;      // number + variant
  char kind = kNoWrite;   // the write in hand
  char state = ' ';       // kOpen, kDone, kUndone; blank with no write
  long row = 0;           // the first `l1` row of a run of unit writes, the ordinal of a total write
  std::string key;        // the base row's 30-character titind key
  Amounts old{}, diff{};  // the row's values before the write, and what the write adds
};

class Journal {
 public:
  struct Fields {  // where the fields of the journal (and of a page) stand
    int statie, rulare, gen, lot, tip, stare, rand, cheie;
    std::array<int, kCols> vec, dif;
  };

  // -- Open and close ----------------------------------------------------------------------

  // Opens the journal shared, made from its template when missing, and finds this
  // workstation's entry (appended when it has none). The caller has the central base open, so
  // that no rebuild runs meanwhile.
  static Journal open(Run& run);
  void close() { t_.close(); }
  bool isOpen() const { return t_.isOpen(); }

  // -- This workstation's entry ------------------------------------------------------------

  long generation();                           // the base's, read afresh
  const Intent& mine() const { return mine_; } // as last read or written
  const Intent& reread();                      // read again: another may have settled it
  // Takes the entry's lock for the rest of the open. The caller already holds the base lock it
  // writes under, so that nobody waits on the entry while holding a row this one waits for.
  void hold();
  void keep(const Intent& in);  // the entry becomes `in`
  void mark(char state);        // the write in hand is done (or undone)
  // A run of at most kPageRows unit writes from `l1` row `first` (the entry first), its rows
  // named by keepUnit() and put in the page together by unitsNamed(), before the first of them
  // is written; endUnits() once every one is in the file. Each row of a stopped run is judged
  // in the base on its own. (A page left by an earlier build, whose rows were named one at a
  // time, reads the same: each of its rows but the last was written.)
  void beginUnits(long update, long generation, const std::string& batch, long first);
  void keepUnit(long l1row, const std::string& key, const Amounts& old, const Amounts& diff);
  void unitsNamed();
  void endUnits();
  // After the entry's run of unit writes is settled: the `l1` rows of the run whose unit rows
  // were written, in order; every other `l1` row from the run's first on was not.
  std::vector<long> unitsWritten();

  // -- Settling ----------------------------------------------------------------------------

  // The open intents of the row of `key`, which the caller holds locked; `now` its values, or
  // null when there is no such row.
  void settleRow(const std::string& key, const Amounts* now);
  // Every open intent; the caller holds the lock of the whole base, open in any order.
  void settleAll(table::Table& base);

 private:
  Intent read() const;
  void write(const Intent& in, const Intent* was);
  void settle(long recno, const Amounts* now);
  void settleUnits(long recno, const std::string& station, table::Table& base);
  table::Table openPage(const std::string& station);

  table::Table t_;       // the journal, shared
  Fields f_{};           // where its fields stand
  long mineRec_ = 0;     // this workstation's entry
  long genRec_ = 0;      // the generation row
  std::string station_;  // this workstation's name in the journal
  std::filesystem::path dir_;  // the data path
  table::Table page_;    // this workstation's page, held while it works
  long pageRow_ = 0;     // its rows named in the run in hand
  std::array<std::uint32_t, 128> pageHeld_{};  // per page row, its nonzero amounts (bit 31: known)
  Intent mine_;          // what this workstation's entry holds
  bool held_ = false;    // its lock taken: nobody else writes it, nor the page
};

}  // namespace kempa::batches::central
