// The comparison with the standard batch and the duplicate check of the central base. Peers
// measured in the same run:
//  - complst/kempa: `complst` through a scripted run: a 100,000-row batch of 2,000 holders
//    against a 5,000-row LOTST (one row in ten surplus), the register, LOTST and the batch held,
//    the walk in `indtit` order with a seek per row, `ll20` with the classes, the batch purged
//    beside itself with its four tags, the sorted list and its print;
//  - complst/sqlite: SQLite in one transaction over the same rows with the batch's indexes: the
//    surplus rows with their classes into `ll20`, then the anti-join DELETE;
//  - dublura_ufi/kempa: `dublura_ufi` over a 1,000,000-row central base holding 1,000 doubled
//    keys: the tag k10, the walk that marks, the pairs into `dubluri` and the grid;
//  - dublura_ufi/sqlite: SQLite building the same index, then GROUP BY ... HAVING COUNT(*) > 1
//    and the rows of those keys, in key order, into `dubluri`.
// Every operation runs in a process of its own. Goal: faster than SQLite, peak memory < 64 MiB.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "central_rows.h"
#include "install/installer.h"
#include "platform/table/table.h"
#include "scripted_run.h"
#include "solo.h"
#include "sqlite_peer.h"
#include "transfers/batch_checks.h"

namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
namespace kb = kempa::bench;
namespace ki = kempa::install;
namespace kt = kempa::transfers;

// 100,000 / 50 gives 2,000 holders. The batch and both nomopc tables derive their holders from
// these values, so the two peers stay alike when one changes.
constexpr long kBatchRows = 100000, kStandardRows = 5000, kPerHolder = 50, kBaseDoubles = 1000;

fs::path dir() {
  static fs::path d = kb::sharedBenchDir("standard");
  return d;
}

long baseRows() { return kb::benchRows(); }

// Batch row `i`: holder i / 50, form 20 or 21, type 01, one of the 5,000 standard codes, or
// (one row in ten) a code LOTST lacks.
std::vector<std::string> batchKey(long i) {
  const long h = i / kPerHolder;
  char code[16];
  // 7919 shares no factor with 5,000, so 5,000 consecutive rows visit each standard code once, in
  // scattered order, and the 50 rows of a holder have distinct values of c. Row 1 gives c = 2919:
  // odd, so form 21 and code 51002919.
  const long c = (i * 7919) % kStandardRows;
  // Surplus numbers start at 900000, above the highest standard number 4999, so they cannot match.
  // Row 9 gives 51900009. A row number ending in 9 is odd, which makes c odd, so the surplus rows
  // all have form 21.
  std::snprintf(code, sizeof code, "%02d%06ld", c % 2 ? 51 : 11, i % 10 == 9 ? 900000 + i % 100000 : c);
  return {"3", std::to_string(1 + h % 7), std::to_string(1000000 + h), c % 2 ? "21" : "20", "01", code};
}

// Uses the prefix and form rule of batchKey, so that number 2919 gives 51002919 with form 21 on
// both sides. The holder columns are constant, as the SQLite surplus test compares only form, type
// and code.
std::vector<std::string> standardKey(long c) {
  char code[16];
  std::snprintf(code, sizeof code, "%02d%06ld", c % 2 ? 51 : 11, c);
  return {"3", "2", "", c % 2 ? "21" : "20", "01", code};
}

// `def` must be a name the catalogue holds, since the result of find is dereferenced directly. The
// rows are gathered in memory first; this runs in the parent, so it does not count in a child's
// peak.
void makeTable(const char* def, const fs::path& file, long n, std::vector<std::string> (*key)(long)) {
  const ki::TableDef& d = *kb::catalogue().find(def);
  tb::Table t = ki::createTable(d, file);
  std::vector<ki::Row> rows;
  for (long i = 0; i < n; ++i) {
    ki::Row r = key(i);
    r.insert(r.end(), {"", "7", "1", "n"});
    for (int c = 1; c <= 15; ++c) r.push_back(c == 1 ? std::to_string(i % 1000 + 1) + ".00" : "0.00");
    rows.push_back(std::move(r));
  }
  ki::appendRows(t, d, rows);
}

void makeComparisonFixtures() {
  const fs::path p = dir() / "pristine";
  if (fs::exists(p / "lot0102.cdx")) return;
  fs::create_directories(p);
  makeTable("lot0000", p / "lot0102.dbf", kBatchRows, batchKey);
  makeTable("lot0000", p / "lotst.dbf", kStandardRows, standardKey);
  {
    const ki::TableDef& d = *kb::catalogue().find("nomopc");
    tb::Table t = ki::createTable(d, p / "nomopc.dbf");
    std::vector<ki::Row> rows;
    // The holder columns follow the formulas of batchKey so that the tables join: holder 2 is 3
    // and 1000002 in both, here with class 03.
    for (long h = 0; h < kBatchRows / kPerHolder; h += 2)  // every other holder registered
      rows.push_back({"3", std::to_string(1 + h % 7), std::to_string(1000000 + h), "0" + std::to_string(1 + h % 9),
                      "HOLDER", "1", "HOLDER"});
    ki::appendRows(t, d, rows);
  }
  tb::Table ll20 = ki::createTable(*kb::catalogue().find("ll20"), p / "ll20.dbf");
  for (const ki::LayoutDef& l : kb::catalogue().layouts())
    if (l.name == "lisparaz") {
      FILE* f = std::fopen((p / "lisparaz.lay").c_str(), "w");
      std::fputs(l.text.c_str(), f);
      std::fclose(f);
    }
}

// Puts the tables back before each iteration, because a run purges the batch. SQLite files are
// left out: comparison copies complst.sqlite by name, and base.sqlite belongs to the other
// benchmark.
void restoreComparison() {
  for (const auto& e : fs::directory_iterator(dir() / "pristine"))
    if (e.path().extension() != ".sqlite")
      fs::copy_file(e.path(), dir() / e.path().filename(), fs::copy_options::overwrite_existing);
}

// The keys are queued before complst starts, and 0102 matches the fixture lot0102. The record
// count of ll20 is the check the parent compares with 10,000.
long long surplusKempa() {
  kb::ScriptedRun sr(dir(), 0);
  sr.term.line("0102").press(kempa::screen::key::Enter, 4);
  kt::complst(sr.run);
  tb::Table t = tb::Table::open(dir() / "ll20.dbf", {tb::Access::Shared, true});
  return t.recordCount();
}

const char* const kBatchCols =
    "tipunt TEXT, codsect TEXT, codord TEXT, codform TEXT, tipind TEXT, codind TEXT, codsort TEXT, nrval INTEGER, "
    "octv INTEGER, octbl TEXT, val01 INTEGER";

void makeComparisonSqlite() {
  const fs::path file = dir() / "pristine" / "complst.sqlite";
  if (fs::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  kb::exec(db, "PRAGMA journal_mode=OFF");
  kb::createBatchTable(db, "work", kBatchCols, true);
  kb::createBatchTable(db, "lotst", kBatchCols, false);
  kb::exec(db, "CREATE TABLE nomopc(codsect TEXT, codord TEXT, codclas TEXT)");
  kb::exec(db, "CREATE INDEX nomopc_cheie1 ON nomopc(codsect, codord)");
  kb::exec(db, "CREATE TABLE ll20(tipunt TEXT, codsect TEXT, codord TEXT, codclas TEXT, codform TEXT, tipind TEXT, "
               "codind TEXT)");
  kb::exec(db, "BEGIN");
  for (const auto& [t, n, key] : {std::tuple{"work", kBatchRows, &batchKey}, std::tuple{"lotst", kStandardRows, &standardKey}}) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("INSERT INTO ") + t + " VALUES(?,?,?,?,?,?,'',7,1,'n',?)";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    for (long i = 0; i < n; ++i) {
      const std::vector<std::string> k = key(i);
      // The strings end with this iteration while bindings outlast sqlite3_reset, so SQLite takes
      // its own copy.
      for (int c = 0; c < 6; ++c) sqlite3_bind_text(st, c + 1, k[static_cast<size_t>(c)].c_str(), -1, SQLITE_TRANSIENT);
      // Whole cents in val01: row 0 has 100, the 1.00 that makeTable writes.
      sqlite3_bind_int64(st, 7, (i % 1000 + 1) * 100);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
  }
  for (long h = 0; h < kBatchRows / kPerHolder; h += 2)
    kb::exec(db, ("INSERT INTO nomopc VALUES('" + std::to_string(1 + h % 7) + "','" + std::to_string(1000000 + h) +
                  "','0" + std::to_string(1 + h % 9) + "')")
                     .c_str());
  kb::exec(db, "COMMIT");
  sqlite3_close(db);
}

long long surplusSqlite() {
  sqlite3* db = nullptr;
  sqlite3_open((dir() / "complst.sqlite").c_str(), &db);
  kb::exec(db, "PRAGMA cache_size=-65536");
  // Set before BEGIN, because SQLite refuses to change it inside a transaction and exec aborts on
  // an error.
  kb::exec(db, "PRAGMA synchronous=OFF");
  kb::exec(db, "BEGIN");
  // Shared by the INSERT and the DELETE, which both call the work table w, so the rows copied are
  // the rows removed. Each batch row has form 20 or 21 and type 01 and passes the IN lists; NOT
  // EXISTS alone decides.
  const char* surplus =
      "w.codform IN ('20','21') AND w.tipind IN ('01','02','03','09','10','13','14','30','50') AND NOT EXISTS "
      "(SELECT 1 FROM lotst s WHERE s.codform=w.codform AND s.tipind=w.tipind AND s.codind=w.codind)";
  kb::exec(db, "DELETE FROM ll20");
  // Must come before the DELETE that removes its source rows. The LEFT JOIN keeps holders without
  // a nomopc row and gives them the class **; nomopc has at most one row per holder, so the join
  // repeats no batch row.
  kb::exec(db, (std::string("INSERT INTO ll20 SELECT w.tipunt,w.codsect,w.codord,COALESCE(n.codclas,'**'),"
                            "w.codform,w.tipind,w.codind FROM work w LEFT JOIN nomopc n ON n.codsect=w.codsect AND "
                            "n.codord=w.codord WHERE ") +
                   surplus + " ORDER BY w.codform,w.tipind,w.codind,w.tipunt,w.codsect,w.codord")
                      .c_str());
  kb::exec(db, (std::string("DELETE FROM work AS w WHERE ") + surplus).c_str());
  // Read after the DELETE, as the count is that of the latest statement that changed rows: 10,000
  // here.
  const long long n = sqlite3_changes(db);
  kb::exec(db, "COMMIT");
  sqlite3_close(db);
  return n;
}

// The central base: row `i` of central_rows.h's batch rows (keys that do not repeat), every
// thousandth with the key of the row before it.
kb::Row baseRow(long i) {
  kb::Row r = kb::makeRow(i);
  // Row 999 takes the key of row 998 but keeps its own amounts. The source row is not overwritten
  // itself, so a doubled key has two rows, not more.
  if (i % 1000 == 999) std::memcpy(r.key, kb::makeRow(i - 1).key, 30);
  return r;
}

void makeBaseFixtures() {
  const fs::path p = dir() / "pristine";
  if (fs::exists(p / "untforin.cdx")) return;
  fs::create_directories(p);
  {
    tb::Table t = tb::Table::create(p / "untforin.dbf", kb::fields(), kb::tags());
    for (long i = 0; i < baseRows(); ++i) kb::appendRow(t, baseRow(i));
  }
  tb::Table e = ki::createTable(*kb::catalogue().find("erori"), p / "erori.dbf");
  ki::appendRows(e, *kb::catalogue().find("erori"), kb::catalogue().find("erori")->rows);
  sqlite3* db = nullptr;
  sqlite3_open((p / "base.sqlite").c_str(), &db);
  kb::exec(db, "PRAGMA journal_mode=OFF");
  kb::createSchema(db);
  kb::exec(db, "BEGIN");
  {
    // The inner scope finalizes the insert's statement before sqlite3_close, which would otherwise
    // refuse to close the database.
    kb::SqliteInsert insert(db);
    for (long i = 0; i < baseRows(); ++i) insert(baseRow(i));
  }
  kb::exec(db, "COMMIT");
  sqlite3_close(db);
}

// Undoes what an operation added. Without it the second SQLite iteration would find k10 and
// dubluri already there, and exec would abort on the CREATE statements.
void restoreBase() {
  for (const char* f : {"untforin.dbf", "untforin.cdx", "erori.dbf", "erori.cdx", "base.sqlite"})
    if (fs::exists(dir() / "pristine" / f))
      fs::copy_file(dir() / "pristine" / f, dir() / f, fs::copy_options::overwrite_existing);
}

long long doublesKempa() {
  kb::ScriptedRun sr(dir(), 2);
  sr.term.press(kempa::screen::key::Esc);
  kt::dublura_ufi(sr.run);
  tb::Table t = tb::Table::open(dir() / "dubluri.dbf", {tb::Access::Shared, true});
  return t.recordCount();
}

long long doublesSqlite() {
  sqlite3* db = nullptr;
  sqlite3_open((dir() / "base.sqlite").c_str(), &db);
  kb::exec(db, "PRAGMA cache_size=-65536");
  kb::exec(db, "PRAGMA synchronous=OFF");
  kb::exec(db, "BEGIN");
  // Has the same columns as titind from createSchema, but is built here so that its cost falls
  // within the measured time.
  kb::exec(db, "CREATE INDEX k10 ON untforin(tipunt,codsect,codord,codform,tipind,codind)");
  // The grouped subquery finds the doubled keys and the join brings back their full rows. Ordering
  // last by rowid keeps a pair in insertion order, row 998 before row 999.
  kb::exec(db, "CREATE TABLE dubluri AS SELECT u.* FROM untforin u JOIN (SELECT tipunt,codsect,codord,codform,tipind,"
               "codind FROM untforin GROUP BY tipunt,codsect,codord,codform,tipind,codind HAVING COUNT(*) > 1) d "
               "USING (tipunt,codsect,codord,codform,tipind,codind) ORDER BY u.tipunt,u.codsect,u.codord,u.codform,"
               "u.tipind,u.codind,u.rowid");
  kb::exec(db, "COMMIT");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM dubluri", -1, &st, nullptr);
  sqlite3_step(st);
  const long long n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// The parent starts a child by one of these names, and the same names key `figures`. A name
// missing here makes the child exit with 2, which soloIterations reports as a failed child.
const kb::Op kOps[] = {{"complst/kempa", surplusKempa},
                       {"complst/sqlite", surplusSqlite},
                       {"dublura_ufi/kempa", doublesKempa},
                       {"dublura_ufi/sqlite", doublesSqlite}};

kb::Figures figures;

void comparison(benchmark::State& state, const char* name) {
  makeComparisonFixtures();
  makeComparisonSqlite();
  // Both peers must return 100,000 / 10 = 10,000. The lambda runs before each child, outside the
  // measured time.
  kb::soloIterations(state, figures, name, kBatchRows / 10, dir() / "solo.txt", [] {
    restoreComparison();
    fs::copy_file(dir() / "pristine" / "complst.sqlite", dir() / "complst.sqlite", fs::copy_options::overwrite_existing);
  });
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kBatchRows), benchmark::Counter::kIsRate);
}

void doubles(benchmark::State& state, const char* name) {
  makeBaseFixtures();
  // Only whole thousands add a pair: 1,500 base rows hold one, so 2 * (1500 / 1000) = 2 rows are
  // expected.
  kb::soloIterations(state, figures, name, 2 * (baseRows() / 1000), dir() / "solo.txt", restoreBase);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(baseRows()), benchmark::Counter::kIsRate);
}

void BM_Complst_Kempa(benchmark::State& s) { comparison(s, "complst/kempa"); }
void BM_Complst_Sqlite(benchmark::State& s) { comparison(s, "complst/sqlite"); }
void BM_DubluraUfi_Kempa(benchmark::State& s) { doubles(s, "dublura_ufi/kempa"); }
void BM_DubluraUfi_Sqlite(benchmark::State& s) { doubles(s, "dublura_ufi/sqlite"); }

// Registered last, so the directory goes after the other benchmarks have used it. KEMPA_BENCH_KEEP
// keeps the files, whatever its value.
void BM_Cleanup(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
}

// Manual time takes the seconds the child measured, so process start and restoring the files do
// not count.
BENCHMARK(BM_Complst_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Complst_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DubluraUfi_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DubluraUfi_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

}  // namespace

// A child returns from runBenchmarks before the benchmark library sees `--op`. The report uses
// only figures held in memory, so it still works after BM_Cleanup has removed the files.
int main(int argc, char** argv) {
  return kb::runBenchmarks(argc, argv, kOps, dir(), [] {
    std::printf("\nRatios of this run (best time of each):\n");
    figures.ratio("complst, 100,000 rows against 5,000: engine / SQLite", "complst/kempa", "complst/sqlite");
    figures.ratio("dublura_ufi, base of benchRows(): engine / SQLite", "dublura_ufi/kempa", "dublura_ufi/sqlite");
    figures.printPeaks();
  });
}
