// File names found without regard to letter case. Data made on other systems arrives in mixed
// case (LOT0102.DBF, Lot0102.dbf); the program itself creates every new file in lower case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kempa {

namespace fs = std::filesystem;

// The existing entry of `dir` whose name equals `name` ignoring ASCII case; an exact match wins.
std::optional<fs::path> findNoCase(const fs::path& dir, const std::string& name);

// Resolves `name` (which may hold directories) under `base`: each component is matched without
// regard to case; a component that does not exist yet is kept as given, lower-cased.
fs::path resolveNoCase(const fs::path& base, const std::string& name);

// Names of the entries of `dir` that match `pattern` (with * and ?), ignoring case, sorted.
std::vector<std::string> listNoCase(const fs::path& dir, const std::string& pattern);

// Lower-cases ASCII letters; other bytes (Windows-1250 letters) are left alone.
std::string lowerAscii(std::string s);
std::string upperAscii(std::string s);
bool equalNoCase(const std::string& a, const std::string& b);
bool matchNoCase(const std::string& pattern, const std::string& name);

}  // namespace kempa
