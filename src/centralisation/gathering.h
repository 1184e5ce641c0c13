// Pieces of the gathering that the treasury fusion uses too.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/run.h"

namespace kempa::centralisation {

// Every file of `dir` named "LOT" + two characters + `variant`, with any extension, sorted
// without regard to case.
std::vector<std::string> batchListing(const std::filesystem::path& dir, const std::string& variant);
// Whether a listed file is a data file.
bool batchDataFile(const std::string& file);
// Empties `vard` and fills it with the listing, the name and the extension apart.
void fillVard(Run& run, const std::vector<std::string>& listed);

}  // namespace kempa::centralisation
