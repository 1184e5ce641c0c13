// The correlation editor `corel` (main bar B): shows the correlations of every variant one at a
// time, moves through them, finds one by its key, marks a group, counts, displays and lists them
// and explains the language in six help pages. Adding, modifying and deleting, for the
// administrator alone, compile through `comp_cor` and save through `act_cor`.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/run.h"
#include "correlations/act_cor.h"

namespace kempa {
class Registry;
}

namespace kempa::correlations {

// The module; no arguments, no result. Needs run.terminal and run.printer ("Listare sursa").
void corel(Run& run);

// The six help pages of the correlation language, in order.
std::vector<std::vector<std::string>> corelHelpPages();

// The correlations a demo installation holds, as typed in the editor.
struct DemoCorrelation {
  std::string codvar, codform, log, tipbl, sector;
  int nrsecv = 1;
  std::string text;  // one source line
};
const std::vector<DemoCorrelation>& demoCorrelations();

// Compiles the demo correlations against `nomind` of `datadir` and saves each through
// `act_cor`, so that their term indexes exist; a correlation already stored is kept.
// Throws the engine's error when one cannot be compiled or saved.
void installDemoCorrelations(const std::filesystem::path& workdir, const std::filesystem::path& datadir);

// Adds `corel` to the registry.
void registerCorrelations(Registry& r);

}  // namespace kempa::correlations
