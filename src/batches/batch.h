// The batch table: one row per budget holder, form and indicator, in a table named "lot" + the
// 2-digit batch number + the 2-digit variant in the working directory, made empty from the
// template `lot0000`. Here are its name rules, its fields and tags as the template holds them,
// and the list of batches a directory offers to the capture and the verification.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/table/table.h"

namespace kempa::batches {

inline constexpr const char* kTemplate = "lot0000";
inline constexpr int kValues = 15;  // val01 .. val15

// The batch number and the variant of a batch, two characters each.
struct BatchCode {
  std::string number;
  std::string variant;
  std::string code() const { return number + variant; }  // what the operator types
  bool operator==(const BatchCode&) const = default;
};

// The table name of a batch, lower case: "lot" + number + variant.
std::string lotName(const BatchCode& c);
// Whether `s` is exactly `n` decimal digits.
bool digits(const std::string& s, size_t n);
// The batch number and variant taken back from a batch's file name ("LOT0502.DBF", "lot0502"):
// the variant is the two characters before the extension, the number the two before those.
// Nothing when the name is shorter than "lot" + four characters.
std::optional<BatchCode> codeOfFile(const std::string& fileName);

// The batches of `dir` that the capture and the verification offer: data files named "LOT"
// followed by exactly four digits (any case), the template "lot0000" left out; sorted.
std::vector<std::string> listBatches(const std::filesystem::path& dir);

// The name of value column `n` (1..15): "val01".
std::string valField(int n);

// The four tags of a batch as the template holds them: `titind`, `indtit`, `k1` and `k2`.
// The installer and every re-indexing of a batch build them from here.
std::vector<table::TagSpec> batchTags();

}  // namespace kempa::batches
