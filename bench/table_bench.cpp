// The table engine against SQLite on the central base's layout: the value-row key and fifteen
// N(17,2) amounts, with the tags titind, indtit and k1 (SQLite: the same three keys as indexes,
// prepared statements, amounts as exact integer cents).
//
// Fair terms: every operation runs in a process of its own (time and peak memory its alone);
// neither side syncs to disk (SQLite with synchronous=OFF, the engine never syncs); SQLite's
// appends are one transaction and its seeks run inside one read transaction, as the engine's
// exclusive open sees nothing change under it.
//
// Rows: KEMPA_BENCH_ROWS (default 1,000,000; the sizes are 100k, 1M and 4M). Files go
// under KEMPA_BENCH_DIR (default a folder in /tmp) and are removed at the end. The ratios of the
// run are printed last.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "central_rows.h"
#include "platform/table/table.h"
#include "solo.h"
#include "sqlite_peer.h"

namespace {

namespace fs = std::filesystem;
using kempa::Decimal;
using namespace kempa::table;
using namespace kempa::bench;

long rows() { return benchRows(); }

fs::path dir() {
  static fs::path d = sharedBenchDir("table");
  return d;
}

// The engine's figures are those of one workstation: the table opened exclusively.
Table openAlone() {
  OpenOptions o;
  o.access = Access::Exclusive;
  return Table::open(dir() / "untforin", o);
}

sqlite3* openSqlite() {
  sqlite3* db;
  sqlite3_open((dir() / "untforin.sqlite").c_str(), &db);
  exec(db, "PRAGMA cache_size=-65536");  // the same 64 MiB the engine keeps of its index
  exec(db, "PRAGMA synchronous=OFF");    // the engine does not sync either
  return db;
}

// ---- the operations, each run by a child --------------------------------------------------

long long appendKempa() {
  long n = rows();
  Table t = Table::create(dir() / "untforin", fields(), tags());
  for (long i = 0; i < n; ++i) appendRow(t, makeRow(i));
  t.close();
  return n;
}

long long appendSqlite() {
  long n = rows();
  fs::remove(dir() / "untforin.sqlite");
  sqlite3* db = openSqlite();
  createSchema(db);
  exec(db, "BEGIN");
  {
    SqliteInsert insert(db);
    for (long i = 0; i < n; ++i) insert(makeRow(i));
  }
  exec(db, "COMMIT");
  sqlite3_close(db);
  return n;
}

// Every row once, in a shuffled order; returns how many were found.
long long seekKempa() {
  long n = rows();
  Table t = openAlone();
  t.setOrder("titind");
  int val01 = t.field("val01");
  Decimal sum;
  long long found = 0;
  for (long j = 0; j < n; ++j) {
    Row r = makeRow(shuffled(j, n));
    if (t.seek(std::string_view(r.key, 30), Match::Whole)) {
      ++found;
      sum += t.num(val01);
    }
  }
  benchmark::DoNotOptimize(sum);
  return found;
}

long long seekSqlite() {
  long n = rows();
  sqlite3* db = openSqlite();
  sqlite3_stmt* st;
  sqlite3_prepare_v2(db, "SELECT val01 FROM untforin INDEXED BY titind WHERE tipunt=? AND codsect=? AND "
                         "codord=? AND codform=? AND tipind=? AND codind=? LIMIT 1", -1, &st, nullptr);
  exec(db, "BEGIN");
  long long sum = 0, found = 0;
  for (long j = 0; j < n; ++j) {
    Row r = makeRow(shuffled(j, n));
    bindKey(st, r, 6, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) {
      ++found;
      sum += sqlite3_column_int64(st, 0);
    }
    sqlite3_reset(st);
  }
  exec(db, "COMMIT");
  benchmark::DoNotOptimize(sum);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return found;
}

// A full scan summing the fifteen amounts row by row; returns the total in cents, folded.
long long scanKempa() {
  Table t = openAlone();
  Decimal sums[15];
  for (t.goTop(); !t.eof(); t.skip())
    for (int k = 0; k < 15; ++k) sums[k] += t.num(6 + k);
  Decimal total;
  for (const auto& s : sums) total += s;
  return std::hash<std::string>{}(total.toString()) & 0x7FFFFFFF;
}

// The same sums through the engine's one-pass SUM.
long long sumKempa() {
  Table t = openAlone();
  std::vector<int> f;
  for (int k = 0; k < 15; ++k) f.push_back(6 + k);
  Decimal total;
  for (const auto& s : t.sum(f)) total += s;
  return std::hash<std::string>{}(total.toString()) & 0x7FFFFFFF;
}

long long scanSqlite() {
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
  return 0;
}

// The floor of a scan: the data file's bytes read from the page cache.
long long scanFileBytes() {
  std::vector<char> buf(128 * 1024);
  FILE* f = std::fopen((dir() / "untforin.dbf").c_str(), "rb");
  unsigned long long x = 0;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
    for (size_t i = 0; i < n; i += 64) x += static_cast<unsigned char>(buf[i]);
  std::fclose(f);
  benchmark::DoNotOptimize(x);
  return 0;
}

long long reindexKempa() {
  Table t = openAlone();
  t.reindex();
  t.close();
  return 0;
}

long long reindexSqlite() {
  sqlite3* db = openSqlite();
  exec(db, "REINDEX untforin");
  sqlite3_close(db);
  return 0;
}

const Op kOps[] = {{"append/kempa", appendKempa},   {"append/sqlite", appendSqlite},
                   {"seek/kempa", seekKempa},       {"seek/sqlite", seekSqlite},
                   {"scan-num/kempa", scanKempa},   {"scan-sum/kempa", sumKempa},
                   {"scan/sqlite", scanSqlite},     {"scan/file-bytes", scanFileBytes},
                   {"reindex/kempa", reindexKempa}, {"reindex/sqlite", reindexSqlite}};

Figures figures;

// Runs one operation per iteration in a child; `expect` the check it must return (-1: any).
void solo(benchmark::State& state, const char* name, long long expect, const char* rate) {
  soloIterations(state, figures, name, expect, dir() / "solo.txt");
  if (rate) state.counters[rate] = benchmark::Counter(static_cast<double>(rows()), benchmark::Counter::kIsRate);
}

void BM_Append_Kempa(benchmark::State& s) { solo(s, "append/kempa", rows(), "rows/s"); }
void BM_Append_Sqlite(benchmark::State& s) { solo(s, "append/sqlite", rows(), "rows/s"); }
void BM_Seek_Kempa(benchmark::State& s) { solo(s, "seek/kempa", rows(), "seeks/s"); }
void BM_Seek_Sqlite(benchmark::State& s) { solo(s, "seek/sqlite", rows(), "seeks/s"); }
void BM_Scan_Kempa(benchmark::State& s) { solo(s, "scan-num/kempa", -1, "rows/s"); }
void BM_Scan_KempaSum(benchmark::State& s) {
  solo(s, "scan-sum/kempa", -1, "rows/s");
  if (runSolo("scan-num/kempa", dir() / "solo.txt").check != runSolo("scan-sum/kempa", dir() / "solo.txt").check)
    s.SkipWithError("the sums differ");
}
void BM_Scan_Sqlite(benchmark::State& s) { solo(s, "scan/sqlite", -1, "rows/s"); }
void BM_Scan_FileBytes(benchmark::State& s) { solo(s, "scan/file-bytes", -1, nullptr); }
void BM_Reindex_Kempa(benchmark::State& s) { solo(s, "reindex/kempa", -1, nullptr); }
void BM_Reindex_Sqlite(benchmark::State& s) { solo(s, "reindex/sqlite", -1, nullptr); }

void BM_Cleanup(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
}

BENCHMARK(BM_Append_Kempa)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append_Sqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_Kempa)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_Sqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_KempaSum)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_FileBytes)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reindex_Kempa)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reindex_Sqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

void printRatios() {
  std::printf("\nRatios of this run (%ld rows; best time of each operation):\n", rows());
  figures.ratio("append: engine / SQLite", "append/kempa", "append/sqlite");
  figures.ratio("seeks: engine / SQLite (one read transaction)", "seek/kempa", "seek/sqlite");
  figures.ratio("scan num(): engine / file bytes from the page cache", "scan-num/kempa", "scan/file-bytes");
  figures.ratio("scan sum(): engine / file bytes from the page cache", "scan-sum/kempa", "scan/file-bytes");
  figures.ratio("scan sum(): engine / SQLite", "scan-sum/kempa", "scan/sqlite");
  figures.ratio("re-index: engine / SQLite", "reindex/kempa", "reindex/sqlite");
  figures.printPeaks();
}

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv, kOps, dir(), printRatios); }
