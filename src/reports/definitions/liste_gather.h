// The check lists' engine below the screens: their twin differences as data, the entries of
// the marking lists, and the gathering of the marked rows of a source (a batch or the central
// base) into `temp` under a temporary tag that lives only as long as the gathering.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kempa::table { class Table; }

namespace kempa::definitions {

// What the twins `listl` and `liste` do differently.
struct Twin {
  const char* module;       // "listl" or "liste"
  bool batch;               // the source is a batch chosen in the batch list (else the base)
  bool askMode;             // the mode is asked (t or i); else holders-then-indicators only
  bool unitType;            // `lorg` has `tipunt` and a holder's rows match it too
  bool byClass;             // holder list ordered by class code (else by holder code)
  bool skipBlocked;         // source rows whose `octbl` is "d" are passed over
  bool purge;               // zero indicator rows are dropped from `temp` after gathering
  bool reviewHolders;       // the marked holders are reviewed before gathering
};

extern const Twin kListl;
extern const Twin kListe;

// An entry of the columns list (`lcol`).
struct ColumnEntry {
  std::string codcol;  // "01" .. "15"
  std::string dens;    // 15 characters
};

// An entry of the holders list (`lorg`).
struct HolderEntry {
  std::string tipunt;   // 1 (listl only)
  std::string codsect;  // 1
  std::string codclas;  // 2: the register's first two characters
  std::string codord;   // 10
  std::string texts;    // 30
};

// An entry of the chapters list (`lind`); "FFFF" stands for the whole form.
struct ChapterEntry {
  std::string codind;  // 4
  std::string texts;   // 25
};
inline constexpr const char* kWholeForm = "FFFF";

// The fields a batch must have for the check lists to read it.
const std::vector<std::string>& batchFields();

// Builds the marking lists of `form` from the register tables (open, any order).
std::vector<ColumnEntry> buildColumns(table::Table& nomcol, const std::string& form);
std::vector<HolderEntry> buildHolders(table::Table& nomopc, const Twin& twin);
std::vector<ChapterEntry> buildChapters(table::Table& nomind);

// What a gathering takes.
struct Gathering {
  const Twin* twin = &kListl;
  bool byIndicator = false;            // mode i (liste only)
  std::string form;
  std::vector<ColumnEntry> columns;    // the marked ones, in list order
  std::vector<HolderEntry> holders;
  std::vector<ChapterEntry> chapters;
  // Told each progress line ("Titular : 11", "Indicator : 5101"); may be empty.
  std::function<void(const std::string&)> progress;
};

// The temporary tag of a gathering over the source: `untind` or `indunt`, and its key.
std::string tempTagName(const Twin& twin, bool byIndicator);
std::string tempTagKey(const Twin& twin, bool byIndicator);

// Empties `temp`, adds the temporary tag to `source` (open for this workstation alone),
// gathers the rows into `temp`, and deletes the tag again, on every way out. `listl` then purges
// the zero indicator rows. Throws the table engine's errors.
void gather(table::Table& source, table::Table& nomind, table::Table& nomopc, table::Table& temp,
            const Gathering& g);

// Writes the one record of `colbr`: the code and name of each marked column at its position.
void fillColbr(table::Table& colbr, const std::vector<ColumnEntry>& marked);

}  // namespace kempa::definitions
