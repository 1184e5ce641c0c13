// Value rows read and written fast, by the raw record image: the six key fields as one text of
// 30 characters and the fifteen amounts as cents. Shared by the rebuild and the merge.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/codec.h"
#include "platform/table/table.h"

namespace kempa::centralisation {

inline constexpr int kVals = 15;
inline constexpr int kKeyWidth = 30;  // tipunt 1, codsect 1, codord 10, codform 2, tipind 2, codind 14
inline constexpr int kKeyFieldWidths[6] = {1, 1, 10, 2, 2, 14};
inline constexpr const char* kKeyFieldNames[6] = {"tipunt", "codsect", "codord", "codform", "tipind", "codind"};

using Cents = std::array<__int128, kVals>;

std::string valName(int n);  // "val01" for 1

// Whether `codord` is a typed total pseudo-holder: it begins with "TOTC00", whatever follows.
inline bool totalPseudo(std::string_view codord) { return codord.substr(0, 6) == "TOTC00"; }

// Where the key and amount fields of a table stand in its record image.
// Where each field of `t` starts in its record, and past the last the end of the fields (the
// record's length unless the record carries hidden fields).
std::vector<int> fieldOffsets(const table::Table& t);

class RowLayout {
 public:
  explicit RowLayout(const table::Table& t);
  // The 30-character key of the current row.
  std::string key(const table::Table& t) const;
  // The same written into `out` (kKeyWidth bytes).
  void keyInto(const table::Table& t, char* out) const;
  // The same from a record image of the table (any thread).
  void keyInto(const char* record, char* out) const;
  // The amounts of the current row in cents (exact; a field of other decimals is rounded).
  Cents cents(const table::Table& t) const;
  // The same; bit v of the result is set when amount v's stored text is the one setVals would
  // write for its value, so that it can be copied as it is.
  uint32_t cents(const table::Table& t, Cents& out) const;
  // The same from a record image of the table alone (any thread): false, `out` unfinished, when
  // an amount is not plain text of 2 decimals and needs the table's own reading.
  bool cents(const char* record, Cents& out, uint32_t& asStored) const;
  // Whether a row of `to` (this layout's table) is made of the key and amount fields of a row of
  // `from` alone, each of one definition on both sides (Table::setFrom copies them as they are).
  bool copiesFrom(const table::Table& to, const table::Table& from) const;
  // Writes `key` and `vals` into the current row of `t` (a table of this layout).
  void set(table::Table& t, std::string_view key, const Cents& vals) const;
  // Writes the amounts whose bit is set in `which` (all by default).
  void setVals(table::Table& t, const Cents& vals, uint32_t which = ~0u) const;
  // The same into a record image of the table, byte for byte as setVals writes them; throws
  // as setNum does for an amount too wide for its field.
  void encodeVals(char* record, const Cents& vals, uint32_t which) const;

 private:
  // Amount v of record `r` read from its text alone (bit v of `asStored` set as for cents());
  // false when the text is not plain.
  bool plainCents(int v, const char* r, __int128& out, uint32_t& asStored) const;

  int keyOff_[6]{}, keyIdx_[6]{}, keyWidth_[6]{};
  int keyRun_ = -1;  // where the six key fields lie in one run of their own widths, else -1
  int valOff_[kVals]{}, valIdx_[kVals]{}, valWidth_[kVals]{}, valDec_[kVals]{};
  table::NumericShape valShape_[kVals];  // of each amount, for the sixteen-byte reading
  table::FieldType valType_[kVals]{};
  std::string valField_[kVals];           // names as the table gives them
};

}  // namespace kempa::centralisation
