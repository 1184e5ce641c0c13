// The engine of the overspending listings: their opens, the print lines `l12` written from
// `l21` with the names of the registers (`cnomind`, `cnomorg`), and the report rows `l50`
// printed through a fixed layout. The non-selective and the two selective listings are rows of
// data over it.
#pragma once

#include <string>
#include <vector>

#include "platform/table/table.h"

namespace kempa {
struct Run;
class Step;
}  // namespace kempa

namespace kempa::output::overspending {

// The order of a listing's print lines.
enum class Walk {
  byIndicator,  // each indicator's lines, then its holders' lines with the amounts
  byHolder,     // each holder's lines, then its indicators' lines with the amounts
};

struct Listing {
  const char* module;
  const char* title;
  const char* cap;   // `cap` of the lines and the layout "CAP" + cap
  size_t codi;       // characters of `cod` that `codi` takes
  std::vector<table::TagSpec> tags;  // built on `l21`
  const char* lookup;                // the tag a type is looked up in
  Walk walk;
  bool types;        // `nomtipi` is opened too
};

const Listing& nonSelective();   // edtden
const Listing& byIndicators();   // edtdepi
const Listing& byHolders();      // edtdept

struct Tables {
  table::Table l12, l50, l21, nomind, nomopc, nomtipi;
};

// Opens what `l` needs: `l12` (made from `l12x` when missing) and `l50` emptied first, `l21`
// exclusively with its tags built, the registers shared. False after a failure (reported).
bool openTables(Run& run, Step& step, Tables& t, const Listing& l);
// Closes whatever is open.
void closeTables(Step& step, Tables& t);

// Whether `l21` holds a row of type `type`.
bool hasType(Tables& t, const Listing& l, const std::string& type);
// Writes the print lines of every row of `l21` (empty `type`) or of one type into `l12`, and
// each line's report row into `l50`; both are emptied first. Returns the lines written.
long writeLines(Tables& t, const Listing& l, const std::string& type);
// The layout over `l50` to the printer after the print dialog. False after a failure (reported).
bool printLines(Run& run, Step& step, Tables& t, const Listing& l);
// Empties `l12` and `l50`.
void emptyLines(Tables& t);

}  // namespace kempa::output::overspending
