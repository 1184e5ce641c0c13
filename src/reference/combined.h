// The combined indicators: a functional level (chapter, subchapter, paragraph) crossed with an
// economic code (group, title, article, alineat), types 09 to 20, and the form rows of the
// template chapter repeated for other chapters, type 26. This header holds the rules that need
// no table: the lists the operator marks, and the four builders that turn the marks into the
// combinations to write, each with its code, parent, sort key, form, source and texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reference/actindds_rules.h"

namespace kempa::reference {

enum class Level { chapter, subchapter, paragraph };

// A generated type, the type whose codes are marked to build it, and its level.
struct CombinedType {
  std::string_view tipind;
  std::string_view baseType;  // "26" for the form rows of type 26
  Level level;
};

// The generated type `tipind`, or null when the generation builds nothing for it.
const CombinedType* combinedType(std::string_view tipind);

// Where the economic code starts in a combined code of that level (0-based: 4, 6 or 8).
std::size_t economicStart(Level level);

// -- The two lists of the screen ---------------------------------------------------------------

struct ChapterRow {
  std::string codcap;  // 4 characters
  std::string dencap;  // the short text
};
struct BaseRow {
  std::string codtitl;  // the base code, or characters 5-9 of a type-26 code
  std::string dentitl;
};

// `lcap`: the type-01 indicators whose code is "50" or above with a source other than "00",
// and every type-50 indicator, in key order, under the first 4 characters of their code.
std::vector<ChapterRow> chapterRows(const Nomenclator& nom);
// `ltitl` for the generated type `tipind`: the indicators of its base type, or for 26 the form
// rows of the template chapter. Empty for a type that is not generated.
std::vector<BaseRow> baseRows(std::string_view tipind, const Nomenclator& nom);
// The chapter of the first type-26 indicator in key order; empty when there is none.
std::string templateChapter(const Nomenclator& nom);

// The form and source of chapter `k`: those of the type-01 indicator `k`, or else of the first
// type-50 indicator whose code begins with `k`; blank when neither exists.
struct ChapterFormSource {
  std::string codform;
  std::string codsur;
};
ChapterFormSource chapterFormSource(const Nomenclator& nom, std::string_view k);

// -- Codes, parents and sort keys ------------------------------------------------------------

// The functional part of a combined code as its parent begins: the chapter and "0000", the
// subchapter and "00", or the paragraph.
std::string functionalPart(Level level, std::string_view code);

// The parent of a combination of generated type `tipind` whose code is `code`, built from the
// economic code `base` and the base's own stored parent `baseParent` (used for the titles).
std::string generatedParent(std::string_view tipind, std::string_view code, std::string_view base,
                            std::string_view baseParent);

// -- The builders ----------------------------------------------------------------------------

// The combinations that the marked chapters `chapters` (codcap values, list order) and marked
// bases `bases` (codtitl values, list order) give for generated type `tipind`, in the order
// they are written: chapter by chapter, then subchapter or paragraph in key order, then base.
// Each comes with the rows it gets (`lines`), the form, source, parent, texts and sort key.
// Nothing for a type the generation does not build.
std::vector<Indicator> buildCombinations(std::string_view tipind, const Nomenclator& nom,
                                         const std::vector<std::string>& chapters,
                                         const std::vector<std::string>& bases);

}  // namespace kempa::reference
