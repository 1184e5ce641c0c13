// What the two extraction paths share: the tables of a path opened before anything is written,
// the batch taken for this workstation alone, a central-base row copied into the batch, the
// variant's number of values by form, and the question that ends the passes.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "batches/deflot.h"
#include "common/guard.h"
#include "platform/table/table.h"

namespace kempa::maintenance {

inline constexpr const char* kExtractTitle = "EXTRAGERE TITULARI,INDICATORI DIN BAZA CENTRALA ";
inline constexpr const char* kExtractHeading = "Informatii definire LOT de GENERAT";
inline constexpr const char* kGenerateButton = "GENERARE";
inline constexpr const char* kExitButton = "IESIRE";
inline constexpr const char* kPassDone = "SFARSIT PRELUCRARE ! TASTATI ENTER";
inline constexpr const char* kGenerated = " a fost generat ";

// The tables of a path; `nomdet`, `nomind` and `nomtipi` only where the path needs them.
struct PathTables {
  table::Table variante, nomdet, nomind, nomopc, nomtipi, base, batch;
};

// `variante` for this workstation alone, the others shared, the base in `titind` order. False
// after a failure (reported).
bool openPathTables(Run& run, Step& step, PathTables& t, bool lists);
// The batch defined by deflot opened again for this workstation alone, `titind` order.
bool takeBatch(Run& run, Step& step, table::Table& batch);
// The start of a path: its tables, then the batch defined (over the variant codes, or with
// `lists` over the variants and forms) and taken for this workstation alone. Nothing after a
// failure (reported) or Esc.
std::optional<batches::DefinedBatch> startPath(Run& run, Step& step, PathTables& t, bool lists,
                                               const std::string& variantLabel);
// Closes the registers, the base and `variante` (the batch stays).
void closePathTables(Step& step, PathTables& t);

// `nrval` of the first `variante` row of a variant and form, looked up once per form.
class Values {
 public:
  Values(table::Table& variante, std::string variant) : variante_(variante), variant_(std::move(variant)) {}
  std::optional<int> of(const std::string& form);

 private:
  table::Table& variante_;
  std::string variant_;
  std::map<std::string, std::optional<int>> byForm_;
};

// Appends the base's current row to `batch`: its key, `nrval`, `octv` 0, the fifteen amounts
// position for position, `octbl` and `codsort` blank.
void appendBaseRow(table::Table& batch, const table::Table& base, int nrval);

// "Continuati generarea cu alt ordonator?(d/n)" with "d" shown: whether another pass follows
// (Enter, Esc and "d" go on).
bool continueWithAnother(Run& run, int col);

}  // namespace kempa::maintenance
