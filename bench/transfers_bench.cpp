// The earlier-period batches over a central base of 1,000,000 holder rows (KEMPA_BENCH_ROWS),
// in which 20% of the rows qualify for each step measured, each beside peers measured in the
// same run:
//  - selbilan/kempa: `selbilan` with the year choice "AN" refilling LOTBILAN (forms 01 and 40
//    qualify), through the engine: the walk in `titind` order, the new set, its four tags, the
//    swap;
//  - lunar/kempa: `crea_lot_lunar` refilling LOT9910 (types 10 and 13 of chapters 51 to 68);
//  - scan/kempa: a plain walk of the same base in `titind` order reading the key's form, type
//    and code of every row;
//  - selbilan/sqlite, lunar/sqlite: SQLite emptying a table of the batch layout with the
//    batch's four indexes and filling it by INSERT ... SELECT ... ORDER BY in one transaction.
// Every operation runs in a process of its own, so its time and peak memory are its alone.
// Goal: within 2x of the scan, faster than SQLite, peak memory below 64 MiB.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "catalogue_tables.h"
#include "central_rows.h"
#include "install/installer.h"
#include "platform/table/table.h"
#include "scripted_run.h"
#include "solo.h"
#include "sqlite_peer.h"
#include "transfers/earlier.h"

namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
namespace kb = kempa::bench;
namespace kt = kempa::transfers;

long rows() { return kb::benchRows(); }

fs::path dir() {
  static fs::path d = [] {
    fs::path p = kb::benchDir("transfers");
    ::setenv("KEMPA_BENCH_DIR", p.c_str(), 1);  // the children work in the same folder
    return p;
  }();
  return d;
}

// Row `i`: 500 rows a holder; one row in ten of form 01 and one of form 40 (selbilan's), one of
// type 13 and one of type 10 of an expenditure chapter (crea_lot_lunar's), the rest articles
// (type 06) of forms 20 and 21 that neither takes.
kb::Row baseRow(long i) {
  kb::Mix rng{static_cast<unsigned long long>(i) * 0x9E3779B97F4A7C15ULL};
  const long holder = i / 500, j = i % 500;
  const char* form = "20";
  const char* type = "06";
  char code[16];
  switch (i % 10) {
    case 0: form = "01", type = "25", std::snprintf(code, sizeof code, "01%04ld", j); break;
    case 1: form = "40", type = "25", std::snprintf(code, sizeof code, "40%04ld", j); break;
    case 2: form = "21", type = "13", std::snprintf(code, sizeof code, "%02ld01%04ld", 51 + j % 18, j); break;
    case 3: form = "21", type = "10", std::snprintf(code, sizeof code, "%02ld01%02ld", 51 + j % 18, j % 100); break;
    default: form = i % 2 ? "21" : "20", std::snprintf(code, sizeof code, "%02ld01%04ld", 10 + j % 70, j); break;
  }
  kb::Row r{};
  char buf[64];
  std::snprintf(buf, sizeof buf, "3%1ld%-10ld%s%s%-14s", 1 + holder % 7, 1000000 + holder, form, type, code);
  std::memcpy(r.key, buf, 30);
  for (int k = 0; k < 15; ++k) r.cents[k] = static_cast<long long>(rng() % 2000000000) - 1000000000;
  return r;
}

void makeBase() {
  if (fs::exists(dir() / "untforin.cdx")) return;
  tb::Table t = tb::Table::create(dir() / "untforin", kb::fields(), {});
  for (long i = 0; i < rows(); ++i) kb::appendRow(t, baseRow(i));
  for (const tb::TagSpec& s : kb::tags()) t.indexOn(s);
}

void emptyBatch(const char* name) {
  kempa::install::createTable(*kb::catalogue().find(name), dir() / (std::string(name) + ".dbf")).close();
}

long long refillKempa(const char* module, bool year) {
  kb::ScriptedRun sr(dir(), 0);
  return kt::refill(sr.run, *kt::member(module), year);
}
long long selbilanKempa() { return refillKempa("selbilan", true); }
long long lunarKempa() { return refillKempa("crea_lot_lunar", false); }

long long scanKempa() {
  tb::Table t = tb::Table::open(dir() / "untforin.dbf", {tb::Access::Shared, true});
  t.setOrder("titind");
  const int form = t.field("codform"), type = t.field("tipind"), code = t.field("codind");
  long long n = 0;
  for (t.goTop(); !t.eof(); t.skip()) {
    benchmark::DoNotOptimize(t.str(form));
    benchmark::DoNotOptimize(t.str(type));
    benchmark::DoNotOptimize(t.str(code));
    ++n;
  }
  return n;
}

sqlite3* openSqlite() {
  sqlite3* db = nullptr;
  sqlite3_open((dir() / "peer.sqlite").c_str(), &db);
  kb::exec(db, "PRAGMA cache_size=-65536");
  kb::exec(db, "PRAGMA synchronous=OFF");
  return db;
}

void makeSqlite() {
  if (fs::exists(dir() / "peer.sqlite")) return;
  sqlite3* db = openSqlite();
  kb::exec(db, "PRAGMA journal_mode=OFF");
  kb::createSchema(db);
  kb::exec(db, "BEGIN");
  {
    kb::SqliteInsert ins(db);
    for (long i = 0; i < rows(); ++i) ins(baseRow(i));
  }
  kb::exec(db, "COMMIT");
  std::string cols = "tipunt TEXT, codsect TEXT, codord TEXT, codform TEXT, tipind TEXT, codind TEXT, "
                     "codsort TEXT, nrval INTEGER, octv INTEGER, octbl TEXT";
  for (int i = 1; i <= 15; ++i) cols += ", val" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " INTEGER";
  kb::exec(db, ("CREATE TABLE batch(" + cols + ")").c_str());
  kb::exec(db, "CREATE INDEX b_titind ON batch(tipunt,codsect,codord,codform,tipind,codind)");
  kb::exec(db, "CREATE INDEX b_indtit ON batch(codform,tipind,codind,tipunt,codsect,codord)");
  kb::exec(db, "CREATE INDEX b_k1 ON batch(tipunt,codsect,codord,codform,substr(codind,3,2),substr(codind,1,2),"
               "tipind,substr(codind,5,10))");
  kb::exec(db, "CREATE INDEX b_k2 ON batch(tipunt,codsect,codord,codform,substr(codsort,3,2),"
               "substr(codsort,1,2),substr(codsort,5,10))");
  sqlite3_close(db);
}

long long refillSqlite(const std::string& select) {
  sqlite3* db = openSqlite();
  kb::exec(db, "BEGIN");
  kb::exec(db, "DELETE FROM batch");
  kb::exec(db, ("INSERT INTO batch " + select).c_str());
  const long long n = sqlite3_changes(db);
  kb::exec(db, "COMMIT");
  sqlite3_close(db);
  return n;
}

const char* const kOrder = " ORDER BY tipunt,codsect,codord,codform,tipind,codind";
const char* const kZeros = ",0,0,0,0,0,0,0,0,0,0,0,0,0";

long long selbilanSqlite() {
  const std::string forms = "('01','02','05','17','18','19','40','41','42','43','44','45','46','47','48','49','50',"
                            "'51','52','53','54','55','25','27','29')";
  return refillSqlite(
      "SELECT tipunt,codsect,codord,CASE codform WHEN '27' THEN '26' WHEN '29' THEN '28' ELSE codform END,tipind,"
      "CASE codform WHEN '27' THEN '26'||substr(codind,3) WHEN '29' THEN '28'||substr(codind,3) ELSE codind END,"
      "'',1,0,'',CASE WHEN codform IN ('05','25') THEN val04 WHEN codform='27' THEN val08 WHEN codform='29' "
      "THEN val07 ELSE val02 END,0" +
      std::string(kZeros) + " FROM untforin WHERE tipunt='3' AND codform IN " + forms + kOrder);
}

long long lunarSqlite() {
  return refillSqlite(
      "SELECT tipunt,codsect,codord,CASE WHEN substr(codind,1,2)<'50' THEN '20' ELSE '21' END,tipind,codind,"
      "'',1,0,'',val06,0" +
      std::string(kZeros) +
      " FROM untforin WHERE tipunt='3' AND tipind IN ('01','02','03','09','10','13') AND substr(codind,1,2)<>'50'" +
      kOrder);
}

const kb::Op kOps[] = {{"selbilan/kempa", selbilanKempa}, {"lunar/kempa", lunarKempa},     {"scan/kempa", scanKempa},
                   {"selbilan/sqlite", selbilanSqlite}, {"lunar/sqlite", lunarSqlite}};

kb::Figures figures;

// Runs `name` once per iteration in a child; its result must be `expect` rows.
void solo(benchmark::State& state, const char* name, long long expect, const char* batch = nullptr) {
  makeBase();
  makeSqlite();
  for (auto _ : state) {
    if (batch) emptyBatch(batch);
    kb::Solo s = kb::runSolo(name, dir() / "solo.txt");
    if (s.seconds < 0) return state.SkipWithError("the child failed");
    if (s.check != expect) return state.SkipWithError("wrong number of rows");
    state.SetIterationTime(s.seconds);
    state.counters["peak_MiB"] = std::max(state.counters["peak_MiB"].value, s.peakMiB);
    figures.note(name, s);
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows()), benchmark::Counter::kIsRate);
}

void BM_Selbilan_Kempa(benchmark::State& s) { solo(s, "selbilan/kempa", rows() / 5, "lotbilan"); }
void BM_Lunar_Kempa(benchmark::State& s) { solo(s, "lunar/kempa", rows() / 5, "lot9910"); }
void BM_Scan_Kempa(benchmark::State& s) { solo(s, "scan/kempa", rows()); }
void BM_Selbilan_Sqlite(benchmark::State& s) { solo(s, "selbilan/sqlite", rows() / 5); }
void BM_Lunar_Sqlite(benchmark::State& s) { solo(s, "lunar/sqlite", rows() / 5); }

void BM_Cleanup(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
}

BENCHMARK(BM_Selbilan_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lunar_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Selbilan_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lunar_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

void printRatios() {
  std::printf("\nRatios of this run (%ld rows; best time of each operation):\n", rows());
  figures.ratio("selbilan AN: engine / plain titind scan", "selbilan/kempa", "scan/kempa");
  figures.ratio("crea_lot_lunar: engine / plain titind scan", "lunar/kempa", "scan/kempa");
  figures.ratio("selbilan AN: engine / SQLite", "selbilan/kempa", "selbilan/sqlite");
  figures.ratio("crea_lot_lunar: engine / SQLite", "lunar/kempa", "lunar/sqlite");
  std::printf("Peak memory, MiB (each operation in a process of its own):\n");
  for (const auto& [name, s] : figures.best) std::printf("  %-20s %8.1f\n", name.c_str(), s.peakMiB);
}

}  // namespace

int main(int argc, char** argv) { return kb::runBenchmarks(argc, argv, kOps, dir(), printRatios); }
