// The table engine against SQLite on the central base's layout: the value-row key and fifteen
// N(17,2) amounts, with the tags titind, indtit and k1 (SQLite: the same three keys as indexes,
// one transaction, prepared statements, amounts as exact integer cents).
//
// Rows: KEMPA_BENCH_ROWS (default 1,000,000). Files go under KEMPA_BENCH_DIR (default a folder in
// /tmp) and are removed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "central_rows.h"
#include "platform/table/table.h"

namespace {

namespace fs = std::filesystem;
using kempa::Decimal;
using namespace kempa::table;
using namespace kempa::bench;

long rows() {
  const char* e = std::getenv("KEMPA_BENCH_ROWS");
  return e ? std::atol(e) : 1000000;
}

fs::path dir() {
  static fs::path d = [] {
    const char* e = std::getenv("KEMPA_BENCH_DIR");
    fs::path p = e ? fs::path(e) : fs::temp_directory_path() / ("kempa-table-bench-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return d;
}

// The engine's figures are those of one workstation: the table opened exclusively.
Table openAlone() {
  OpenOptions o;
  o.access = Access::Exclusive;
  return Table::open(dir() / "untforin", o);
}

// ---- append ---------------------------------------------------------------------------------

void BM_Append_Kempa(benchmark::State& state) {
  long n = rows();
  for (auto _ : state) {
    Table t = Table::create(dir() / "untforin", fields(), tags());
    std::mt19937_64 rng(42);
    for (long i = 0; i < n; ++i) {
      Row r = makeRow(i, rng);
      appendRow(t, r);
    }
    t.close();
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err);
    std::abort();
  }
}

sqlite3* openSqlite() {
  sqlite3* db;
  sqlite3_open((dir() / "untforin.sqlite").c_str(), &db);
  exec(db, "PRAGMA cache_size=-65536");  // the same 64 MiB the engine keeps of its index
  return db;
}

void BM_Append_Sqlite(benchmark::State& state) {
  long n = rows();
  for (auto _ : state) {
    fs::remove(dir() / "untforin.sqlite");
    sqlite3* db = openSqlite();
    std::string cols = "tipunt TEXT, codsect TEXT, codord TEXT, codform TEXT, tipind TEXT, codind TEXT";
    for (int i = 1; i <= 15; ++i) cols += ", val" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " INTEGER";
    exec(db, ("CREATE TABLE untforin(" + cols + ")").c_str());
    exec(db, "CREATE INDEX titind ON untforin(tipunt,codsect,codord,codform,tipind,codind)");
    exec(db, "CREATE INDEX indtit ON untforin(codform,tipind,codind,tipunt,codsect,codord)");
    exec(db, "CREATE INDEX k1 ON untforin(tipunt,codsect,codord,codform,substr(codind,3,2),"
             "substr(codind,1,2),tipind,substr(codind,5,10))");
    exec(db, "BEGIN");
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT INTO untforin VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    std::mt19937_64 rng(42);
    for (long i = 0; i < n; ++i) {
      Row r = makeRow(i, rng);
      int off = 0;
      for (int f = 0; f < 6; ++f) {
        sqlite3_bind_text(st, f + 1, r.key + off, kKeyWidths[f], SQLITE_TRANSIENT);
        off += kKeyWidths[f];
      }
      for (int k = 0; k < 15; ++k) sqlite3_bind_int64(st, 7 + k, r.cents[k]);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

// ---- random exact seeks ---------------------------------------------------------------------

std::vector<Row> seekKeys() {
  long n = rows();
  std::vector<Row> all;
  std::mt19937_64 rng(42);
  all.reserve(n);
  for (long i = 0; i < n; ++i) all.push_back(makeRow(i, rng));
  std::shuffle(all.begin(), all.end(), std::mt19937_64(7));
  return all;
}

void BM_Seek_Kempa(benchmark::State& state) {
  std::vector<Row> keys = seekKeys();
  long foundCount = 0;
  for (auto _ : state) {
    Table t = openAlone();
    t.setOrder("titind");
    int val01 = t.field("val01");
    Decimal sum;
    for (const Row& r : keys) {
      if (t.seek(std::string_view(r.key, 30), Match::Whole)) {
        ++foundCount;
        sum += t.num(val01);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  if (foundCount != static_cast<long>(keys.size()) * static_cast<long>(state.iterations()))
    state.SkipWithError("a key was not found");
  state.counters["seeks/s"] = benchmark::Counter(static_cast<double>(keys.size()), benchmark::Counter::kIsRate);
}

void BM_Seek_Sqlite(benchmark::State& state) {
  std::vector<Row> keys = seekKeys();
  long foundCount = 0;
  for (auto _ : state) {
    sqlite3* db = openSqlite();
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "SELECT val01 FROM untforin INDEXED BY titind WHERE tipunt=? AND codsect=? AND "
                           "codord=? AND codform=? AND tipind=? AND codind=? LIMIT 1", -1, &st, nullptr);
    long long sum = 0;
    for (const Row& r : keys) {
      int off = 0;
      for (int f = 0; f < 6; ++f) {
        sqlite3_bind_text(st, f + 1, r.key + off, kKeyWidths[f], SQLITE_STATIC);
        off += kKeyWidths[f];
      }
      if (sqlite3_step(st) == SQLITE_ROW) {
        ++foundCount;
        sum += sqlite3_column_int64(st, 0);
      }
      sqlite3_reset(st);
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  if (foundCount != static_cast<long>(keys.size()) * static_cast<long>(state.iterations()))
    state.SkipWithError("a key was not found");
  state.counters["seeks/s"] = benchmark::Counter(static_cast<double>(keys.size()), benchmark::Counter::kIsRate);
}

// ---- full scan summing the fifteen amounts --------------------------------------------------

Decimal scanKempa() {
  Table t = openAlone();
  Decimal sums[15];
  for (t.goTop(); !t.eof(); t.skip())
    for (int k = 0; k < 15; ++k) sums[k] += t.num(6 + k);
  Decimal total;
  for (const auto& s : sums) total += s;
  return total;
}

// The same sums through the engine's one-pass SUM.
Decimal sumKempa() {
  Table t = openAlone();
  std::vector<int> f;
  for (int k = 0; k < 15; ++k) f.push_back(6 + k);
  Decimal total;
  for (const auto& s : t.sum(f)) total += s;
  return total;
}

// Peak memory of a scan run alone in a new process (this program again, told to scan only).
double scanPeakMiB(const char* how) {
  ::setenv("KEMPA_BENCH_DIR", dir().c_str(), 1);
  char self[] = "/proc/self/exe";
  char* args[] = {self, const_cast<char*>(how), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, self, nullptr, nullptr, args, environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream in(dir() / "peak.txt");
  double kb = -1;
  in >> kb;
  return kb / 1024.0;
}

// The high-water mark of this process's resident memory, in KiB.
long peakKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

void BM_Scan_Kempa(benchmark::State& state) {
  Decimal total;
  for (auto _ : state) benchmark::DoNotOptimize(total = scanKempa());
  state.counters["peak_MiB"] = scanPeakMiB("--scan-only");
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows()), benchmark::Counter::kIsRate);
}

void BM_Scan_KempaSum(benchmark::State& state) {
  Decimal total;
  for (auto _ : state) benchmark::DoNotOptimize(total = sumKempa());
  if (total != scanKempa()) state.SkipWithError("the sums differ");
  state.counters["peak_MiB"] = scanPeakMiB("--sum-only");
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows()), benchmark::Counter::kIsRate);
}

void BM_Scan_Sqlite(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3* db = openSqlite();
    std::string q = "SELECT ";
    for (int i = 1; i <= 15; ++i) q += std::string(i > 1 ? "," : "") + "val" + (i < 10 ? "0" : "") + std::to_string(i);
    q += " FROM untforin";
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr);
    long long sums[15] = {};
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int k = 0; k < 15; ++k) sums[k] += sqlite3_column_int64(st, k);
    benchmark::DoNotOptimize(sums);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows()), benchmark::Counter::kIsRate);
}

// The floor of a scan: the data file's bytes read from the page cache.
void BM_Scan_FileBytes(benchmark::State& state) {
  std::vector<char> buf(128 * 1024);
  for (auto _ : state) {
    FILE* f = std::fopen((dir() / "untforin.dbf").c_str(), "rb");
    unsigned long long x = 0;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
      for (size_t i = 0; i < n; i += 64) x += static_cast<unsigned char>(buf[i]);
    std::fclose(f);
    benchmark::DoNotOptimize(x);
  }
}

// ---- re-indexing the three tags -------------------------------------------------------------

void BM_Reindex_Kempa(benchmark::State& state) {
  for (auto _ : state) {
    OpenOptions o;
    o.access = Access::Exclusive;
    Table t = Table::open(dir() / "untforin", o);
    t.reindex();
    t.close();
  }
}

void BM_Reindex_Sqlite(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3* db = openSqlite();
    exec(db, "REINDEX untforin");
    sqlite3_close(db);
  }
}

void BM_Cleanup(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (!std::getenv("KEMPA_BENCH_DIR")) fs::remove_all(dir());
}

BENCHMARK(BM_Append_Kempa)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append_Sqlite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_Kempa)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_Sqlite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Kempa)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_KempaSum)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Sqlite)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_FileBytes)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reindex_Kempa)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reindex_Sqlite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--scan-only") == 0 || std::strcmp(argv[1], "--sum-only") == 0)) {
    Decimal t = std::strcmp(argv[1], "--scan-only") == 0 ? scanKempa() : sumKempa();
    benchmark::DoNotOptimize(t);
    std::ofstream(dir() / "peak.txt") << peakKiB() << "\n";
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
