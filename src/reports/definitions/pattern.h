// The expansion of one typed row of the situation entry into selection rows, without a screen:
// the sectors that the typed sector stands for, the unit kinds of the unit choice (`pastit`),
// the indicator rows that a pattern gives for a type (`pasind`), and the type labels of the
// listings (`pastxi`).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kempa::definitions {

// Characters a pattern may hold; any other is refused as it is typed.
inline constexpr const char* kPatternChars = "*cCt 0123456789";
inline constexpr int kPatternWidth = 14;

// The sectors, in processing order, that two typed digits stand for ("10" to "13" the
// pseudo-sectors, any other the sector of its second digit).
std::string sectorsOf(std::string_view typed);

// The unit choice of ten characters: ten blanks, ten "t" or ten "*".
enum class UnitChoice { total, holders, both };
std::optional<UnitChoice> unitChoiceOf(std::string_view ten);
// The `untsel` values written for sector `s`, in order.
std::vector<std::string> pastit(char s, UnitChoice c);

// One indicator row of an expansion: its type and `indsel` (14 characters).
struct IndRow {
  std::string tipind;
  std::string indsel;
  bool operator==(const IndRow&) const = default;
};

// What a pattern gives for a type: the rows in order, or a refusal with its message lines.
struct Expansion {
  std::vector<IndRow> rows;
  std::vector<std::string> refusal;  // empty when accepted
  bool ok() const { return refusal.empty(); }
};

// The rows of type `tipind` that `pattern` (up to 14 characters) selects on a row of form
// `codform`.
Expansion pasind(std::string_view tipind, std::string_view pattern, std::string_view codform);

// One selection row of a typed row: the key fields after the situation.
struct SelRow {
  std::string codform;  // 2
  std::string tipind;   // 2
  std::string indsel;   // 14
  std::string untsel;   // 2
  // `codsit` (padded to 4) followed by the fields: the key of the tag `par`.
  std::string key(std::string_view codsit) const;
  bool operator==(const SelRow&) const = default;
};

// Every selection row of an accepted expansion: for each sector of `typedSector`, for each unit
// kind of `choice`, the rows of `e` in order.
std::vector<SelRow> selectionRows(std::string_view codform, std::string_view typedSector,
                                  UnitChoice choice, const Expansion& e);
// How many times a refusal is shown: once for every sector and unit kind.
int refusalCount(std::string_view typedSector, UnitChoice choice);

// The label of a type in the listings; empty for types without one.
std::string pastxi(std::string_view tipind);

}  // namespace kempa::definitions
