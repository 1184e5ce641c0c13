// The print-list preparation: the selection `l11` folded into value vectors `l13`, which are
// then written out as print lines `l12` with the names of the holder register `nomopc` and the
// indicator nomenclator `nomind`. Every member of the family is a row of data over one engine:
// its sort, the run of the fold, the tag walked, which name comes first, the line kinds, the
// case of the texts, the display codes and where a vector's amounts go.
#pragma once

#include <string>
#include <vector>

#include "reports/output/codes.h"

namespace kempa {
struct Run;
}

namespace kempa::output {

// Which name leads a block of print lines.
enum class First { holders, indicators };

// Which `nomind` records of a sort code give its lines.
enum class Walk {
  every,     // every record of the sort code
  sameForm,  // the records that follow the first one found with its form
  byType,    // type "25": the form-row walk; other types: the forms-20-21 walk
};

// The case of a name's text.
enum class Case {
  stored,
  capitals,
  storedFor25,  // type "25" as stored, other types in capitals
};

// Where the amounts of a vector go.
enum class Amounts {
  indicator,       // the indicator's last line
  holder,          // the holder's last line
  firstIndicator,  // the first vector of an indicator on its last line, the others on their holders'
};

// Line kinds (`octs`) of each sort of line.
struct Kinds {
  char holder;            // a holder's name lines
  char missingHolder;     // the single line of a holder missing from the register
  char indicator;         // an indicator's lines, types other than "25"
  char indicator25;       // an indicator's lines, type "25"
  char missingIndicator;  // the single line of a sort code the nomenclator lacks
};

// How a holder's name lines are coded.
enum class HolderCode {
  sectorClass,       // `codsect` + `codclas` on the first line, blank on the others
  classOnly,         // `codclas` on the first line, blank on the others
  sectorClassEvery,  // `codsect` + `codclas` on every line
  selectedKey,       // the selection's 11-character holder key on the first line, blank on the others
};

// What the fold keeps of a vector's holder.
enum class Fold {
  byClass,     // `codsect` + `codclas` of its register entry, `codfisc` its `codord`
  asSelected,  // the selection's key unchanged, no `codfisc`
};

// Which register lines open a block.
enum class Titles {
  classLines,   // the lines of the vector's sector + class (tag `codclas`)
  holderLines,  // the holder's own lines, by its whole sector + fiscal code (tag `cheie1`)
  classGroup,   // the class group's lines, then the class's when it is longer than two characters
};

// Which lines carry a `codfisc`.
enum class Codfisc {
  holderLines,  // the vector's `codfisc` on the holder's lines
  everyLine,    // the holder's `codsect` + `codclas` on every line of its block
  none,
};

// One member of the family.
struct Member {
  const char* name;
  std::vector<std::string> sort;  // fields of `l11`, in order; the sort is stable
  std::vector<std::string> run;   // fields of `l11` whose equal values make one vector
  const char* tag;                // the tag of `l13` walked for the texts
  First first;
  Walk walk;
  Case indicatorCase;
  Case holderCase;
  const CodeRule* codes25;     // display codes of type "25"
  const CodeRule* codesOther;  // display codes of the other types
  HolderCode holderCode;
  Kinds kinds;
  Amounts amounts;
  const char* textsCaption;  // shown during the texts pass
  Fold fold = Fold::byClass;
  Titles titles = Titles::classLines;
  Codfisc codfisc = Codfisc::holderLines;
  bool chapters = false;  // a chapter heading before a block's vectors of each chapter (code 1-4)
};

// The members, by module name; null for another name.
const Member* member(const std::string& name);
// The communications' members (vecobtds and its kin), by module name; null for another.
const Member* communicationMember(const std::string& name);
// The substantiation statements' member (vecfun); null for another name.
const Member* substantiationMember(const std::string& name);

// Runs `m` as a module: the error handler installed in its name, the captions on the run's
// terminal, `nomind` and `nomopc` under the data path read shared, `l11`, `l12`, `l13` and the
// templates `l12x`, `l13x` in the working directory.
void prepare(Run& run, const Member& m);

}  // namespace kempa::output
