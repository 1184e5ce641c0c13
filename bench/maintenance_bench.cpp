// Batch repair against its peers: zeroing a 100,000-row batch of 300 holders with its pending
// rows, and pruning its all-zero rows (one in three), against SQLite's UPDATE and DELETE over the
// same rows and four indexes in one transaction; pruning one holder against a plain file copy
// of the batch. Each operation runs in a process of its own (solo.h) on a fresh copy of the
// batch, so its time and peak memory are its alone. Goals: faster than SQLite, within 2x of the
// copy, peak under 64 MiB.
//
// Files go under KEMPA_BENCH_DIR (default a folder in /tmp) and are removed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "install/catalogue.h"
#include "install/installer.h"
#include "maintenance/batch_repair.h"
#include "maintenance/dialogs.h"
#include "platform/table/table.h"
#include "solo.h"
#include "sqlite_peer.h"

namespace {

namespace fs = std::filesystem;
using kempa::Decimal;
using namespace kempa::table;
using namespace kempa::bench;
namespace km = kempa::maintenance;

constexpr long kRows = 100000;
constexpr int kHolders = 300;
// 100000 / 300 + 1 = 334 rows for each holder except the last, which gets the remaining 134.
// Rounding up keeps the last row, 99999, at holder 299.
constexpr long kPer = kRows / kHolders + 1;

fs::path dir() {
  static fs::path d = sharedBenchDir("maintenance");
  return d;
}

std::string holder(int h) { return std::to_string(4000000 + h); }
std::string sector(int h) { return std::to_string(1 + h % 7); }
std::string unitOf(int h) { return km::unitKey("3", sector(h), holder(h)); }
// Row i: its holder, a code, and its reported amounts zero for one row in three.
int holderOf(long i) { return static_cast<int>(i / kPer); }
// True for rows 0, 3, 6 and so on to 99999, which kZeroRows counts.
bool zeroRow(long i) { return i % 3 == 0; }
// Ten characters: a number from 51 to 70, a fixed "02" and the row's place within its holder. Row
// 335 gives 51 + 15 = 66 and place 1, so "6602000001". The place alone keeps the codes of one
// holder distinct.
std::string codeOf(long i) {
  char b[16];
  std::snprintf(b, sizeof b, "%02ld02%06ld", 51 + i % 20, i % kPer);
  return b;
}

// The catalogue is held in a local so that the entry found in it lives until the table is made.
// `name` must be in it, as the result is dereferenced untested.
Table fromCatalogue(const std::string& name, const fs::path& file) {
  kempa::install::Catalogue c = kempa::install::systemCatalogue();
  return kempa::install::createTable(*c.find(name), file);
}

void makePristine() {
  Table t = fromCatalogue("lot0000", dir() / "pristine.dbf");
  for (long i = 0; i < kRows; ++i) {
    const int h = holderOf(i);
    t.appendBlank();
    t.setStr("tipunt", "3");
    t.setStr("codsect", sector(h));
    t.setStr("codord", holder(h));
    t.setStr("codform", "21");
    t.setStr("tipind", "01");
    t.setStr("codind", codeOf(i));
    t.setNum("nrval", Decimal(4));
    t.setNum("octv", Decimal(1));
    t.setStr("octbl", "n");
    // Only the first nrval = 4 amounts count as reported. The other eleven are never zero, even in
    // a zero row: row 0 holds 0 in val01 to val04 and 1005 to 1015 after them. Pruning must
    // therefore heed nrval, since a test of all fifteen amounts would drop no row.
    for (int v = 1; v <= 15; ++v) {
      const bool reported = v <= 4;
      t.setNum(v < 10 ? "val0" + std::to_string(v) : "val" + std::to_string(v),
               Decimal(reported && zeroRow(i) ? 0 : 1000 + i % 977 + v));
    }
  }
  t.close();
  Table p = fromCatalogue("varx", dir() / "pristinev.dbf");
  // One pending row for each holder, with all its marks set. These are the 300 that zeroing adds
  // to its count.
  for (int h = 0; h < kHolders; ++h) {
    p.appendBlank();
    p.setStr("codunit", unitOf(h));
    p.setStr("fd", "21");
    p.setStr("nrz", "1");
    p.setStr("bitlog", std::string(254, '1'));
  }
  p.close();

  // A database left from an earlier run would be reopened, and CREATE TABLE would fail on it.
  fs::remove(dir() / "pristine.sqlite");
  sqlite3* db;
  sqlite3_open((dir() / "pristine.sqlite").c_str(), &db);
  std::string cols = "tipunt TEXT, codsect TEXT, codord TEXT, codform TEXT, tipind TEXT, codind TEXT, codsort TEXT, "
                     "nrval INTEGER, octv INTEGER, octbl TEXT";
  for (int i = 1; i <= 15; ++i) cols += ", val" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " INTEGER";
  exec(db, ("CREATE TABLE lot(" + cols + ")").c_str());
  // Deleting a row must update all four indexes, while the UPDATE of zeroSqlite() touches none of
  // their columns. k1 and k2 index expressions, cutting the code into pieces with substr, which
  // counts from 1: of "6602000001", k1 takes "02", then "66", then "000001".
  exec(db, "CREATE INDEX titind ON lot(tipunt,codsect,codord,codform,tipind,codind)");
  exec(db, "CREATE INDEX indtit ON lot(codform,tipind,codind,tipunt,codsect,codord)");
  exec(db, "CREATE INDEX k1 ON lot(tipunt,codsect,codord,codform,substr(codind,3,2),substr(codind,1,2),tipind,"
           "substr(codind,5,10))");
  exec(db, "CREATE INDEX k2 ON lot(tipunt,codsect,codord,codform,substr(codsort,3,2),substr(codsort,1,2),"
           "substr(codsort,5,10))");
  exec(db, "CREATE TABLE var(codunit TEXT, fd TEXT, nrz TEXT, bitlog TEXT)");
  exec(db, "CREATE INDEX unitfz ON var(codunit, fd, nrz)");
  exec(db, "BEGIN");
  sqlite3_stmt* st;
  // Parameters 1 to 3 are sector, holder and code; 4 to 18 are val01 to val15. The literals must
  // match the column order of `cols`.
  sqlite3_prepare_v2(db, "INSERT INTO lot VALUES('3',?,?,'21','01',?,'',4,1,'n',?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                     &st, nullptr);
  for (long i = 0; i < kRows; ++i) {
    const int h = holderOf(i);
    const std::string s = sector(h), o = holder(h), c = codeOf(i);
    sqlite3_bind_text(st, 1, s.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, o.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, c.c_str(), -1, SQLITE_TRANSIENT);
    // The && binds before the ?:, so an amount is 0 only for a reported column of a zero row.
    // Others are the engine's amounts in hundredths: row 1 stores 1002 * 100 = 100200 in val01.
    for (int v = 1; v <= 15; ++v) sqlite3_bind_int64(st, 3 + v, v <= 4 && zeroRow(i) ? 0 : (1000 + i % 977 + v) * 100);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "INSERT INTO var VALUES(?,'21','1',?)", -1, &st, nullptr);
  const std::string bits(254, '1');
  for (int h = 0; h < kHolders; ++h) {
    const std::string u = unitOf(h);
    sqlite3_bind_text(st, 1, u.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, bits.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db, "COMMIT");
  sqlite3_close(db);
}

// A fresh copy of the batch, its pending table and the database, outside the timed child.
void restore() {
  const auto over = fs::copy_options::overwrite_existing;
  for (const char* ext : {".dbf", ".cdx"}) {
    fs::copy_file(dir() / (std::string("pristine") + ext), dir() / (std::string("lot0102") + ext), over);
    fs::copy_file(dir() / (std::string("pristinev") + ext), dir() / (std::string("var0102") + ext), over);
  }
  fs::copy_file(dir() / "pristine.sqlite", dir() / "work.sqlite", over);
  // holderCopy() copies without the overwrite option and would throw if its targets were still
  // there.
  fs::remove(dir() / "copy.dbf");
  fs::remove(dir() / "copy.cdx");
}

Table alone(const char* name) { return Table::open(dir() / name, {Access::Exclusive}); }

// Opens the working copy with a page cache of 32 MiB, a negative size being in KiB. The caller
// closes it.
sqlite3* database() {
  sqlite3* db;
  sqlite3_open((dir() / "work.sqlite").c_str(), &db);
  exec(db, "PRAGMA cache_size=-32768");
  return db;
}

// The batch tells which units' pending rows to drop, so both tables are open together. The result
// adds 300 pending rows and 100,000 batch rows, and zeroSqlite() must reach the same sum.
long long zeroKempa() {
  Table pending = alone("var0102");
  Table batch = alone("lot0102");
  long long n = km::dropBatchUnits(pending, batch);
  n += km::zeroBatch(batch);
  pending.close();
  batch.close();
  return n;
}

long long zeroSqlite() {
  sqlite3* db = database();
  exec(db, "BEGIN");
  // A unit is the three fields run together: holder 0 gives "3", "1" and "4000000", so
  // "314000000". rtrim takes off any trailing blanks of the stored key, which would otherwise
  // spoil the match.
  exec(db, "DELETE FROM var WHERE rtrim(codunit) IN (SELECT DISTINCT tipunt||codsect||codord FROM lot)");
  // sqlite3_changes tells of the latest statement only, so it is read after each one and added up.
  long long n = sqlite3_changes(db);
  std::string set = "octv=0";
  for (int i = 1; i <= 15; ++i) set += ", val" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "=0";
  // Without a WHERE clause each row counts as changed, even where its amounts were zero already,
  // so this gives 100,000.
  exec(db, ("UPDATE lot SET " + set).c_str());
  n += sqlite3_changes(db);
  exec(db, "COMMIT");
  sqlite3_close(db);
  return n;
}

long long pruneKempa() {
  Table batch = alone("lot0102");
  long long n = km::pruneZeroRows(batch);
  batch.close();
  return n;
}

long long pruneSqlite() {
  sqlite3* db = database();
  std::string where;
  // Builds one clause for each amount: it holds if the amount is zero or lies beyond nrval. With
  // nrval = 4 the clauses for 5 to 15 hold by themselves and val01 to val04 decide. Row 0 passes
  // them all and goes; row 1 fails at val01 and stays.
  for (int i = 1; i <= 15; ++i)
    where += std::string(i > 1 ? " AND " : "") + "(nrval<" + std::to_string(i) + " OR val" + (i < 10 ? "0" : "") +
             std::to_string(i) + "=0)";
  exec(db, "BEGIN");
  exec(db, ("DELETE FROM lot WHERE " + where).c_str());
  long long n = sqlite3_changes(db);
  exec(db, "COMMIT");
  sqlite3_close(db);
  return n;
}

long long holderKempa() {
  Table pending = alone("var0102");
  Table batch = alone("lot0102");
  // Holder 150 has its full share, rows 50100 to 50433. The 334 batch rows and one pending row
  // make the kPer + 1 = 335 that the benchmark expects.
  const std::string unit = unitOf(kHolders / 2);
  long long n = km::pruneUnit(batch, unit);
  n += km::prunePendingUnit(pending, unit);
  batch.close();
  pending.close();
  return n;
}

long long holderCopy() {
  fs::copy_file(dir() / "lot0102.dbf", dir() / "copy.dbf");
  fs::copy_file(dir() / "lot0102.cdx", dir() / "copy.cdx");
  return 0;
}

// The names are repeated as plain strings by the benchmarks and printRatios(), so a change must be
// made in all of them.
const Op kOps[] = {{"zero/kempa", zeroKempa},     {"zero/sqlite", zeroSqlite},   {"prune/kempa", pruneKempa},
                   {"prune/sqlite", pruneSqlite}, {"holder/kempa", holderKempa}, {"holder/copy", holderCopy}};

Figures figures;

// One operation per iteration in a child on a fresh copy; `expect` the check it must return
// (-1: any).
void solo(benchmark::State& state, const char* name, long long expect) {
  // The first benchmark to run builds the pristine files, whichever it is, so a filtered run works
  // as well; the later ones only have them copied.
  static bool made = false;
  if (!made) {
    makePristine();
    made = true;
  }
  soloIterations(state, figures, name, expect, dir() / "solo.txt", restore);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsRate);
}

// Rounded up because row 0 is itself a zero row: (100000 + 2) / 3 = 33334, for rows 0 to 99999 in
// steps of three.
constexpr long long kZeroRows = (kRows + 2) / 3;

void BM_Zero_Kempa(benchmark::State& s) { solo(s, "zero/kempa", kRows + kHolders); }
void BM_Zero_Sqlite(benchmark::State& s) { solo(s, "zero/sqlite", kRows + kHolders); }
void BM_PruneZeroRows_Kempa(benchmark::State& s) { solo(s, "prune/kempa", kZeroRows); }
void BM_PruneZeroRows_Sqlite(benchmark::State& s) { solo(s, "prune/sqlite", kZeroRows); }
void BM_PruneHolder_Kempa(benchmark::State& s) { solo(s, "holder/kempa", kPer + 1); }
void BM_PruneHolder_FileCopy(benchmark::State& s) { solo(s, "holder/copy", 0); }

void BM_Cleanup(benchmark::State& state) {
  // The state has to be iterated even with nothing to time. KEMPA_BENCH_KEEP keeps the files if it
  // is set at all, even to an empty value.
  for (auto _ : state) {
  }
  if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
}

// Three runs each, a fixed number, so the library doesn't add more to settle a time. Cleanup is
// registered last because it removes the files the others work on.
BENCHMARK(BM_Zero_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zero_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PruneZeroRows_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PruneZeroRows_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PruneHolder_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PruneHolder_FileCopy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

void printRatios() {
  std::printf("\nRatios of this run (%ld rows, %d holders; best time of each operation):\n", kRows, kHolders);
  figures.ratio("zeroing: engine / SQLite", "zero/kempa", "zero/sqlite");
  figures.ratio("pruning zero rows: engine / SQLite", "prune/kempa", "prune/sqlite");
  figures.ratio("pruning one holder: engine / file copy of the batch", "holder/kempa", "holder/copy");
  figures.printPeaks();
}

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv, kOps, dir(), printRatios); }
