// The run of amount groups of a selection row (`parel`): up to 20 groups of six characters,
// amount column, output position and output line (two characters each), written from the first
// character on. The run ends at the first blank: a group belongs to it when it begins before
// that blank; a field without any blank holds 20 groups. Every reader and writer of `parel`
// goes through these calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kempa::definitions {

inline constexpr int kParelWidth = 120;
inline constexpr int kGroupWidth = 6;
inline constexpr int kMaxGroups = 20;

struct Group {
  std::string col;   // amount column, 2 characters
  std::string pos;   // output position, 2 characters
  std::string line;  // output line, 2 characters
  // The six characters as stored.
  std::string text() const;
  bool operator==(const Group&) const = default;
};

// The groups of the run held by `parel`, in order.
std::vector<Group> readRun(std::string_view parel);
// The whole field (120 characters) holding `groups` from the first character; groups past the
// twentieth are not written.
std::string writeRun(const std::vector<Group>& groups);
// The field with `g` added behind the run of `parel`; nullopt when the run holds 20 groups.
std::optional<std::string> addGroup(std::string_view parel, const Group& g);

}  // namespace kempa::definitions
