// The definition of the batch that a generation or an extraction from the central base writes:
// "Numar LOT:", the variant (with its form, or its code alone), the decision on a batch that
// exists already (replaced only after two "yes"), a new batch made from `lot0000` with its tags,
// and the batch opened shared in `titind` order. What differs between the modules is data.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batches/batch.h"
#include "platform/table/table.h"

namespace kempa {
struct Run;
class Step;
}  // namespace kempa

namespace kempa::batches {

// A line of the variant list: a `variante` row of batch column "01", or a variant code alone.
struct VariantForm {
  std::string variant, form;  // form: blank when the list offers variant codes
  int nrval = 0;              // the variant's number of values for the form
};

struct DefLotScreen {
  std::string title;         // centred on the top row
  std::string heading;       // centred under it
  std::string variantLabel;  // beside the variant list
  // Esc at the variant list ends the definition; otherwise it asks the number again.
  bool escAtListEnds = false;
};

// The lines of the variant list: every `variante` row of batch column "01", in `kvar` order.
std::vector<VariantForm> variantForms(table::Table& variante);
// The distinct variant codes of `variante`, in code order, made into the scratch table `lvar`
// (`codvar`, tag `codv`) of `workdir`.
std::vector<VariantForm> crlvar(const std::filesystem::path& workdir, table::Table& variante);

struct DefinedBatch {
  BatchCode code;
  VariantForm chosen;
  bool created = false;  // this run made the batch empty (new, or replaced after two "yes")
};

// The definition screen over the lines `vf`, then the batch made or kept and opened into
// `batch` (shared, `titind`). Nothing when the operator left the definition with Esc or a step
// failed (reported through `step`); a batch this run made and could not open is removed.
std::optional<DefinedBatch> deflot(Run& run, Step& step, const DefLotScreen& d, const std::vector<VariantForm>& vf,
                                   table::Table& batch);
// sterglot: closes `batch` and deletes its data and index files.
void sterglot(Run& run, Step& step, const BatchCode& code, table::Table& batch);

}  // namespace kempa::batches
