// The rules of the indicator nomenclator `nomind` that need no table: how a code is checked for
// its type, the parent an addition takes from the code, the sort key of every type, the key of an
// indicator and the long-text lines that are stored. The maintainer and the generation of the
// combined indicators both build on them.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/text.h"

namespace kempa::reference {

// Field widths of `nomind`.
inline constexpr int kTipindWidth = 2;
inline constexpr int kCodindWidth = 14;
inline constexpr int kTextsWidth = 30;
inline constexpr int kTextlWidth = 54;
inline constexpr int kLongLines = 9;  // `nrrd` "1" to "9"

// One indicator as its rows hold it: the key and short fields of its first row, and its
// long-text lines in `nrrd` order (the stored ones only).
struct Indicator {
  std::string tipind;    // 2 digits
  std::string codind;    // without trailing blanks
  std::string codform;
  std::string codsur;
  std::string codparin;  // without trailing blanks; empty when none
  std::string texts;     // without trailing blanks
  std::string codsort;   // without trailing blanks
  std::vector<std::string> lines;  // long-text lines, without trailing blanks
  bool operator==(const Indicator&) const = default;
};

// A snapshot of the nomenclator, one entry per indicator, in key order (`cheie1`).
class Nomenclator {
 public:
  // Adds `ind` (a second one of the same key replaces the first).
  void add(Indicator ind);
  // The indicator of that type and code (trailing blanks ignored), or null.
  const Indicator* find(std::string_view tipind, std::string_view code) const;
  // Every indicator by its key (type + code padded to 14).
  const std::map<std::string, Indicator>& byKey() const { return byKey_; }

 private:
  std::map<std::string, Indicator> byKey_;  // key -> indicator
};

// -- Text helpers shared by the maintainers ----------------------------------------------------

// `s` cut or padded with blanks to `width`.
// The first `n` characters of `s` (all of it when shorter).
std::string headOf(std::string_view s, std::size_t n);
bool allDigits(std::string_view s);  // false for an empty text

// -- Type and code -----------------------------------------------------------------------------

// The result of checking a typed code against its type.
struct CodeCheck {
  bool ok = true;
  // The type's own refusal text, or empty when the refusal has none; the window then shows
  // "Eroare cod: " and the code after it.
  std::string message;
};

inline constexpr const char* kNotNumeric = "Preluati cod numeric!!";
inline constexpr const char* kCodeError = "Eroare cod: ";

// Checks the code (as typed, trailing blanks allowed) of type `tipind`: digits only, then the
// length rule of the type.
CodeCheck checkCode(std::string_view tipind, std::string_view code);

// The key of an indicator in tag `cheie1`: the type and the code padded to 14.
std::string indicatorKey(std::string_view tipind, std::string_view code);

// Whether the key entry offers `tipind`: the types below "09" and 25, 26, 30, 50, 51.
bool typeOfferedForEntry(std::string_view tipind);

// The parent an addition takes from the code (types 02, 03, 06, 07); none for the types whose
// parent is typed.
std::optional<std::string> parentFromCode(std::string_view tipind, std::string_view code);

// Whether the funding source of an addition must equal characters 3-4 of the code (types 01,
// 02, 03 and 26).
bool sourceMustFitCode(std::string_view tipind);
// Whether `source` fits the code of type `tipind` (always for the types without that rule).
bool sourceFitsCode(std::string_view tipind, std::string_view code, std::string_view source);
// For types 25 and 26, whether `form` is the form the code carries (characters 1-2 for 25,
// 5-6 for 26); true for every other type.
bool formFitsCode(std::string_view tipind, std::string_view code, std::string_view form);

// The sort key `codsort` of an indicator of type `tipind` and code `code`, without trailing
// blanks, at most 14 characters.
std::string sortKey(std::string_view tipind, std::string_view code);

// -- Long text --------------------------------------------------------------------------------

// The lines that are stored of nine typed lines: from line 1 up to the first blank line, each
// without trailing blanks. A blank first line stores nothing.
std::vector<std::string> storedLines(const std::array<std::string, kLongLines>& typed);
std::vector<std::string> storedLines(const std::vector<std::string>& typed);

}  // namespace kempa::reference
