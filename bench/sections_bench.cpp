// The section works over a 1,000,000-row central base (forms 20 and 21, types 01-03, 09, 10, 13,
// 14): `restcalc` against SQLite running the eleven grouped passes with upserts in one
// transaction, and `creufi` against a plain scan of the base, in the same binary. The counter
// "peakMiB" is the process's high-water mark of resident memory after the benchmark.
//
// Files go under KEMPA_BENCH_DIR (default a folder in /tmp) and are removed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>

#include "catalogue_tables.h"
#include "central_rows.h"
#include "install/installer.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"
#include "reports/output/sections.h"
#include "scripted_run.h"
#include "solo.h"
#include "sqlite_peer.h"

namespace {

namespace fs = std::filesystem;
using namespace kempa::table;
namespace out = kempa::output;

constexpr long kHolders = 2000;

fs::path dir() {
  static const fs::path d = kempa::bench::benchDirWithData("sections");
  return d;
}

// A station of the network mode over the benchmark's directory, `enters` prompts answered.
struct Station : kempa::bench::NetworkStation {
  explicit Station(int enters = 0) : NetworkStation(dir(), enters) {}
};

// Row `i`, its pure economic types moved to the chapter-level ones the section base holds.
kempa::bench::Row sectionRow(long i, std::mt19937_64& rng) {
  // Characters 14 and 15 of the key, counted from 0, hold the type: 06 becomes 13 and 07 becomes
  // 14. A row changed by the first test has '1' at 14, so the second cannot match it. Rows must be
  // made in order, since `rng` carries its state from one to the next.
  kempa::bench::Row r = kempa::bench::makeCentralRow(i, kHolders, rng);
  if (r.key[14] == '0' && r.key[15] == '6') r.key[14] = '1', r.key[15] = '3';
  if (r.key[14] == '0' && r.key[15] == '7') r.key[14] = '1', r.key[15] = '4';
  return r;
}

// Builds the tables once per process: the static's initializer runs at the first call and later
// calls return at once. The benchmarks call it before their timed loops, so the build is not
// measured.
void ensureBase() {
  static bool made = [] {
    const fs::path data = dir() / "data";
    const auto& cat = kempa::bench::catalogue();
    kempa::install::createTable(*cat.find("erori"), data / "erori.dbf").close();
    Table list = kempa::install::createTable(*cat.find("nomind"), data / "nomindf.dbf");
    // Gives 27 rows of type 01 whose code is the chapter followed by the suffix: "51" and "02"
    // make "5102".
    for (const char* chapter : {"01", "07", "11", "51", "54", "65", "66", "70", "80"})
      for (const char* src : {"00", "01", "02"}) {
        const std::string code = std::string(chapter) + src;
        kempa::install::appendRows(list, *cat.find("nomind"), {{"01", code, "", "", "", "", "", "1", code}});
      }
    for (const char* t : {"04", "05", "06", "07"})
      for (int k = 1; k <= 4; ++k)
        kempa::install::appendRows(list, *cat.find("nomind"), {{t, "0" + std::to_string(k), "", "", "", "", "", "1", ""}});
    list.close();
    Table t = kempa::install::createTable(*cat.find("untforin"), data / "ufifunct.dbf");
    // The seed must equal the one in BM_SqliteElevenPasses; with the same row order it gives both
    // engines the same base.
    std::mt19937_64 rng(7);
    for (long i = 0; i < kempa::bench::benchRows(); ++i) kempa::bench::appendRow(t, sectionRow(i, rng));
    t.close();
    Table src = Table::open(data / "ufifunct.dbf", {Access::Exclusive});
    CopySpec how;
    how.withTags = true;
    copyTo(src, data / "untforin.dbf", how);
    return true;
  }();
  (void)made;
}

// The mark belongs to the whole process and never falls, so a figure also covers the fixture build
// and the benchmarks run earlier.
void peak(benchmark::State& state) { state.counters["peakMiB"] = kempa::bench::peakKiB() / 1024.0; }

void BM_Restcalc(benchmark::State& state) {
  ensureBase();
  for (auto _ : state) {
    // The station is built inside the loop, so its set-up counts in the time.
    Station s(2);
    if (!out::restcalc(s.run)) state.SkipWithError("restcalc failed");
  }
  peak(state);
}

// The peer: the same base in SQLite and the eleven passes as grouped upserts in one transaction.
void BM_SqliteElevenPasses(benchmark::State& state) {
  ensureBase();
  sqlite3* db = nullptr;
  sqlite3_open((dir() / "peer.db").c_str(), &db);
  kempa::bench::exec(db, "PRAGMA journal_mode=WAL");
  // A file left in the directory may already hold the table.
  kempa::bench::exec(db, "DROP TABLE IF EXISTS untforin");
  kempa::bench::createSchema(db);
  // The passes name these six columns in ON CONFLICT, and SQLite refuses an upsert whose target
  // matches no unique index.
  kempa::bench::exec(db, "CREATE UNIQUE INDEX ukey ON untforin(tipunt,codsect,codord,codform,tipind,codind)");
  {
    std::string cols = "tipunt,codsect,codord,codform,tipind,codind", qs = "?,?,?,?,?,?";
    for (int i = 1; i <= 15; ++i) {
      cols += ",val" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      qs += ",?";
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("INSERT OR REPLACE INTO untforin(" + cols + ") VALUES(" + qs + ")").c_str(), -1, &st, nullptr);
    kempa::bench::exec(db, "BEGIN");
    std::mt19937_64 rng(7);
    for (long i = 0; i < kempa::bench::benchRows(); ++i) {
      kempa::bench::Row r = sectionRow(i, rng);
      kempa::bench::bindKey(st, r, 6, SQLITE_TRANSIENT);
      // Parameters 1 to 6 are the key, so val01 goes to 7 and val15 to 21, in whole cents.
      for (int k = 0; k < 15; ++k) sqlite3_bind_int64(st, 7 + k, r.cents[k]);
      sqlite3_step(st);
      // SQLite accepts new bindings on a stepped statement only after a reset.
      sqlite3_reset(st);
    }
    kempa::bench::exec(db, "COMMIT");
    sqlite3_finalize(st);
  }
  // `sums` starts with a comma because it follows the code column; `sets` must not. "excluded" is
  // the row that failed to insert, so a conflict replaces the old amount with the new sum and does
  // not add to it.
  std::string sums, sets;
  for (int i = 1; i <= 15; ++i) {
    const std::string v = "val" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    sums += ",sum(" + v + ")";
    sets += std::string(i == 1 ? "" : ",") + v + "=excluded." + v;
  }
  // `type` and `code` are SQL expressions, not values: the constants carry their own quotes, which
  // lets the last pass choose its type with a CASE.
  struct P {
    const char* where;
    const char* type;
    const char* code;
  };
  // The order matters, as a pass sums rows written by earlier ones. Code 6801200101 of type 14
  // goes to 68012001 (13), then 680120 (10); "20" is in the first list, so it goes on to 680101
  // (09) and ends in 6801 (01).
  const P passes[] = {
      {"codform='20' AND tipind='03'", "'02'", "substr(codind,1,6)"},
      {"codform='20' AND tipind='02'", "'01'", "substr(codind,1,4)"},
      {"codform='20' AND tipind='01'", "'50'", "'0001'||substr(codind,3,2)"},
      {"tipind='14'", "'13'", "substr(codind,1,8)"},
      {"tipind='13'", "'10'", "substr(codind,1,6)"},
      {"tipind='10' AND substr(codind,5,2) IN ('10','20','30','40','50','51','55','56','57','58','59','60','61','65')",
       "'09'", "substr(codind,1,4)||'01'"},
      {"tipind='10' AND substr(codind,5,2) IN ('71','72','75')", "'09'", "substr(codind,1,4)||'70'"},
      {"tipind='10' AND substr(codind,5,2) IN ('80','81')", "'09'", "substr(codind,1,4)||'79'"},
      {"tipind='10' AND substr(codind,5,2)='85'", "'09'", "substr(codind,1,4)||'84'"},
      {"tipind='10' AND substr(codind,5,2)='82'", "'09'", "substr(codind,1,4)||'83'"},
      {"tipind='09'", "CASE WHEN substr(codind,1,2)='50' THEN '50' ELSE '01' END", "substr(codind,1,4)"},
  };
  for (auto _ : state) {
    kempa::bench::exec(db, "BEGIN");
    for (int n = 0; n < 11; ++n) {
      // Pass 1 writes the type 01 rows of form 20. Clearing them first leaves at zero a row that
      // no type 02 row feeds, so pass 2 does not sum its old amounts.
      if (n == 1) kempa::bench::exec(db, "UPDATE untforin SET val01=0,val02=0,val03=0,val04=0,val05=0,val06=0,val07=0,"
                                         "val08=0,val09=0,val10=0,val11=0,val12=0,val13=0,val14=0,val15=0 "
                                         "WHERE codform='20' AND tipind='01'");
      const P& p = passes[n];
      // The INSERT names no columns, so the SELECT must give the six key columns and then val01 to
      // val15 in table order. `p.code` is repeated in GROUP BY because the grouping is by the
      // shortened code.
      const std::string sql = std::string("INSERT INTO untforin SELECT tipunt,codsect,codord,codform,") + p.type + "," +
                              p.code + sums + " FROM untforin WHERE " + p.where +
                              " GROUP BY tipunt,codsect,codord,codform," + p.code +
                              " ON CONFLICT(tipunt,codsect,codord,codform,tipind,codind) DO UPDATE SET " + sets;
      kempa::bench::exec(db, sql.c_str());
    }
    kempa::bench::exec(db, "COMMIT");
  }
  sqlite3_close(db);
  peak(state);
}

void BM_Creufi(benchmark::State& state) {
  ensureBase();
  for (auto _ : state) {
    Station s(1);
    if (out::creufi(s.run, "nomindf", "ufifunct") != out::Build::done) state.SkipWithError("creufi failed");
  }
  peak(state);
}

// The peer: every row of the source copy read in its titind order.
void BM_PlainScan(benchmark::State& state) {
  ensureBase();
  // DoNotOptimize keeps the compiler from dropping a scan whose result is not used.
  for (auto _ : state) benchmark::DoNotOptimize(kempa::bench::scanByTitind(dir() / "data" / "ufifunct.dbf"));
  peak(state);
}

// One iteration each, since the passes write their results back into the base they read.
BENCHMARK(BM_Restcalc)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteElevenPasses)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Creufi)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The macro defines main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
