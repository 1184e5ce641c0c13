// The rebuild of the central base `untforin` from the data path's gathered table `l4`: one
// engine over a table of four configurations (which units are kept, which composite totals are
// written, which forms the zero purge spares). The new base is built beside the old one and
// swapped in whole; until the swap the old base stays as it was.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run.h"

namespace kempa::centralisation {

// A composite total: sector code `code` over the units whose `codord` begins with one of
// `units`, or over every kept unit of `sectors`; its work table is `table` ("l8".."l10").
struct Composite {
  std::string code;
  std::vector<std::string> units;
  std::vector<std::string> sectors;
  std::string table;
};

struct RebuildConfig {
  enum class Keep { all, allBut, only };
  std::string module;                 // "cends", ...
  std::string prompt;                 // the bar's text, without dash
  Keep keep = Keep::all;
  std::vector<std::string> units;     // the `codord` prefixes of allBut / only
  std::vector<Composite> composites;  // in the order their rows follow the sector totals
  std::vector<std::pair<std::string, std::string>> spared;  // form ranges kept with zeros
};

// The configuration of rebuild `module`; nullptr for another name.
const RebuildConfig* rebuildConfig(std::string_view module);
const std::vector<RebuildConfig>& rebuildConfigs();

// Points of the test hooks: a row written into the new base, a step of the swap.
struct RebuildProbe {
  std::function<void(long row)> onRow;        // after the row-th row of the new base
  std::function<void(int step)> afterCommit;  // after each step of the swap
};

// Runs the rebuild with its screens, under the common error handler.
void rebuild(Run& run, const RebuildConfig& cfg, const RebuildProbe& probe = {});

}  // namespace kempa::centralisation
