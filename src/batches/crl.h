// The pick lists of the generation, each a working table of the working directory made anew in
// every pass (`lord`, `lcap`, `ltipi`, `ldet`, with the scratch `nomc`), opened for this
// workstation alone, and the lines the screen shows of it. A mark field holds "v" on a marked
// line and a blank otherwise.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/table/table.h"

namespace kempa::batches {

inline constexpr const char* kNoDetailMode = "Cod formular negasit in NOMDET";

// One pick list: its open table (a row per line, in line order) and the lines shown.
struct PickTable {
  table::Table rows;
  std::string markField;           // "bifa1" .. "bifa4"
  std::vector<std::string> lines;  // without the mark
};

// The economic detail type of the variant and form in `nomdet` (tag `varfor`); found false when
// the variant and form have no row.
struct DetailType {
  bool found = false;
  std::string economic;
};
DetailType detailType(table::Table& nomdet, const std::string& variant, const std::string& form);

// The holders: every `nomopc` row of line "1" with a holder code, in `codclas` order, each with
// its whole unit key (`tipunt`, `codsect`, `codord`).
PickTable crlord(const std::filesystem::path& workdir, table::Table& nomopc);
// Which lines the chapter list offers besides the chapter-form-row detail ("26"): the form's
// `nomind` rows of `types`, in `cheie1` order; with `formRows25`, the detail type "25" offers the
// form's distinct form rows instead.
struct CapFilter {
  std::vector<std::string> types = {"01"};
  bool formRows25 = true;
};
// The chapters (or form rows) offered for `form` under the economic detail type `det`; empty
// when `det` was not found.
PickTable crlcap(const std::filesystem::path& workdir, table::Table& nomind, const std::string& form,
                 const DetailType& det, const CapFilter& filter = {});
// Which types the type list offers.
enum class TypeFilter {
  generation,      // below "15" but "04" to "07", and "25" and "26"
  allButEconomic,  // every type but "04" to "07"
};
PickTable crltipi(const std::filesystem::path& workdir, table::Table& nomtipi, const std::string& form,
                  TypeFilter filter = TypeFilter::generation);
// The articles and alineats of `form` when the detail type is "14"; empty otherwise.
PickTable crldet(const std::filesystem::path& workdir, table::Table& nomind, const std::string& form,
                 const DetailType& det);

// Writes `marked` (one flag per row, in row order) into the list's mark field.
void writeMarks(PickTable& list, const std::vector<bool>& marked);
// The values of `fields` of each marked row, in row order.
std::vector<std::vector<std::string>> markedRows(PickTable& list, const std::vector<std::string>& fields);

// The four pick lists, deleted when the generation ends (`nomc` is left).
void deletePickTables(const std::filesystem::path& workdir);

}  // namespace kempa::batches
