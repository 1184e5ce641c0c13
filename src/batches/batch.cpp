/*
 * Builds and parses the names of batch tables, finds the batches in a directory and describes
 * their index tags. The variant comes last in a name, so both parts are found by counting back
 * from its end.
 */
#include "batches/batch.h"

#include <algorithm>
#include <cctype>

#include "platform/base/fsname.h"
#include "platform/files/files.h"

namespace kempa::batches {

std::string lotName(const BatchCode& c) { return lowerAscii("lot" + c.number + c.variant); }

bool digits(const std::string& s, size_t n) {
  return s.size() == n &&
         std::all_of(s.begin(), s.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
}

std::optional<BatchCode> codeOfFile(const std::string& fileName) {
  std::string stem = fileName;
  size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.erase(dot);
  // The length check also keeps `n - 4` from wrapping below zero. "lot0502.dbf" gives number "05"
  // and variant "02"; neither is checked for digits here.
  if (stem.size() < 7) return std::nullopt;
  size_t n = stem.size();
  return BatchCode{stem.substr(n - 4, 2), stem.substr(n - 2, 2)};
}

std::vector<std::string> listBatches(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const std::string& name : files::listFiles(dir, "lot????.dbf")) {
    std::string stem = lowerAscii(name.substr(0, name.size() - 4));
    // The pattern lets any character stand for `?`, so the digits are checked here.
    if (!digits(stem.substr(3), 4) || stem == kTemplate) continue;
    out.push_back(name);
  }
  return out;
}

std::string valField(int n) { return n < 10 ? "val0" + std::to_string(n) : "val" + std::to_string(n); }

std::vector<table::TagSpec> batchTags() {
  // `k1` and `k2` swap the first two pairs of the code: "0102" sorts as "0201".
  return {
      {"titind", "tipunt+codsect+codord+codform+tipind+codind", ""},
      {"indtit", "codform+tipind+codind+tipunt+codsect+codord", ""},
      {"k1", "tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+SUBSTR(codind,1,2)+tipind+"
             "SUBSTR(codind,5,10)", ""},
      {"k2", "tipunt+codsect+codord+codform+SUBSTR(codsort,3,2)+SUBSTR(codsort,1,2)+"
             "SUBSTR(codsort,5,10)", ""},
  };
}

}  // namespace kempa::batches
