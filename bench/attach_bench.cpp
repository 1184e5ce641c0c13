// The treasury attach `atastrez` of a 100,000-row LOT8811 into a 100,000-row work batch of 2,000
// holders: 70% of the source rows update a work row, 10% are appended (a new indicator of a
// present holder), 20% are passed over (a holder the batch lacks). Peers measured in the same
// run:
//  - attach/kempa: the engine (the source's rewrites, the new set of the work batch with its
//    columns zeroed, the pass over the source in `indtit` order, the four tags, the swap);
//  - copy/files: a plain copy of the work batch's data and index files;
//  - attach/sqlite: SQLite zeroing, updating and inserting the same rows in one transaction over
//    tables of the batch layout with the batch's indexes.
// Every operation runs in a process of its own, so its time and peak memory are its alone.
// Goal: faster than SQLite, within 3x of the copy, peak memory below 64 MiB. The plan loader
// `infpln_m` (below) against SQLite doing the same in one transaction: faster, below 64 MiB.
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
#include "transfers/attach.h"

namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
namespace kb = kempa::bench;
namespace kt = kempa::transfers;

// At 50 rows a holder the 100,000 rows make 2,000 holders. The key functions below take row
// numbers from 0 up to kRows, and both the engine's files and the SQLite peer are filled from
// them.
constexpr long kRows = 100000, kPerHolder = 50;

// The folder is chosen once for the process and then written to KEMPA_BENCH_DIR. A child process
// inherits that environment, so it works on the same fixtures as its parent instead of choosing a
// folder of its own.
fs::path dir() {
  static fs::path d = [] {
    fs::path p = kb::benchDir("attach");
    ::setenv("KEMPA_BENCH_DIR", p.c_str(), 1);
    return p;
  }();
  return d;
}

// The six key fields of a batch row, in the order of the `titind` index. The texts are unpadded.
struct Key {
  std::string tipunt, sect, ord, form, type, code;
};

// Row 123 is item 23 of holder 2: sector 3, order code 1000002, form 21 because 23 is odd, and
// code 33010023. The item number runs from 0 to 49 within a holder, so no key occurs twice.
Key workKey(long i) {
  const long h = i / kPerHolder, j = i % kPerHolder;
  char code[16];
  std::snprintf(code, sizeof code, "%02ld01%04ld", 10 + j, j);
  return {"3", std::to_string(1 + h % 7), std::to_string(1000000 + h), j % 2 ? "21" : "20", "01", code};
}

// Source row `i`: 7 in 10 the work row `i`, 1 a new indicator of its holder, 2 a holder the
// work batch lacks.
Key sourceKey(long i) {
  // The starting point is the work row's own key, so rows ending in 0 to 6 match it exactly. Row 7
  // turns from 17010007 into 17019007; since item numbers stay below 50, position 4 is 0 in each
  // work code and the changed code can't meet an existing one. Rows ending in 8 or 9 get order
  // codes from 5000000, well above the batch's last, 1001999.
  Key k = workKey(i);
  if (i % 10 == 7) k.code[4] = '9';
  if (i % 10 >= 8) k.ord = std::to_string(5000000 + i / kPerHolder);
  return k;
}

// Writes kRows rows in the lot0000 layout, with keys from the given function. `column` counts from
// 1 and names the one value column that is filled; the others hold 0.00.
void makeBatch(const fs::path& file, Key (*key)(long), int column) {
  const kempa::install::TableDef& def = *kb::catalogue().find("lot0000");
  tb::Table t = kempa::install::createTable(def, file);
  std::vector<kempa::install::Row> rows;
  for (long i = 0; i < kRows; ++i) {
    const Key k = key(i);
    // Cells go by position: the six key fields, then codsort, nrval, octv and octbl, with the same
    // constants as the SQLite insert below. The fifteen values follow them.
    kempa::install::Row r = {k.tipunt, k.sect, k.ord, k.form, k.type, k.code, "", "15", "0", ""};
    // The amount cycles from 1.00 to 1000.00: row 1234 gets 235.00. The SQLite tables hold the
    // same amount as 23500 hundredths.
    for (int c = 1; c <= 15; ++c) r.push_back(c == column ? std::to_string(i % 1000 + 1) + ".00" : "0.00");
    rows.push_back(std::move(r));
  }
  kempa::install::appendRows(t, def, rows);
}

// Called before each benchmark, but the files are built only when the index isn't there yet. The
// work batch has its amounts in column 13, the source in column 1.
void makeFixtures() {
  if (fs::exists(dir() / "pristine" / "lot0102.cdx")) return;
  fs::create_directories(dir() / "pristine");
  makeBatch(dir() / "pristine" / "lot0102.dbf", workKey, 13);
  makeBatch(dir() / "pristine" / "lot8811.dbf", sourceKey, 1);
}

// An attach changes its files, so each run needs fresh copies. Data and index are copied together,
// because an index left from an earlier run would not fit the restored rows.
void restore() {
  for (const char* f : {"lot0102.dbf", "lot0102.cdx", "lot8811.dbf", "lot8811.cdx"})
    fs::copy_file(dir() / "pristine" / f, dir() / f, fs::copy_options::overwrite_existing);
}

// Returns the rows updated plus the rows appended: 70,000 + 10,000 = 80,000 for these fixtures. An
// attach without a result gives -1, which can't be mistaken for that count.
long long attachKempa() {
  kb::ScriptedRun sr(dir(), 0);
  const auto c = kt::attach(sr.run, *kt::attachStep("atastrez"), "lot8811", "lot0102");
  return c ? c->modified + c->added : -1;
}

// Nothing is counted here. The 80,000 is returned because solo expects the same figure of all
// three attach operations.
long long copyFiles() {
  for (const char* f : {"lot0102.dbf", "lot0102.cdx"})
    fs::copy_file(dir() / "pristine" / f, dir() / (std::string("copy_") + f), fs::copy_options::overwrite_existing);
  return kRows * 8 / 10;
}

// Of the fifteen value columns the peer keeps just the two this step uses: val01 of the source and
// val13 of the work batch. Amounts are integers in hundredths.
const char* const kCols =
    "tipunt TEXT, codsect TEXT, codord TEXT, codform TEXT, tipind TEXT, codind TEXT, codsort TEXT, nrval INTEGER, "
    "octv INTEGER, octbl TEXT, val01 INTEGER, val13 INTEGER";

// Builds the peer database once, under pristine, with the rows the engine's files have. The timed
// operation works on a copy of it.
void makeSqlite() {
  const fs::path file = dir() / "pristine" / "peer.sqlite";
  if (fs::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  kb::exec(db, "PRAGMA journal_mode=OFF");
  kb::createBatchTable(db, "work", kCols, true);
  kb::createBatchTable(db, "src", kCols, false);
  kb::exec(db, "BEGIN");
  // One pass per table: the key function decides which rows it gets, and the column name decides
  // which of the two value parameters carries the amount.
  for (const auto& [t, key, col] : {std::tuple{"work", &workKey, "val13"}, std::tuple{"src", &sourceKey, "val01"}}) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("INSERT INTO ") + t +
                            "(tipunt,codsect,codord,codform,tipind,codind,codsort,nrval,octv,octbl,val01,val13) "
                            "VALUES(?,?,?,?,?,?,'',15,0,'',?,?)";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    for (long i = 0; i < kRows; ++i) {
      const Key k = key(i);
      const std::string* f[] = {&k.tipunt, &k.sect, &k.ord, &k.form, &k.type, &k.code};
      // Parameters count from 1. SQLITE_TRANSIENT makes SQLite take its own copy of the text,
      // which is needed because `k` is gone after each pass while the bindings outlive the reset.
      for (int c = 0; c < 6; ++c) sqlite3_bind_text(st, c + 1, f[c]->c_str(), -1, SQLITE_TRANSIENT);
      const long long v = (i % 1000 + 1) * 100;
      sqlite3_bind_int64(st, 7, std::string(col) == "val01" ? v : 0);
      sqlite3_bind_int64(st, 8, std::string(col) == "val13" ? v : 0);
      sqlite3_step(st);
      // A stepped statement must be reset before it accepts new bindings; without this the second
      // row's binds would be refused.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
  }
  kb::exec(db, "COMMIT");
  sqlite3_close(db);
}

// Works on peer.sqlite, which solo has just replaced with a fresh copy. The result is comparable
// with the engine's count only because updates and inserts are added together.
long long attachSqlite() {
  sqlite3* db = nullptr;
  sqlite3_open((dir() / "peer.sqlite").c_str(), &db);
  // A negative cache size is in KiB, so this is 64 MiB.
  kb::exec(db, "PRAGMA cache_size=-65536");
  kb::exec(db, "PRAGMA synchronous=OFF");
  kb::exec(db, "BEGIN");
  // Zeroing has to come before the update, or it would wipe the amounts just attached. The work
  // rows are all on form 20 or 21, so the whole batch is zeroed.
  kb::exec(db, "UPDATE work SET val13=0 WHERE codform IN ('20','21')");
  const char* same = "s.tipunt=work.tipunt AND s.codsect=work.codsect AND s.codord=work.codord AND "
                     "s.codform=work.codform AND s.tipind=work.tipind AND s.codind=work.codind";
  // The EXISTS condition limits the update to rows that have a source row; without it the subquery
  // would put NULL into val13 of the others.
  kb::exec(db, (std::string("UPDATE work SET octv=1, nrval=15, val13=(SELECT s.val01 FROM src s WHERE ") + same +
                ") WHERE EXISTS (SELECT 1 FROM src s WHERE " + same + ")")
                   .c_str());
  // sqlite3_changes tells only of the latest statement, so the 70,000 updates must be read before
  // the insert runs.
  long long n = sqlite3_changes(db);
  // The first condition wants the holder present, the second wants the full key absent. That
  // leaves the rows ending in 7, which makes 10,000; those ending in 8 and 9 fail the first. Run
  // before the update, this insert would give it new rows to match and count again.
  kb::exec(db,
           "INSERT INTO work(tipunt,codsect,codord,codform,tipind,codind,codsort,nrval,octv,octbl,val01,val13) "
           "SELECT s.tipunt,s.codsect,s.codord,s.codform,s.tipind,s.codind,'',15,1,'',0,s.val01 FROM src s "
           "WHERE EXISTS (SELECT 1 FROM work w WHERE w.tipunt=s.tipunt AND w.codsect=s.codsect AND w.codord=s.codord) "
           "AND NOT EXISTS (SELECT 1 FROM work w WHERE w.tipunt=s.tipunt AND w.codsect=s.codsect AND "
           "w.codord=s.codord AND w.codform=s.codform AND w.tipind=s.tipind AND w.codind=s.codind)");
  n += sqlite3_changes(db);
  kb::exec(db, "COMMIT");
  sqlite3_close(db);
  return n;
}

// -- The plan loader `infpln_m` -------------------------------------------------------------
// A 100,000-row lot9011 (1,000 revenue rows of holders "90", of which the pseudo-holders' lines
// are a fifth each; 2,000 rows of sector-1 holders "65" on form 21) into a 100,000-row work
// batch holding the holders "65" on form 30 (types 02 and 03) and the other holders' rows.

constexpr long kPlan90 = 1000, kPlan65 = 2000;
// Code prefixes of the revenue rows, taken in turn, so each has 200 of the 1,000 rows. planSqlite
// spells out the same five in its SQL, and the two lists must agree.
const char* const kLines[] = {"110101", "110102", "110106", "110105", "110109"};

// Row 7 is holder 9010007 with code 1101060007, the third prefix. Row 1001 is holder 65101 on form
// 21, type 02, code 6502001001. In the 65 range the row number's parity sets the type, so half of
// those rows are type 03. From row 3000 on the keys are the work batch's own.
Key planKey(long i) {
  char code[32];
  if (i < kPlan90) {
    std::snprintf(code, sizeof code, "%s%04ld", kLines[i % 5], i);
    return {"3", "1", "90" + std::to_string(10000 + i % 10), "20", "02", code};
  }
  if (i < kPlan90 + kPlan65) {
    std::snprintf(code, sizeof code, "6502%06ld", i);
    return {"3", "1", "65" + std::to_string(100 + i % 100), "21", i % 2 ? "02" : "03", code};
  }
  return workKey(i);
}

// The first 1,000 rows are ordinary holders, so the batch has no holder 90. The 65 rows differ
// from the source only in form, 30 against 21, and match once the step has moved the source to
// form 30.
Key planWorkKey(long i) {
  Key k = planKey(i);
  if (i < kPlan90) return workKey(i);
  if (i < kPlan90 + kPlan65) k.form = "30";
  return k;
}

void makePlanFixtures() {
  // lot0000 is made last, so its index is present only when the two batches before it have been
  // written.
  if (fs::exists(dir() / "pristine" / "plan" / "lot0000.cdx")) return;
  const fs::path d = dir() / "pristine" / "plan";
  fs::create_directories(d);
  makeBatch(d / "lot0102.dbf", planWorkKey, 11);
  makeBatch(d / "lot9011.dbf", planKey, 1);
  tb::Table t = kempa::install::createTable(*kb::catalogue().find("lot0000"), d / "lot0000.dbf");
}

void restorePlan() {
  const fs::path d = dir() / "plan";
  fs::create_directories(d);
  // tit65 has no pristine copy, so what an earlier run left is deleted instead of overwritten.
  // Removing a file that isn't there is no error.
  fs::remove(d / "tit65.dbf");
  fs::remove(d / "tit65.cdx");
  for (const char* f : {"lot0102.dbf", "lot0102.cdx", "lot9011.dbf", "lot9011.cdx", "lot0000.dbf", "lot0000.cdx"})
    fs::copy_file(dir() / "pristine" / "plan" / f, d / f, fs::copy_options::overwrite_existing);
}

long long planKempa() {
  kb::ScriptedRun sr(dir() / "plan", 0);
  const auto c = kt::attach(sr.run, *kt::attachStep("infpln_m"), "lot9011", "lot0102");
  return c ? c->modified + c->added : -1;
}

// The three tables share one column list because planSqlite copies whole rows between them with
// SELECT *, which needs the same columns in the same order. tit65 starts empty.
void makePlanSqlite() {
  const fs::path file = dir() / "pristine" / "plan.sqlite";
  if (fs::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  kb::exec(db, "PRAGMA journal_mode=OFF");
  std::string cols = "tipunt TEXT, codsect TEXT, codord TEXT, codform TEXT, tipind TEXT, codind TEXT, codsort TEXT, "
                     "nrval INTEGER, octv INTEGER, octbl TEXT";
  for (int c = 1; c <= 15; ++c) cols += std::string(", val") + (c < 10 ? "0" : "") + std::to_string(c) + " INTEGER";
  for (const char* t : {"work", "src", "tit65"}) {
    kb::exec(db, ("CREATE TABLE " + std::string(t) + "(" + cols + ")").c_str());
    const std::string p = std::string("CREATE INDEX ") + t;
    kb::exec(db, (p + "_titind ON " + t + "(tipunt,codsect,codord,codform,tipind,codind)").c_str());
    kb::exec(db, (p + "_indtit ON " + t + "(codform,tipind,codind,tipunt,codsect,codord)").c_str());
  }
  kb::exec(db, "BEGIN");
  for (const auto& [t, key, col] : {std::tuple{"work", &planWorkKey, 11}, std::tuple{"src", &planKey, 1}}) {
    sqlite3_stmt* st = nullptr;
    // Only the amount's column varies: val11 for the work batch, val01 for the source. The number
    // is padded to two digits to match the names made above.
    const std::string sql = std::string("INSERT INTO ") + t + "(tipunt,codsect,codord,codform,tipind,codind,codsort,nrval,octv,octbl,val" +
                            (col < 10 ? "0" : "") + std::to_string(col) + ") VALUES(?,?,?,?,?,?,'',15,0,'',?)";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    for (long i = 0; i < kRows; ++i) {
      const Key k = key(i);
      const std::string* f[] = {&k.tipunt, &k.sect, &k.ord, &k.form, &k.type, &k.code};
      for (int c = 0; c < 6; ++c) sqlite3_bind_text(st, c + 1, f[c]->c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 7, (i % 1000 + 1) * 100);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
  }
  kb::exec(db, "COMMIT");
  sqlite3_close(db);
}

// The same step in SQL, in one transaction: the pseudo-holders, the source rewrites, the zeroing,
// the updates and appends, and the pruning of the holder-65 rows.
long long planSqlite() {
  sqlite3* db = nullptr;
  // planSolo copies plan.sqlite to this name, so the database here is the plan's and not that of
  // the attach.
  sqlite3_open((dir() / "peer.sqlite").c_str(), &db);
  kb::exec(db, "PRAGMA cache_size=-65536");
  kb::exec(db, "PRAGMA synchronous=OFF");
  kb::exec(db, "BEGIN");
  kb::exec(db, "DELETE FROM tit65");
  kb::exec(db, "INSERT INTO tit65 SELECT * FROM src WHERE codord LIKE '90%' AND codform='20' AND "
               "substr(codind,1,6) IN ('110101','110102','110106','110105','110109')");
  // The filter above let in five prefixes only, so ELSE stands for 110109. Code 1101020001 of
  // holder 9010001 goes to 6543.
  kb::exec(db, "UPDATE tit65 SET codord=CASE substr(codind,1,6) WHEN '110101' THEN '6545' WHEN '110102' THEN '6543' "
               "WHEN '110106' THEN '6544' WHEN '110105' THEN '6546' ELSE '6547' END");
  // tit65 already carries the new order codes here, so this clears source rows standing under them
  // before the copies go in. Otherwise a repeated key could result.
  kb::exec(db, "DELETE FROM src WHERE codord IN (SELECT DISTINCT codord FROM tit65)");
  kb::exec(db, "INSERT INTO src SELECT * FROM tit65");
  // This must follow the copying: the pseudo-holders' codes begin with 65 too, so their form 20
  // copies move to form 30 along with the 2,000 rows on form 21.
  kb::exec(db, "UPDATE src SET codform='30' WHERE tipunt='3' AND codsect='1' AND codord LIKE '65%' AND codform<>'30'");
  // Only the original revenue rows still begin with 90, since their copies were renamed. They all
  // fall to one holder but keep distinct codes, which end in the row number.
  kb::exec(db, "UPDATE src SET codord='5904713' WHERE codord LIKE '90%' AND codform='20' AND tipind IN ('01','02','03') "
               "AND substr(codind,3,2)='01'");
  kb::exec(db, "UPDATE work SET val10=0, val11=0, val12=0, val14=0 WHERE codform IN ('20','21')");
  kb::exec(db, "UPDATE work SET val01=0, val02=0, val03=0, val04=0 WHERE codform='30'");
  const char* same = "s.tipunt=work.tipunt AND s.codsect=work.codsect AND s.codord=work.codord AND "
                     "s.codform=work.codform AND s.tipind=work.tipind AND s.codind=work.codind";
  // The source columns land out of order: 1 to 11, 2 to 12, 3 to 10 and 4 to 14, each times 1,000.
  // Row 3000 holds 100 hundredths in the source and becomes 100000, or 1000.00.
  kb::exec(db, (std::string("UPDATE work SET (val11,val12,val10,val14)=(SELECT s.val01*1000,s.val02*1000,s.val03*1000,"
                            "s.val04*1000 FROM src s WHERE ") + same + ") WHERE EXISTS (SELECT 1 FROM src s WHERE " + same + ")")
                   .c_str());
  // With these fixtures the update finds 99,000 rows, all but the batch's first 1,000. The insert
  // further down adds none, as the remaining source rows belong to holders the batch lacks.
  long long n = sqlite3_changes(db);
  // Reads the columns the update has just filled, so it can't go before it.
  kb::exec(db, "UPDATE work SET octv=1, val01=val11, val02=val12, val03=val10, val04=val14 WHERE tipunt='3' AND "
               "codsect='1' AND codord LIKE '65%' AND codform='30'");
  kb::exec(db,
           "INSERT INTO work(tipunt,codsect,codord,codform,tipind,codind,codsort,nrval,octv,octbl,val11,val12,val10,val14) "
           "SELECT s.tipunt,s.codsect,s.codord,s.codform,s.tipind,s.codind,'',7,1,'',s.val01*1000,s.val02*1000,"
           "s.val03*1000,s.val04*1000 FROM src s "
           "WHERE EXISTS (SELECT 1 FROM work w WHERE w.tipunt=s.tipunt AND w.codsect=s.codsect AND w.codord=s.codord) "
           "AND NOT EXISTS (SELECT 1 FROM work w WHERE w.tipunt=s.tipunt AND w.codsect=s.codsect AND "
           "w.codord=s.codord AND w.codform=s.codform AND w.tipind=s.tipind AND w.codind=s.codind)");
  n += sqlite3_changes(db);
  // Removes the 1,000 type 03 rows of the 65 holders. They were counted when updated and stay in
  // the result.
  kb::exec(db, "DELETE FROM work WHERE tipunt='3' AND codsect='1' AND codord LIKE '65%' AND tipind<>'02'");
  kb::exec(db, "COMMIT");
  sqlite3_close(db);
  return n;
}

// These names link an operation to its benchmark and to the ratios in main; a renamed entry must
// be changed in all three places.
const kb::Op kOps[] = {{"attach/kempa", attachKempa}, {"copy/files", copyFiles}, {"attach/sqlite", attachSqlite},
                       {"plan/kempa", planKempa},     {"plan/sqlite", planSqlite}};

kb::Figures figures;

// The fixtures must exist before the first iteration, since the restore step passed along only
// copies them.
void solo(benchmark::State& state, const char* name) {
  makeFixtures();
  makeSqlite();
  kb::soloIterations(state, figures, name, kRows * 8 / 10, dir() / "solo.txt", [] {
    restore();
    fs::copy_file(dir() / "pristine" / "peer.sqlite", dir() / "peer.sqlite", fs::copy_options::overwrite_existing);
  });
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsRate);
}

void BM_Attach_Kempa(benchmark::State& s) { solo(s, "attach/kempa"); }
void BM_Copy_Files(benchmark::State& s) { solo(s, "copy/files"); }
void BM_Attach_Sqlite(benchmark::State& s) { solo(s, "attach/sqlite"); }

void planSolo(benchmark::State& state, const char* name) {
  makeFixtures();
  makePlanFixtures();
  makePlanSqlite();
  kb::soloIterations(state, figures, name, -1, dir() / "solo.txt", [] {
    restorePlan();
    fs::copy_file(dir() / "pristine" / "plan.sqlite", dir() / "peer.sqlite", fs::copy_options::overwrite_existing);
  });
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsRate);
}

void BM_Plan_Kempa(benchmark::State& s) { planSolo(s, "plan/kempa"); }
void BM_Plan_Sqlite(benchmark::State& s) { planSolo(s, "plan/sqlite"); }

// Registered last, so it runs after the benchmarks that need the folder. With KEMPA_BENCH_KEEP set
// the files stay.
void BM_Cleanup(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
}

// Manual time means the figure reported is the one set for the iteration, not the library's own
// clock around the loop.
BENCHMARK(BM_Attach_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy_Files)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Attach_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plan_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plan_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

}  // namespace

// dir() is evaluated as an argument, so KEMPA_BENCH_DIR is set before runBenchmarks begins.
int main(int argc, char** argv) {
  return kb::runBenchmarks(argc, argv, kOps, dir(), [] {
    std::printf("\nRatios of this run (%ld source rows into %ld work rows; best time of each):\n", kRows, kRows);
    figures.ratio("atastrez: engine / SQLite", "attach/kempa", "attach/sqlite");
    figures.ratio("atastrez: engine / copy of the batch's files", "attach/kempa", "copy/files");
    figures.ratio("infpln_m: engine / SQLite", "plan/kempa", "plan/sqlite");
    figures.printPeaks();
  });
}
