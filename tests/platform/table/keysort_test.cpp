// The sort of a tag's entries: beyond its budget it goes through packed runs, in memory and in a temporary file, and
// must give exactly the order of an in-memory sort (key, then record number).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/table/keysort.h"

namespace kempa::table {
namespace {

std::vector<std::pair<std::string, uint32_t>> sorted(int keyLen, size_t budget, size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  KeySorter s(keyLen, budget);
  std::vector<std::pair<std::string, uint32_t>> want;
  for (uint32_t r = 1; r <= n; ++r) {
    std::string k(static_cast<size_t>(keyLen), ' ');
    for (char& c : k) c = "ab c\x01\xff"[rng() % 6];  // few letters: many equal keys
    s.add(k.data(), r);
    want.emplace_back(k, r);
  }
  s.finish();
  std::sort(want.begin(), want.end());
  std::vector<std::pair<std::string, uint32_t>> got;
  const char* key;
  uint32_t rec;
  while (s.next(key, rec)) got.emplace_back(std::string(key, static_cast<size_t>(keyLen)), rec);
  EXPECT_EQ(got, want) << "key length " << keyLen << ", " << n << " entries";
  return got;
}

TEST(KeySort, RunsMergedGiveTheOrderOfOneSort) {
  struct Case {
    int keyLen;
    size_t budget, entries;
  } cases[] = {
      {3, 1, 20000},        // the smallest chunk: many runs, many equal keys across them
      {12, 1, 5000},
      {30, 64 * 1024, 9000},
      {30, 256 * 1024, 40000},  // packed runs kept in memory, then some in the file
      {5, 1 << 20, 60000},
      {240, 1, 2500},
      {10, 1 << 24, 3000},  // within the budget: no run at all
      {8, 1, 0},
  };
  for (const Case& c : cases) sorted(c.keyLen, c.budget, c.entries, static_cast<unsigned>(c.entries));
}

}  // namespace
}  // namespace kempa::table
