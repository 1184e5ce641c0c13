/*
 * Turns the stored field into groups and back. addGroup reads the run, extends it and writes the
 * whole field again, so characters behind the run's last group become blanks.
 */
#include "reports/definitions/parel.h"

#include "platform/base/text.h"

namespace kempa::definitions {

std::string Group::text() const { return padTo(col, 2) + padTo(pos, 2) + padTo(line, 2); }

std::vector<Group> readRun(std::string_view parel) {
  std::string f = padTo(parel, kParelWidth);
  size_t blank = f.find(' ');
  if (blank == std::string::npos) blank = f.size();
  std::vector<Group> run;
  // With the first blank at offset 8, groups start at 0 and 6; the second keeps its blank, and
  // offset 12 ends the loop.
  for (size_t at = 0; at < blank && run.size() < kMaxGroups; at += kGroupWidth)
    run.push_back({f.substr(at, 2), f.substr(at + 2, 2), f.substr(at + 4, 2)});
  return run;
}

std::string writeRun(const std::vector<Group>& groups) {
  std::string f;
  for (size_t i = 0; i < groups.size() && i < kMaxGroups; ++i) f += groups[i].text();
  return padTo(f, kParelWidth);
}

std::optional<std::string> addGroup(std::string_view parel, const Group& g) {
  std::vector<Group> run = readRun(parel);
  if (run.size() >= kMaxGroups) return std::nullopt;
  run.push_back(g);
  return writeRun(run);
}

}  // namespace kempa::definitions
