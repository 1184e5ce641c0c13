// The calculation of derived indicators as one engine over its three modules: `cul` over the
// central base and the batch twins `cul_lot` and `cul_lot_49` over a batch of the working
// directory. What tells them apart is data.
#pragma once

#include <string>

#include "centralisation/calculations.h"
#include "common/run.h"

namespace kempa::centralisation {

struct CulTwin {
  const char* module;
  bool batch;            // the target is a batch "LOT" + code of the working directory
  const char* proposed;  // the variant offered
  bool totals;           // bar "-A.total " is offered
};

// The three configurations: "cul", "cul_lot", "cul_lot_49".
const CulTwin& culTwin(const std::string& module);

void culRun(Run& run, const CulTwin& twin, const CalcProbe& probe);

// Whether `nomdet` holds the variant `code` (2 characters, untrimmed); a failed open goes to the
// handler of `module` and counts as missing.
bool variantKnown(Run& run, const std::string& code, const std::string& module);

}  // namespace kempa::centralisation
