// The correlation walk of the verification beside SQLite doing the same look-ups in the same
// binary, and beside a plain scan of the batch and the pending table:
//  - 300 holders of 200 rows (60,000 rows), 2,000 correlations of 3 to 8 terms that hold;
//  - "spread": 2,000 pending in all, spread over the holders;
//  - "full": all 2,000 pending for every holder (600,000 evaluations).
// Compare each pair: KEMPA / SQLite.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "central_rows.h"
#include "common/run.h"
#include "correlations/blocks.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/base/clock.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"
#include "verification/verification.h"

namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
namespace kc = kempa::correlations;
namespace kv = kempa::verification;

// Indicators are numbered modulo kRowsEach, so a term's code is present among each holder's rows.
constexpr int kUnits = 300, kRowsEach = 200, kCorrelations = 2000;

fs::path dir() {
  static fs::path d = kempa::bench::benchDir("ver");
  return d;
}

using kempa::bench::catalogue;

// Creates the table under a file name of its own from a catalogue definition: make("lot0000",
// "lot0102") gives lot0102.dbf with the structure of lot0000. The name must exist in the
// catalogue, as the result of find() is dereferenced directly.
tb::Table make(const std::string& name, const std::string& as) {
  return kempa::install::createTable(*catalogue().find(name), dir() / (as + ".dbf"));
}

// Type 3, sector 1, then the holder code padded to 10 characters: u = 5 gives "311000005" and
// three spaces. The batch and register take the code back with substr(2), so the prefix must stay
// two characters long.
std::string unitKey(int u) {
  std::string ord = std::to_string(1000000 + u);
  return "31" + ord + std::string(10 - ord.size(), ' ');
}
std::string code(int i) { return std::to_string(1000 + i); }
// Gives 3 to 8 terms: n = 6 has 3, n = 1 has 4 and n = 5 has 8.
int termsOf(int n) { return 3 + n % 6; }
// For n = 1 the terms use indicators 20, 33, 46 and 59. Within a correlation they never repeat,
// since k differs by at most 7 and 7 * 13 = 91 is below 200.
int termIndicator(int n, int k) { return (n * 7 + k * 13) % kRowsEach; }

// The correlations, the term index, the batch, the register and the grid: made once.
void makeShared() {
  // Several benchmarks call this and share the files. BM_Cleanup deletes them without clearing the
  // flag, so it has to run after the others.
  static bool made = false;
  if (made) return;
  made = true;
  tb::Table corel = make("corel", "corel"), dfi = make("dfixx", "dfi02");
  for (int n = 1; n <= kCorrelations; ++n) {
    // One term on the left, the rest on the right: n = 1, with four terms, becomes
    // v[1]=v[2]+v[3]+v[4].
    std::string text = "v[1]=v[2]";
    for (int k = 3; k <= termsOf(n); ++k) text += "+v[" + std::to_string(k) + "]";
    corel.appendBlank();
    corel.setStr("codvar", "02");
    corel.setStr("codform", "21");
    corel.setStr("log", kc::logText(n));
    corel.setStr("tipbl", "n");
    corel.setNum("nrsecv", kempa::Decimal(1));
    corel.setStr("nrlin", "1");
    corel.setStr("textl", text);
    corel.setStr("textc", text);
    corel.setNum("pozstg", kempa::Decimal(6));
    // One index row per term, where `pozitie` is the k of v[k] and `log` ties the row to its
    // correlation; 10,998 rows in all.
    for (int k = 1; k <= termsOf(n); ++k) {
      dfi.appendBlank();
      dfi.setStr("fd", "21");
      dfi.setStr("ff", "21");
      dfi.setStr("tipind", "01");
      dfi.setStr("codind", code(termIndicator(n, k)));
      dfi.setStr("coloana", "1");
      dfi.setStr("pozitie", std::to_string(k));
      dfi.setStr("log", kc::logText(n));
    }
  }
  tb::Table lot = make("lot0000", "lot0102"), opc = make("nomopc", "nomopc");
  for (int u = 0; u < kUnits; ++u) {
    const std::string key = unitKey(u);
    opc.appendBlank();
    opc.setStr("tipunt", "3");
    opc.setStr("codsect", "1");
    opc.setStr("codord", key.substr(2));
    opc.setStr("texts", "UNITATE");
    opc.setStr("nrrd", "1");
    // The value columns are left blank, the counterpart of the zeros in the SQLite peer, so both
    // sides of a correlation come to zero.
    for (int i = 0; i < kRowsEach; ++i) {
      lot.appendBlank();
      lot.setStr("tipunt", "3");
      lot.setStr("codsect", "1");
      lot.setStr("codord", key.substr(2));
      lot.setStr("codform", "21");
      lot.setStr("tipind", "01");
      lot.setStr("codind", code(i));
      lot.setNum("nrval", kempa::Decimal(4));
    }
  }
  // These two stay empty, but walk() opens them, so the files must exist.
  make("ffor", "ffor");
  make("nomcol", "nomcol");
}

// The flags of unit `u`'s block `b`: all 2,000 for every unit (`full`) or 2,000 spread over the
// units; empty when the block has none.
std::string pendingBits(int u, int b, bool full) {
  // Flag p of block b stands for correlation (b - 1) * kBlockWidth + p, counted from 1, while the
  // string counts from 0. When spread, unit u takes the n with n % 300 == u: unit 1 gets 1, 301,
  // up to 1801, seven flags, and unit 0 gets six.
  std::string bits(kc::kBlockWidth, ' ');
  bool any = false;
  for (int p = 1; p <= kc::kBlockWidth; ++p) {
    int n = (b - 1) * kc::kBlockWidth + p;
    if (n > kCorrelations) break;
    if (full || n % kUnits == u) {
      bits[static_cast<size_t>(p - 1)] = '1';
      any = true;
    }
  }
  return any ? bits : std::string();
}

void makePending(bool full) {
  tb::Table var = make("varx", "var0102");
  for (int u = 0; u < kUnits; ++u) {
    // Eight blocks must reach kCorrelations, so a larger count or a narrower block needs more of
    // them. The same bound stands in sqliteDb(), and the two have to agree for the peers to do
    // equal work.
    for (int b = 1; b <= 8; ++b) {
      const std::string bits = pendingBits(u, b, full);
      if (bits.empty()) continue;
      var.appendBlank();
      var.setStr("codunit", unitKey(u));
      var.setStr("fd", "21");
      var.setStr("nrz", kc::nrzText(b));
      var.setStr("bitlog", bits);
    }
  }
}

void walk(benchmark::State& state, bool full) {
  makeShared();
  long evaluated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Rebuilt with the timer paused, so that each pass starts from a full set of flags whatever
    // the previous one cleared.
    makePending(full);
    // The terminal is constructed on the clock, and the run points to both, so they are declared
    // first and outlive it.
    kempa::ManualClock clock;
    kempa::screen::ScriptedTerminal term(clock);
    kempa::Run run;
    run.workdir = dir();
    run.terminal = &term;
    run.clock = &clock;
    kv::Open o;
    o.nl = "01";
    o.lu = "02";
    o.corel = tb::Table::open(dir() / "corel.dbf", {tb::Access::Shared, true});
    o.corel.setOrder("cor");
    o.dfi = tb::Table::open(dir() / "dfi02.dbf", {tb::Access::Shared, true});
    o.dfi.setOrder("flog");
    o.pending = tb::Table::open(dir() / "var0102.dbf", {tb::Access::Shared, false, true});
    o.batch = tb::Table::open(dir() / "lot0102.dbf", {tb::Access::Exclusive});
    o.batch.setOrder("titind");
    o.ffor = tb::Table::open(dir() / "ffor.dbf", {tb::Access::Exclusive});
    o.nomcol = tb::Table::open(dir() / "nomcol.dbf", {tb::Access::Shared, true});
    o.nomcol.setOrder("cheie1");
    o.nomopc = tb::Table::open(dir() / "nomopc.dbf", {tb::Access::Shared, true});
    o.nomopc.setOrder("cheie1");
    o.forms.entries = {{"21", 4}};
    // Opening the tables is left out of the time, but `o` is destroyed at the end of the loop body
    // with the timer running, so its clean-up is counted.
    state.ResumeTiming();
    if (kv::verifyCorrelations(run, o, "") != kv::WalkEnd::done) state.SkipWithError("walk did not end");
    // This is the expected number of evaluations, computed and not measured: 600,000 a pass when
    // full, 2,000 when spread. The division after the loop brings it back to one pass.
    evaluated += full ? static_cast<long>(kUnits) * kCorrelations : kCorrelations;
  }
  state.counters["evaluations"] = static_cast<double>(evaluated) / static_cast<double>(state.iterations());
}

void BM_Walk_Spread(benchmark::State& state) { walk(state, false); }
void BM_Walk_Full(benchmark::State& state) { walk(state, true); }

void BM_PlainScan(benchmark::State& state) {
  makeShared();
  // The full pending set is used, so the scan reads the same tables as the full walk.
  makePending(true);
  for (auto _ : state) {
    long n = 0;
    for (const char* name : {"lot0102.dbf", "var0102.dbf"}) {
      tb::Table t = tb::Table::open(dir() / name, {tb::Access::Shared, true});
      for (t.goTop(); !t.eof(); t.skip()) n += static_cast<long>(t.str(0).size());
    }
    benchmark::DoNotOptimize(n);
  }
}

// ---- SQLite: the same tables, the same look-ups per pending flag

void exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Builds a new database on each call and returns it open; the caller must close it. Closing also
// lets SQLite fold in and remove its write-ahead log, so deleting the main file is enough next
// time.
sqlite3* sqliteDb(bool full) {
  sqlite3* db = nullptr;
  fs::remove(dir() / "ver.sqlite");
  sqlite3_open((dir() / "ver.sqlite").c_str(), &db);
  exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; BEGIN");
  // The columns have no declared type, so SQLite does not convert between text and numbers when
  // comparing. Keys stored as text must therefore be searched with text bindings.
  exec(db, "CREATE TABLE corel(codvar,codform,log,tipbl,sector,nrsecv,dif,textc,pozstg)");
  exec(db, "CREATE UNIQUE INDEX cor ON corel(codvar,codform,log)");
  exec(db, "CREATE TABLE dfi(fd,ff,tipind,codind,coloana,pozitie,log)");
  exec(db, "CREATE INDEX flog ON dfi(fd,log)");
  exec(db, "CREATE TABLE lot(unit,codform,tipind,codind,octv,val01)");
  exec(db, "CREATE UNIQUE INDEX titind ON lot(unit,codform,tipind,codind)");
  exec(db, "CREATE TABLE var(codunit,fd,nrz,bitlog)");
  exec(db, "CREATE UNIQUE INDEX unitfz ON var(codunit,fd,nrz)");
  sqlite3_stmt* s;
  sqlite3_prepare_v2(db, "INSERT INTO corel VALUES('02','21',?,'n','',1,0,?,6)", -1, &s, nullptr);
  sqlite3_stmt* d;
  sqlite3_prepare_v2(db, "INSERT INTO dfi VALUES('21','21','01',?,1,?,?)", -1, &d, nullptr);
  for (int n = 1; n <= kCorrelations; ++n) {
    // logText() returns a temporary that is gone after this statement, hence SQLITE_TRANSIENT,
    // which makes SQLite copy it. The literal "v" below outlives the statement and can be static.
    sqlite3_bind_text(s, 1, kc::logText(n).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, "v", -1, SQLITE_STATIC);
    sqlite3_step(s);
    sqlite3_reset(s);
    for (int k = 1; k <= termsOf(n); ++k) {
      sqlite3_bind_text(d, 1, code(termIndicator(n, k)).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(d, 2, k);
      sqlite3_bind_text(d, 3, kc::logText(n).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(d);
      sqlite3_reset(d);
    }
  }
  // Both handles are reused for the batch and pending inserts, so the first statements are
  // finalized before the pointers are overwritten.
  sqlite3_finalize(s);
  sqlite3_finalize(d);
  sqlite3_prepare_v2(db, "INSERT INTO lot VALUES(?,'21','01',?,0,0)", -1, &s, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO var VALUES(?,'21',?,?)", -1, &d, nullptr);
  for (int u = 0; u < kUnits; ++u) {
    for (int i = 0; i < kRowsEach; ++i) {
      sqlite3_bind_text(s, 1, unitKey(u).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 2, code(i).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    for (int b = 1; b <= 8; ++b) {
      // The flags come from the same function as the engine's pending table, so both peers
      // evaluate the same correlations for each holder.
      const std::string bits = pendingBits(u, b, full);
      if (bits.empty()) continue;
      sqlite3_bind_text(d, 1, unitKey(u).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(d, 2, b);
      sqlite3_bind_text(d, 3, bits.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(d);
      sqlite3_reset(d);
    }
  }
  sqlite3_finalize(s);
  sqlite3_finalize(d);
  exec(db, "COMMIT");
  return db;
}

// Per pending flag: the correlation, its terms, each term's batch value, the sum compared; the
// flag cleared and each pair's rows written back.
void walkSqlite(benchmark::State& state, bool full) {
  for (auto _ : state) {
    state.PauseTiming();
    // The walk clears flags in the database, so each pass needs a new one, built outside the
    // measured time.
    sqlite3* db = sqliteDb(full);
    state.ResumeTiming();
    sqlite3_stmt *pairs, *cor, *terms, *val, *save;
    // Rows of `var` are updated while this query is still being stepped. Only bitlog changes,
    // which is not part of the unitfz index, so no row moves within that order.
    sqlite3_prepare_v2(db, "SELECT rowid,codunit,nrz,bitlog FROM var ORDER BY codunit,fd,nrz", -1, &pairs, nullptr);
    sqlite3_prepare_v2(db, "SELECT tipbl,sector,nrsecv,dif,textc FROM corel WHERE codvar='02' AND codform='21' AND log=?", -1, &cor, nullptr);
    sqlite3_prepare_v2(db, "SELECT ff,tipind,codind,coloana,pozitie FROM dfi WHERE fd='21' AND log=?", -1, &terms, nullptr);
    sqlite3_prepare_v2(db, "SELECT val01 FROM lot WHERE unit=? AND codform=? AND tipind=? AND codind=?", -1, &val, nullptr);
    sqlite3_prepare_v2(db, "UPDATE var SET bitlog=? WHERE rowid=?", -1, &save, nullptr);
    exec(db, "BEGIN");
    long held = 0;
    while (sqlite3_step(pairs) == SQLITE_ROW) {
      const long rowid = sqlite3_column_int64(pairs, 0);
      // Text returned by SQLite lasts only until the statement is stepped again or reset, so the
      // unit and flags are copied into strings.
      const std::string unit = reinterpret_cast<const char*>(sqlite3_column_text(pairs, 1));
      const int b = sqlite3_column_int(pairs, 2);
      std::string bits = reinterpret_cast<const char*>(sqlite3_column_text(pairs, 3));
      for (int p = 1; p <= kc::kBlockWidth; ++p) {
        if (bits[static_cast<size_t>(p - 1)] != '1') continue;
        const std::string log = kc::logText((b - 1) * kc::kBlockWidth + p);
        sqlite3_bind_text(cor, 1, log.c_str(), -1, SQLITE_TRANSIENT);
        // Only the presence of the correlation matters here; its columns are not used. If it is
        // missing, the flag stays pending.
        if (sqlite3_step(cor) != SQLITE_ROW) {
          sqlite3_reset(cor);
          continue;
        }
        sqlite3_reset(cor);
        sqlite3_bind_text(terms, 1, log.c_str(), -1, SQLITE_TRANSIENT);
        // Position 1 goes to the left sum and the others to the right, as in v[1]=v[2]+v[3]. For n
        // = 1 that sets code 1020 against 1033, 1046 and 1059.
        double left = 0, right = 0;
        while (sqlite3_step(terms) == SQLITE_ROW) {
          sqlite3_bind_text(val, 1, unit.c_str(), -1, SQLITE_TRANSIENT);
          for (int c = 0; c < 3; ++c)
            sqlite3_bind_text(val, 2 + c, reinterpret_cast<const char*>(sqlite3_column_text(terms, c)), -1, SQLITE_TRANSIENT);
          // A term without a batch row counts as zero instead of stopping the evaluation.
          double v = sqlite3_step(val) == SQLITE_ROW ? sqlite3_column_double(val, 0) : 0;
          sqlite3_reset(val);
          (sqlite3_column_int(terms, 4) == 1 ? left : right) += v;
        }
        sqlite3_reset(terms);
        if (left == right) {
          bits[static_cast<size_t>(p - 1)] = ' ';
          ++held;
        }
      }
      // Written once per block after its flags are done, even if none was cleared.
      sqlite3_bind_text(save, 1, bits.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(save, 2, rowid);
      sqlite3_step(save);
      sqlite3_reset(save);
    }
    exec(db, "COMMIT");
    // Statements must be finalized before the close, since sqlite3_close refuses a connection that
    // still has open ones.
    for (sqlite3_stmt* st : {pairs, cor, terms, val, save}) sqlite3_finalize(st);
    sqlite3_close(db);
    // Batch values are zero throughout, so each evaluated correlation holds and this should equal
    // the number of pending flags: a quick check that the peer did the full work.
    state.counters["held"] = static_cast<double>(held);
  }
}

void BM_Walk_Spread_Sqlite(benchmark::State& state) { walkSqlite(state, false); }
void BM_Walk_Full_Sqlite(benchmark::State& state) { walkSqlite(state, true); }

void BM_PlainScan_Sqlite(benchmark::State& state) {
  // One database serves all iterations, because a scan changes nothing in it.
  sqlite3* db = sqliteDb(true);
  for (auto _ : state) {
    long n = 0;
    for (const char* sql : {"SELECT * FROM lot", "SELECT * FROM var"}) {
      sqlite3_stmt* s;
      sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
      while (sqlite3_step(s) == SQLITE_ROW) n += sqlite3_column_bytes(s, 0);
      sqlite3_finalize(s);
    }
    benchmark::DoNotOptimize(n);
  }
  sqlite3_close(db);
}

void BM_Cleanup(benchmark::State& state) {
  for (auto _ : state) fs::remove_all(dir());
}

}  // namespace

BENCHMARK(BM_Walk_Spread)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_Spread_Sqlite)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_Full)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_Full_Sqlite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScan)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScan_Sqlite)->Iterations(3)->Unit(benchmark::kMillisecond);
// Benchmarks run in the order registered, so this must remain the last one; the earlier ones need
// the directory.
BENCHMARK(BM_Cleanup)->Iterations(1);

BENCHMARK_MAIN();
