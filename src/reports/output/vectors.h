// The pieces of the preparation engine that every family of print-list members shares: the
// start (the old lines deleted, the reference tables and the selection opened), the selection
// held sorted in memory, the holder lookup of the fold, the register's name records, the fields
// of a value vector and of a print line, and the run of one member from start to close.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/decimal.h"
#include "platform/table/table.h"

namespace kempa {
struct Run;
class Step;
}  // namespace kempa

namespace kempa::output {

inline constexpr int kPositions = 29;
inline constexpr int kFoldRow = 3, kTextsRow = 5, kCaptionCol = 2;
inline constexpr const char* kFoldCaption = "CONSTITUIRE vector sume";
inline constexpr const char* kMissingHolder = "** ";
inline constexpr size_t kHolderKey = 11;  // `codsect` + `codord`

std::string two(int i);
std::string capitals(std::string s);
// The output position "01".."29" as its column number, or 0.
int position(const std::string& poz);
// `text` bold at `row`, the captions' column.
void caption(Run& run, int row, const char* text);
// The removal of a working table with its index file, whatever made it.
void removeTable(Run& run, const std::string& name);
// `l12` made empty from its template.
table::Table makeL12(Run& run);

// ---- The tables of a run

struct Tables {
  table::Table nomind, nomopc, l11, l13, l12;
};

// ---- The holder lookup of the fold

struct HolderKey {
  std::string tit, codfisc;
  bool found = false;
  std::string key;  // what was sought
};

class HolderLookup {
 public:
  explicit HolderLookup(table::Table& nomopc);
  // The whole `codsect` + `codord` is sought: a holder missing from the register never takes
  // the class and name of another whose code begins with its own.
  const HolderKey& find(const std::string& selTit);

 private:
  table::Table& t_;
  int sect_, ord_, clas_;
  std::unordered_map<std::string, HolderKey> cache_;  // selection `tit` -> vector's tit, codfisc
};

// ---- The register's name records of a vector's holder

struct HolderRecord {
  std::string sect, clas, ord, textl;
};

// The register's records of a holder, read from `nomopc`; each reading sets the order it needs.
class HolderRecords {
 public:
  explicit HolderRecords(table::Table& nomopc);
  // The records whose `codsect` + `codclas` is the vector's `tit` (order `codclas`); empty when none.
  const std::vector<HolderRecord>& of(const std::string& tit);
  // The records whose `codsect` + `codord` is the whole 11-character `key` (order `cheie1`): a
  // sector total, its digit and ten blanks, finds the sector's own entry.
  const std::vector<HolderRecord>& ofHolder(const std::string& key);

 private:
  table::Table& t_;
  int sect_, clas_, ord_, text_;
  std::unordered_map<std::string, std::vector<HolderRecord>> cache_;     // tit -> records
  std::unordered_map<std::string, std::vector<HolderRecord>> byHolder_;  // key -> records
};

// ---- The selection sorted

// The selection held for its stable sort: each row's fields side by side at fixed places in one
// buffer (the amount as stored), read once in record order; about seventy bytes a row. A sort
// into a table would read every row back by its number, which costs as much again as the whole
// preparation.
class SortedSelection {
 public:
  // `sort`: fields in order; `run`: the fields whose equal values make one vector (sameRun).
  SortedSelection(table::Table& l11, const std::vector<std::string>& sort, const std::vector<std::string>& run);

  size_t size() const { return order_.size(); }
  // Field `name` of the i-th row in sort order.
  std::string get(size_t i, const std::string& name) const;
  Decimal suma(size_t i) const;
  // Whether rows i and j in sort order belong to one vector.
  bool sameRun(size_t i, size_t j) const;
  // Whether rows i and j in sort order agree on `fields`.
  bool same(size_t i, size_t j, const std::vector<std::string>& fields) const;

 private:
  struct Slice {
    size_t off = 0;
    int width = 0;
  };
  Slice slice(const std::string& name) const { return slices_.at(name); }
  const char* row(uint32_t r) const { return buf_.data() + static_cast<size_t>(r) * width_; }

  std::unordered_map<std::string, Slice> slices_;  // field -> where it stands in a row
  size_t width_ = 0;                               // bytes of a row
  size_t sortWidth_ = 0;                           // the leading bytes that the sort compares
  Slice suma_;                                     // the amount's place
  std::string buf_;                                // the rows, in record order
  std::vector<uint32_t> order_;                    // the sort
  std::vector<Slice> runBy_;                       // the member's run
};

// ---- Fields

struct L13Fields {
  int sit, cap, ant, tit, codfisc, ind, tipind, linie, poz;
  std::array<int, kPositions> sums;
  explicit L13Fields(const table::Table& t);
};

// The append of value vectors to `l13` and of the selection's amounts to them.
class VectorWriter {
 public:
  VectorWriter(Step& s, table::Table& l13) : s_(s), t_(l13), g_(l13) {}
  // A new vector with row i's situation and layouts and the given keys; no amounts.
  void begin(const SortedSelection& in, size_t i, const std::string& tit, const std::string& codfisc,
             const std::string& ind, const std::string& tipind, const std::string& linie, const std::string& poz);
  // Row i's amount into its position; the last row of a position wins and `poz` follows it. A
  // position without a column goes to the handler and the fold goes on.
  void amount(const SortedSelection& in, size_t i);

 private:
  Step& s_;
  table::Table& t_;
  L13Fields g_;
  const Decimal zero_;
};

// A print line's fields, and the append of one line.
class LineWriter {
 public:
  explicit LineWriter(table::Table& l12);
  // Appends a line; `sums` (may be null) gives `suma01` up to `upTo`, the rest stay zero.
  void line(const std::string& cod, const std::string& text, char kind, const std::string& sit,
            const std::string& cap, const std::string& ant, const std::string& codfisc,
            const std::function<Decimal(int)>& sums = {}, int upTo = 0);

 private:
  table::Table& t_;
  int cod_, text_, octs_, sit_, cap_, ant_, codfisc_;
  std::array<int, kPositions> sums_{};
  const Decimal zero_;
};

// The amount of position `i` (1-based) of the current vector of `l13`.
std::function<Decimal(int)> vectorSums(const table::Table& l13, const L13Fields& g);

// ---- One member from start to close

// What a member does between the engine's opens and closes.
struct Shape {
  const char* name;                       // the module, in whose name the handler runs
  std::vector<std::string> sort, run;     // the selection's sort and the fold's run
  const char* nomindOrder;                // the order `nomind` opens in
  const char* l13Order;                   // the order `l13` is made in; empty: record order
  const char* textsCaption;
  // The fold of the sorted selection into `l13`.
  std::function<void(Run&, Step&, Tables&, const SortedSelection&)> fold;
  // The print lines, `l12` open; may show screens of its own (a browse before the texts).
  std::function<void(Run&, Step&, Tables&)> texts;
};

// Runs `s` as a module: the error handler installed in its name, the old `l12` and `l13`
// deleted before anything opens, `nomind` and `nomopc` under the data path read shared, `l11`
// for this workstation alone; whatever fails leaves `l12` empty.
void runShape(Run& run, const Shape& s);

}  // namespace kempa::output
