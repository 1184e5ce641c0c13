// The rows the table benchmarks write: the central base's layout (value-row key and fifteen
// N(17,2) amounts) with its tags titind, indtit and k1, filled as a generation leaves a batch.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/table.h"

namespace kempa::bench {

// The rows a benchmark writes: KEMPA_BENCH_ROWS, or 1,000,000.
inline long benchRows() {
  const char* e = std::getenv("KEMPA_BENCH_ROWS");
  return e ? std::atol(e) : 1000000;
}

// Where a benchmark's tables lie: KEMPA_BENCH_DIR, or a directory of its own under the
// temporary directory, named by `name` and the process; created on first use.
inline std::filesystem::path benchDir(const std::string& name) {
  const char* e = std::getenv("KEMPA_BENCH_DIR");
  std::filesystem::path p = e ? std::filesystem::path(e)
                              : std::filesystem::temp_directory_path() /
                                    ("kempa-" + name + "-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(p);
  return p;
}

struct Row {
  char key[31];  // tipunt codsect codord codform tipind codind
  long long cents[15];
};

inline constexpr int kKeyWidths[6] = {1, 1, 10, 2, 2, 14};

// Row `i`: holder by holder, each with forms and random indicators.
inline Row makeRow(long i, std::mt19937_64& rng) {
  Row r{};
  long unit = i / 500;
  char buf[64];
  std::snprintf(buf, sizeof buf, "3%1ld%010ld%02ld%02ld%014llu", 1 + unit % 7, 1000000 + unit,
                20 + (i / 50) % 10, 1 + static_cast<long>(rng() % 20),
                static_cast<unsigned long long>(rng() % 100000000000000ULL));
  std::memcpy(r.key, buf, 30);
  for (int k = 0; k < 15; ++k) r.cents[k] = static_cast<long long>(rng() % 2000000000) - 1000000000;
  return r;
}

inline std::vector<table::Field> fields() {
  using table::Field;
  std::vector<Field> f = {Field::character("tipunt", 1), Field::character("codsect", 1),
                          Field::character("codord", 10), Field::character("codform", 2),
                          Field::character("tipind", 2), Field::character("codind", 14)};
  for (int i = 1; i <= 15; ++i) {
    char n[8];
    std::snprintf(n, sizeof n, "val%02d", i);
    f.push_back(Field::numeric(n, 17, 2));
  }
  return f;
}

inline const std::vector<table::TagSpec>& tags() {
  static const std::vector<table::TagSpec> t = {
      {"titind", "tipunt+codsect+codord+codform+tipind+codind", ""},
      {"indtit", "codform+tipind+codind+tipunt+codsect+codord", ""},
      {"k1", "tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+SUBSTR(codind,1,2)+tipind+SUBSTR(codind,5,10)", ""}};
  return t;
}

// Appends `r` to `t` (a table of fields()).
inline void appendRow(table::Table& t, const Row& r) {
  t.appendBlank();
  int off = 0;
  for (int f = 0; f < 6; ++f) {
    t.setStr(f, std::string_view(r.key + off, kKeyWidths[f]));
    off += kKeyWidths[f];
  }
  for (int k = 0; k < 15; ++k) t.setNum(6 + k, Decimal::fromScaled(r.cents[k], 2));
}

}  // namespace kempa::bench
