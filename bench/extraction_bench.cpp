// The extraction of holders from the central base into a batch against SQLite: `extindt1` of
// 100 marked holders (about 100,000 rows) out of a 1,000,000-row base into a new batch, as the
// operator runs it, against SQLite's INSERT ... SELECT of the same units' rows, with the
// `variante` look-up, into a table with the batch's indexes. Goal: faster than SQLite; peak
// memory below 64 MiB.
//
// Each operation runs in a process of its own (bench/solo.h). Rows: KEMPA_BENCH_ROWS (default
// 1,000,000); files under KEMPA_BENCH_DIR.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "central_rows.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "maintenance/extraction.h"
#include "platform/table/table.h"
#include "scripted_run.h"
#include "solo.h"
#include "sqlite_peer.h"

namespace {

namespace fs = std::filesystem;
using namespace kempa::table;
using namespace kempa::bench;

// With sectors dealt out by u % 7, sector 1 holds the units 0, 7 ... 994, which is 143 holders.
// kMarked has to stay within that number, because the peer takes its units from sector 1 alone.
constexpr long kHolders = 1000;
constexpr int kMarked = 100;

fs::path dir() {
  static fs::path d = sharedBenchDir("extraction");
  return d;
}
fs::path sqliteFile() { return dir() / "untforin.sqlite"; }

// The register lists sector 1 first, in unit order: its first hundred holders are the units
// 0, 7, 14 ... 693.
std::string clas(long unit) { return std::to_string(1000 + unit); }

// Fills the register and `variante` first, then writes the same generated rows to `untforin` and
// to its SQLite copy. The other operations read what this leaves on disk.
void build() {
  kempa::install::Catalogue c;
  kempa::install::addShellTables(c);
  kempa::install::addReferenceTables(c);
  kempa::install::addBatchTables(c);
  std::ostringstream log;
  kempa::install::installTables(c, dir(), dir(), false, log);
  {
    Table opc = Table::open(dir() / "nomopc", {Access::Exclusive});
    Table var = Table::open(dir() / "variante", {Access::Exclusive});
    for (long u = 0; u < kHolders; ++u) {
      opc.appendBlank();
      opc.setStr("tipunt", "3");
      // Unit 7 gets sector 1 + 7 % 7 = 1, number 1000007 and class 1007; unit 8 falls in sector 2.
      opc.setStr("codsect", std::to_string(1 + u % 7));
      opc.setStr("codord", std::to_string(1000000 + u));
      opc.setStr("codclas", clas(u));
      opc.setStr("nrrd", "1");
      opc.setStr("texts", "TITULAR " + std::to_string(u));
    }
    for (const char* form : {"20", "21"})
      for (int col = 1; col <= 15; ++col) {
        var.appendBlank();
        var.setStr("codvar", "02");
        var.setStr("codform", form);
        var.setStr("collot", (col < 10 ? "0" : "") + std::to_string(col));
        var.setStr("colufi", (col < 10 ? "0" : "") + std::to_string(col));
        var.setNum("nrval", kempa::Decimal(15));
      }
  }
  Table t = Table::create(dir() / "untforin", fields(), tags());
  // A database left by an earlier build would make the CREATE TABLE below fail, so it is deleted
  // before opening.
  fs::remove(sqliteFile());
  sqlite3* db = nullptr;
  sqlite3_open(sqliteFile().c_str(), &db);
  exec(db, "PRAGMA journal_mode=WAL");
  createSchema(db);
  exec(db, "CREATE TABLE variante(codvar TEXT, codform TEXT, collot TEXT, nrval INTEGER)");
  exec(db, "CREATE INDEX kvar ON variante(codvar, codform, collot)");
  // One row per form is enough here: the peer's look-up takes only the lowest `collot`, and in the
  // table above the fifteen columns of a form all carry 15.
  exec(db, "INSERT INTO variante VALUES('02','20','01',15),('02','21','01',15)");
  // One transaction spans the load; otherwise SQLite would commit after each inserted row.
  exec(db, "BEGIN");
  {
    SqliteInsert ins(db);
    std::mt19937_64 rng(11);
    for (long i = 0; i < benchRows(); ++i) {
      // One Row goes to both stores, so the two sides hold the same data. The generator is seeded
      // once with a constant and carried from row to row.
      Row r = makeCentralRow(i, kHolders, rng);
      appendRow(t, r);
      ins(r);
    }
  }
  exec(db, "COMMIT");
  sqlite3_close(db);
}

// Handed to soloIterations so that extindt1 meets no batch from an earlier run. Removing a file
// that doesn't exist is not an error.
void removeBatch() {
  for (const char* f : {"lot0702.dbf", "lot0702.cdx"}) fs::remove(dir() / f);
}

// extindt1 as the operator runs it: batch 07 of variant 02, a hundred holders marked, GENERARE.
long long extract() {
  // The keys are queued before extindt1 starts and are consumed in this order, so a change in its
  // screens means changing this script too.
  ScriptedRun s(dir(), 0);
  s.term.type("07").press(kempa::screen::key::Enter).press(kempa::screen::key::Enter);
  // The marks fall on the first hundred lines of the register, the units that the peer computes as
  // 7 * k.
  for (int i = 0; i < kMarked; ++i) s.term.press(kempa::screen::key::Ins).press(kempa::screen::key::Down);
  s.term.press(kempa::screen::key::Enter).press(kempa::screen::key::Enter).press(kempa::screen::key::Enter);
  s.term.press(kempa::screen::key::Right).press(kempa::screen::key::Enter).type("n").press(kempa::screen::key::Enter);
  kempa::maintenance::extindt1(s.run);
  if (s.run.varer != 0) return -1;
  return Table::open(dir() / "lot0702", {Access::Shared, true}).recordCount();
}

// The peer: the same units' rows with their number of values into a new indexed table.
long long peer() {
  sqlite3* db = nullptr;
  sqlite3_open(sqliteFile().c_str(), &db);
  // Lets the peer run repeatedly on one database file.
  exec(db, "DROP TABLE IF EXISTS lot0702");
  std::string cols = "tipunt TEXT, codsect TEXT, codord TEXT, codform TEXT, tipind TEXT, codind TEXT, codsort TEXT, "
                     "nrval INTEGER, octv INTEGER, octbl TEXT";
  for (int i = 1; i <= 15; ++i) cols += ", val" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " INTEGER";
  exec(db, "BEGIN");
  exec(db, ("CREATE TABLE lot0702(" + cols + ")").c_str());
  // Both indexes exist before the INSERT, so their upkeep is part of the peer's work. Its ORDER BY
  // follows this index's columns.
  exec(db, "CREATE INDEX lot_titind ON lot0702(tipunt,codsect,codord,codform,tipind,codind)");
  exec(db, "CREATE INDEX lot_indtit ON lot0702(codform,tipind,codind,tipunt,codsect,codord)");
  // A temporary table belongs to the connection and goes when it closes, so the next run can
  // create it again.
  exec(db, "CREATE TEMP TABLE units(tipunt TEXT, codsect TEXT, codord TEXT)");
  for (int k = 0; k < kMarked; ++k) {
    long u = 7L * k;
    char ord[16];
    // Left-justifies to ten characters: k = 1 gives "1000007" and three blanks. SQLite's default
    // text comparison counts trailing blanks, so the padding decides whether the join matches.
    std::snprintf(ord, sizeof ord, "%-10ld", 1000000 + u);
    exec(db, ("INSERT INTO units VALUES('3','1','" + std::string(ord) + "')").c_str());
  }
  std::string vals;
  for (int i = 1; i <= 15; ++i) vals += ", b.val" + std::string(i < 10 ? "0" : "") + std::to_string(i);
  // Values go in by position: ten leading columns, then val01 to val15, in the order of the CREATE
  // TABLE. The EXISTS drops forms that have no variant 02 row, for which the look-up would give
  // NULL.
  exec(db, ("INSERT INTO lot0702 SELECT b.tipunt, b.codsect, b.codord, b.codform, b.tipind, b.codind, '', "
            "(SELECT v.nrval FROM variante v WHERE v.codvar='02' AND v.codform=b.codform ORDER BY v.collot LIMIT 1), "
            "0, ''" + vals +
            " FROM units u JOIN untforin b ON b.tipunt=u.tipunt AND b.codsect=u.codsect AND b.codord=u.codord "
            "WHERE EXISTS (SELECT 1 FROM variante v WHERE v.codvar='02' AND v.codform=b.codform) "
            "ORDER BY b.tipunt, b.codsect, b.codord, b.codform, b.tipind, b.codind")
               .c_str());
  exec(db, "COMMIT");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM lot0702", -1, &st, nullptr);
  sqlite3_step(st);
  long long n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// These names are repeated as text in the BM_ functions and in the ratio call, so a renamed
// operation must be changed in all three places.
const Op kOps[] = {
    {"extindt1/kempa", extract},
    {"extindt1/sqlite", peer},
};

Figures figures;

void BM_Build(benchmark::State& state) {
  for (auto _ : state) build();
}
void BM_Extindt1(benchmark::State& s) {
  soloIterations(s, figures, "extindt1/kempa", -1, dir() / "solo.txt", removeBatch);
}
void BM_Sqlite(benchmark::State& s) { soloIterations(s, figures, "extindt1/sqlite", -1, dir() / "solo.txt"); }

// Registered first because the two operations below need its files; a filter that leaves it out
// relies on files already built.
BENCHMARK(BM_Build)->Iterations(1)->Unit(benchmark::kMillisecond);
// Manual time reports the duration handed to the benchmark state instead of this process's own
// clock.
BENCHMARK(BM_Extindt1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv, kOps, dir(), [] {
    std::printf("\nRatios of this run (%ld rows, %d holders marked; best time of each operation):\n", benchRows(),
                kMarked);
    figures.ratio("extindt1 / SQLite INSERT ... SELECT (goal below 1x)", "extindt1/kempa", "extindt1/sqlite");
    figures.printPeaks();
    // Setting the variable to anything, even an empty value, keeps the directory, since only its
    // presence is tested.
    if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
  });
}
