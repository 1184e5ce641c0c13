// `corel` rows for the correlation maintenance tests, and the fields of a stored row.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "install/catalogue.h"
#include "testkit/testkit.h"

namespace kempa::maintenance::test {

// A `corel` row: variant, form, number, code, sequence and text, in the catalogue's order.
inline install::Row corelRow(const std::string& v, const std::string& f, const std::string& log,
                             const std::string& tipbl, const std::string& text, const std::string& nrsecv = "1") {
  return {v, f, log, tipbl, "", "", nrsecv, "0", "1", text, "", "0"};
}

// Each row of `file` as "variant/form/number " + its field number `n` (0-based).
inline std::vector<std::string> corelColumn(const std::filesystem::path& file, size_t n) {
  std::vector<std::string> out;
  for (const std::string& r : kempa::test::tableRows(file)) {
    std::vector<std::string> f;
    size_t b = 0;
    for (size_t e; (e = r.find('|', b)) != std::string::npos; b = e + 1) f.push_back(r.substr(b, e - b));
    f.push_back(r.substr(b));
    out.push_back(f[0] + "/" + f[1] + "/" + f[2] + " " + f[n]);
  }
  return out;
}

}  // namespace kempa::maintenance::test
