// The balance checks: the quarterly and monthly pairs against earlier periods, as rule tables
// over the period checks' frame, and the check of the central base's sector totals against the
// previous year. They share the difference table `ll70` (`ll71` for the monthly check against
// the previous year), its writer, the form names and the listing in the order of tag `k10`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/registry.h"
#include "common/run.h"
#include "platform/base/decimal.h"
#include "platform/table/table.h"
#include "verification/checks.h"

namespace kempa::verification::balance {

// -- The difference table -------------------------------------------------------------------

// How a difference goes into the table: by its sign into `val03` (a decrease) or `val04` (an
// increase), or signed into `val03` alone.
enum class Split { bySign, signedVal03 };

// The two names of form 02: the check against the previous quarter, and the others.
inline constexpr const char* kForm02Quarter = "Cont Rezultat Patrimonial";
inline constexpr const char* kForm02Year = "Cont. rezultat patrim.";

// numef: the name written into `numeform` for `form` ("01" "Bilant"); empty for a form the
// balance checks do not read.
std::string numef(const std::string& form, const std::string& form02 = kForm02Year);

// One row of the difference table as scr_lis (and scr_lis1, the second pair) write it.
struct Difference {
  std::string tipunt, codsect, tipind, codind, codform, codord;
  std::string codclas, numeo;
  Decimal current, previous;
  std::string label;  // "01/05"
};

// scr_lis: appends `d` to `ll` (ll70 or ll71, which has no `val04`) with the difference
// current - previous placed as `split` says and the form's name.
void scrLis(table::Table& ll, const Difference& d, Split split, const std::string& form02 = kForm02Year);

// The key of `k10`; the central-base check puts `tipunt` + `codsect` in front.
inline constexpr const char* kK10 = "k10";
inline constexpr const char* kK10Key = "codclas+codform+LEFT(col,2)+codind";
inline constexpr const char* kK10SectorsKey = "tipunt+codsect+codclas+codform+LEFT(col,2)+codind";

// -- The screen -----------------------------------------------------------------------------

// The amount columns of a check's lines, as wide as their captions and at least 14.
struct Columns {
  std::vector<std::string> captions;  // current, previous, then one or two difference columns
  std::string captionLine() const;
  // Characters 3-12 of the code (blank when `withCode` is false), the label, the two values
  // and the difference: under its sign's caption when there are two difference columns.
  std::string line(const checks::Finding& f, bool withCode) const;
};

// -- The checks -----------------------------------------------------------------------------

// The quarterly and monthly pairs, as rule tables for the frame.
std::vector<checks::Check> balanceChecks();

// Where veribil_tr1sin is, for tests that stop a process there: after the `ll70` row of the
// n-th difference is appended (n from 1).
using Probe = std::function<void(long)>;

// The check of the central base's sector totals against the previous year (maintenance bar
// "WG."): reads `untforin` shared without locks, writes `ll70` and prints it. Installs the
// common error handler; closes every table it opened.
void veribil_tr1sin(Run& run, const Probe& probe = {});

// Registers "veribil_tr1sin".
void registerBalance(Registry& r);

}  // namespace kempa::verification::balance
