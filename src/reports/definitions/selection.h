// The selection for printing without its screen: for a work and for all holders or a group's
// members, the central-base amounts that the work's selection rows name are appended to `l11`.
// `sel` and `sel_bnr` run it from their screen; tests and benchmarks run it over tables they
// open themselves.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/table/table.h"

namespace kempa::definitions {

// Zero amounts: skipped by `sel`, written by `sel_bnr`.
enum class Zeros { skip, write };

// The open tables of a run. The definitions, the base and `nomind` are only read; `l11` gets
// the rows. Orders are set by the selection itself.
struct SelectionTables {
  table::Table* lucrare = nullptr;   // tag codluc
  table::Table* pasdef = nullptr;    // tag sit
  table::Table* paspar = nullptr;    // tag par
  table::Table* unitsel = nullptr;   // tag gru
  table::Table* untforin = nullptr;  // tags indtit and titind
  table::Table* nomind = nullptr;    // tag cheie1
  table::Table* l11 = nullptr;
};

// The tables of one call, owned.
struct SelectionFiles {
  table::Table lucrare, pasdef, paspar, unitsel, untforin, nomind, l11;
  SelectionTables view() { return {&lucrare, &pasdef, &paspar, &unitsel, &untforin, &nomind, &l11}; }
};

// -- Opening, as `sel` does it
// `l11` made again, empty, from the template `l11x` (a damaged `l11` is replaced whole).
void remakeL11(const std::filesystem::path& l11x, const std::filesystem::path& l11);
// A definition table, the base or `nomind`: shared, only read, deleted rows hidden, under `tag`.
table::Table openForSelection(const std::filesystem::path& file, const std::string& tag);
// Every table of `f`: the shared ones as `shared(name)` finds them, `l11` for this workstation
// alone. Errors go to the caller.
void openSelection(SelectionFiles& f, const std::function<std::filesystem::path(const std::string&)>& shared,
                   const std::filesystem::path& l11);

// What the run shows on its way; an empty function shows nothing.
struct SelectionNotices {
  std::function<void(const std::string& sit)> noParameters;  // a situation without `pasdef` row
  std::function<void(const std::string& sit)> working;       // "situatia " + the code
  std::function<void()> noGroup;                             // the group has no member
};

// What a run did, for the benchmark's figures.
struct SelectionCount {
  long read = 0;     // central-base rows looked at
  long written = 0;  // `l11` rows appended
};

// selectare: the situations of work `work` (first two characters of the chosen entry) for group
// `group` ("**" all holders) appended to `l11`. Errors of the table engine go to the caller.
SelectionCount selectare(const SelectionTables& t, const std::string& work, const std::string& group,
                         Zeros zeros, const SelectionNotices& notices = {});

// The field `l11.inds` for an indicator missing from `nomind`: "* " + type + code without blanks.
std::string missingSortCode(const std::string& tipind, const std::string& codind);

}  // namespace kempa::definitions
