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
// temporary directory, named by `name` and the process; created on first use. A directory of
// its own goes when the process ends normally (the tables run to hundreds of megabytes).
inline std::filesystem::path benchDir(const std::string& name) {
  const char* e = std::getenv("KEMPA_BENCH_DIR");
  if (e) {
    std::filesystem::create_directories(e);
    return e;
  }
  struct Owned {
    std::vector<std::filesystem::path> dirs;
    ~Owned() {
      std::error_code ec;
      for (const auto& d : dirs) std::filesystem::remove_all(d, ec);
    }
  };
  static Owned owned;
  const std::filesystem::path p =
      std::filesystem::temp_directory_path() / ("kempa-" + name + "-bench-" + std::to_string(::getpid()));
  if (std::filesystem::create_directories(p)) owned.dirs.push_back(p);
  return p;
}

// benchDir with the data path's folder "data" in it, as a station of the network mode wants.
inline std::filesystem::path benchDirWithData(const std::string& name) {
  std::filesystem::path p = benchDir(name);
  std::filesystem::create_directories(p / "data");
  return p;
}

// benchDir for a benchmark whose operations run in children of their own: they are told to work
// in the same directory.
inline std::filesystem::path sharedBenchDir(const std::string& name) {
  std::filesystem::path p = benchDir(name);
  ::setenv("KEMPA_BENCH_DIR", p.c_str(), 1);
  return p;
}

struct Row {
  char key[31];  // tipunt codsect codord codform tipind codind
  long long cents[15];
};

inline constexpr int kKeyWidths[6] = {1, 1, 10, 2, 2, 14};

// A small mixing generator: row `i` is made from `i` alone, so that a benchmark can visit the
// rows in any order without holding them.
struct Mix {
  unsigned long long s;
  unsigned long long operator()() {
    unsigned long long z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
};

// Row `i`: holder by holder, each with forms and random indicators.
inline Row makeRow(long i) {
  Mix rng{static_cast<unsigned long long>(i) * 0x2545F4914F6CDD1DULL};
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

// Row `i` of a central base of `holders` budget holders (sectors 1 to 7 in turn) and the total
// rows of sectors 0 to 9, in turn, on forms 20 and 21: real chapter prefixes (revenues below 50,
// expenditures from 50 on), funding sources 00 to 02, few codes below the chapter so that holders
// share indicators, and about one amount in three zero.
inline Row makeCentralRow(long i, long holders, std::mt19937_64& rng) {
  static const char* const kRevenue[] = {"01", "03", "07", "11", "12", "16", "21", "33", "36", "42"};
  static const char* const kSpending[] = {"51", "54", "60", "61", "65", "66", "67", "68", "70", "74", "80", "84"};
  static const char* const kTypes[] = {"01", "02", "03", "06", "07", "09", "10", "13", "14"};
  static const int kLength[] = {4, 6, 8, 4, 6, 6, 6, 8, 10};
  Row r{};
  long unit = i % (holders + 10);
  bool total = unit >= holders;
  int ti = static_cast<int>(rng() % 9);
  bool revenue = rng() % 3 == 0;
  std::string code = revenue ? kRevenue[rng() % 10] : kSpending[rng() % 12];
  code += "0" + std::to_string(rng() % 3);
  while (static_cast<int>(code.size()) < kLength[ti]) code += "0" + std::to_string(1 + rng() % 4);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%c%c%-10s%s%s%-14s", total ? '1' : '3',
                static_cast<char>('0' + (total ? unit - holders : 1 + unit % 7)),
                total ? "" : std::to_string(1000000 + unit).c_str(), revenue ? "20" : "21", kTypes[ti],
                code.c_str());
  std::memcpy(r.key, buf, 30);
  for (int k = 0; k < 15; ++k)
    r.cents[k] = rng() % 3 == 0 ? 0 : static_cast<long long>(rng() % 2000000000) - 1000000000;
  return r;
}

// The `j`-th of `n` rows in a fixed shuffled order (a step prime to `n` walks every row once).
inline long shuffled(long j, long n) {
  long step = 1000003;
  while (n % step == 0) step += 2;
  return static_cast<long>((static_cast<unsigned long long>(j) * static_cast<unsigned long long>(step) + 12345) %
                           static_cast<unsigned long long>(n));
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

// The peer of a walk of the base: every row of `file` read in its titind order; the total rows.
inline long scanByTitind(const std::filesystem::path& file) {
  table::Table t = table::Table::open(file, {table::Access::Exclusive});
  t.setOrder("titind");
  long n = 0;
  for (t.goTop(); !t.eof(); t.skip()) n += t.record()[1] == '1';
  return n;
}

}  // namespace kempa::bench
