// The column move and the monthly archive against their peers: moving one column over a
// 1,000,000-row central base (one row in ten of forms 73 to 80) as one whole rewrite, against
// SQLite's UPDATE of the same column pair in one transaction over the same rows and indexes; and
// archiving a month of that base into an empty archive, against a plain scan of the base. Each
// operation runs in a process of its own (solo.h) on a fresh copy, so its time and peak memory
// are its alone. Goals: faster than SQLite, the archive within 2x of the scan, peak under 64 MiB.
//
// Files go under KEMPA_BENCH_DIR (default a folder in /tmp) and are removed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "central_rows.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "maintenance/archive.h"
#include "platform/table/table.h"
#include "solo.h"
#include "sqlite_peer.h"

namespace {

namespace fs = std::filesystem;
using namespace kempa::table;
using namespace kempa::bench;
namespace km = kempa::maintenance;

constexpr long kHolders = 2000;

fs::path dir() {
  static fs::path d = sharedBenchDir("archive");
  return d;
}

// Row i of the base; one in ten moved to a form of 73 to 80.
Row baseRow(long i, std::mt19937_64& rng) {
  Row r = makeCentralRow(i, kHolders, rng);
  if (i % 10 == 0) {
    const std::string form = std::to_string(73 + (i / 10) % 8);
    r.key[12] = form[0];
    r.key[13] = form[1];
  }
  return r;
}

// The budget-holder rows of forms 73 to 80 that the archive takes.
long long arrears = 0;

void makePristine() {
  const long rows = benchRows();
  std::mt19937_64 rng(62);
  Table t = Table::create(dir() / "pristine.dbf", fields(), tags());
  fs::remove(dir() / "pristine.sqlite");
  sqlite3* db;
  sqlite3_open((dir() / "pristine.sqlite").c_str(), &db);
  createSchema(db);
  exec(db, "BEGIN");
  {
    SqliteInsert insert(db);
    for (long i = 0; i < rows; ++i) {
      const Row r = baseRow(i, rng);
      appendRow(t, r);
      insert(r);
      if (i % 10 == 0 && r.key[0] == '3') ++arrears;
    }
  }
  exec(db, "COMMIT");
  sqlite3_close(db);
  t.close();
  kempa::install::Catalogue c = kempa::install::systemCatalogue();
  kempa::install::createTable(*c.find("arhivadds"), dir() / "pristinea.dbf").close();
}

void restore() {
  const auto over = fs::copy_options::overwrite_existing;
  for (const char* ext : {".dbf", ".cdx"}) {
    fs::copy_file(dir() / (std::string("pristine") + ext), dir() / (std::string("untforin") + ext), over);
    fs::copy_file(dir() / (std::string("pristinea") + ext), dir() / (std::string("arhivadds") + ext), over);
  }
  fs::copy_file(dir() / "pristine.sqlite", dir() / "work.sqlite", over);
}

long long moveKempa() {
  Replacement base = km::beginRewrite(dir() / "untforin.dbf");
  return km::moveColumn(base, 1, 14);
}

long long moveSqlite() {
  sqlite3* db;
  sqlite3_open((dir() / "work.sqlite").c_str(), &db);
  exec(db, "PRAGMA cache_size=-32768");
  exec(db, "BEGIN");
  exec(db, "UPDATE untforin SET val14=val01, val01=0");
  const long long n = sqlite3_changes(db);
  exec(db, "COMMIT");
  sqlite3_close(db);
  return n;
}

long long archiveKempa() {
  Table base = Table::open(dir() / "untforin.dbf", {Access::Exclusive});
  Replacement archive = km::beginRewrite(dir() / "arhivadds.dbf");
  const long long n = km::archiveMonth(archive, base, "032024");
  km::commitRewrite(archive);
  return n;
}

long long scanBase() {
  Table base = Table::open(dir() / "untforin.dbf", {Access::Exclusive});
  const int tipunt = base.field("tipunt"), form = base.field("codform");
  long long n = 0;
  for (base.goTop(); !base.eof(); base.skip()) {
    const std::string f = base.str(form);
    if (base.str(tipunt) == "3" && f >= "73" && f <= "80") ++n;
  }
  return n;
}

const Op kOps[] = {{"move/kempa", moveKempa},
                   {"move/sqlite", moveSqlite},
                   {"archive/kempa", archiveKempa},
                   {"archive/scan", scanBase}};

Figures figures;

// The pristine base made once; the rows the archive must take.
long long pristine() {
  static bool made = false;
  if (!made) {
    makePristine();
    made = true;
  }
  return arrears;
}

void solo(benchmark::State& state, const char* name, long long expect) {
  pristine();
  soloIterations(state, figures, name, expect, dir() / "solo.txt", restore);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(benchRows()), benchmark::Counter::kIsRate);
}

void BM_Move_Kempa(benchmark::State& s) { solo(s, "move/kempa", benchRows()); }
void BM_Move_Sqlite(benchmark::State& s) { solo(s, "move/sqlite", benchRows()); }
void BM_Archive_Kempa(benchmark::State& s) { solo(s, "archive/kempa", pristine()); }
void BM_Archive_Scan(benchmark::State& s) { solo(s, "archive/scan", pristine()); }

void BM_Cleanup(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
}

BENCHMARK(BM_Move_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Archive_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Archive_Scan)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

void printRatios() {
  std::printf("\nRatios of this run (%ld rows, %lld archived; best time of each operation):\n", benchRows(), arrears);
  figures.ratio("column move: engine / SQLite", "move/kempa", "move/sqlite");
  figures.ratio("archive of a month: engine / plain scan of the base", "archive/kempa", "archive/scan");
  figures.printPeaks();
}

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv, kOps, dir(), printRatios); }
