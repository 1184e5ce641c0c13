// The balance checks' work over large tables, each beside a peer measured in the same run:
//  - Sin/veribil_tr1sin: the check of the sector totals of a central base of 1,000,000 rows
//    (980,000 holder rows, 20,000 total rows of sectors 0 to 9, one total row in a hundred
//    differing from its column 15), through its pause and its listing into a test printer;
//  - Sin/PlainScanBase: every row of the same base in `titind` order, the compared columns read
//    (what the check would cost if it read the holder rows too);
//  - Sin/SqliteTotals: SQLite selecting the same total rows through its titind index and
//    inserting the differing ones into a table like ll70;
//  - K10/Rebuild: tag k10 built anew over 100,000 ll70 rows;
//  - K10/SqliteIndex: SQLite creating the same index over the same rows.
// Compare Sin/veribil_tr1sin with Sin/SqliteTotals and Sin/PlainScanBase, K10/Rebuild with
// K10/SqliteIndex.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "central_rows.h"
#include "scripted_run.h"
#include "common/run.h"
#include "install/installer.h"
#include "platform/base/clock.h"
#include "platform/report/printer.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"
#include "sqlite_peer.h"
#include "verification/balance.h"

namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
namespace kb = kempa::bench;
namespace bal = kempa::verification::balance;
using kempa::Decimal;

constexpr long kBase = 1000000, kTotals = 20000, kLl70 = 100000;

fs::path dir() {
  static fs::path d = kb::benchDir("balance");
  return d;
}

const char* const kForms[] = {"01", "05", "17", "18", "19", "25", "26", "27", "28", "40", "41", "42", "43",
                              "44", "45", "46", "47", "48", "49", "50", "02", "29", "51", "52", "20"};

// Total row `i`: sector i % 10, a form in turn; its column 15 equals the compared column but
// for about one row in a hundred.
kb::Row totalRow(long i) {
  kb::Row r{};
  const char* form = kForms[(i / 10) % 25];
  char buf[64];
  std::snprintf(buf, sizeof buf, "1%1ld%-10s%s01%-14ld", i % 10, "", form, 1000000 + i / 250);
  std::memcpy(r.key, buf, 30);
  const long long v = 100000 + i;
  for (int k = 0; k < 15; ++k) r.cents[k] = v;
  if (i % 97 == 0) r.cents[14] = v - 125;
  return r;
}

// Holder row `i`: tipunt "3", as the other benchmarks make them.
kb::Row holderRow(long i) { return kb::makeRow(i); }

// The base, the register, ll70 and the layouts for the engine; the same rows for SQLite.
void makeAll() {
  static bool made = false;
  if (made) return;
  made = true;
  {
    tb::Table t = tb::Table::create(dir() / "untforin", kb::fields(), {});
    for (long i = 0; i < kBase - kTotals; ++i) kb::appendRow(t, holderRow(i));
    for (long i = 0; i < kTotals; ++i) kb::appendRow(t, totalRow(i));
    for (const tb::TagSpec& s : kb::tags()) t.indexOn(s);
    t.close();
  }
  {
    tb::Table opc = kempa::install::createTable(*kb::catalogue().find("nomopc"), dir() / "nomopc.dbf");
    for (int s = 0; s <= 9; ++s) {
      opc.appendBlank();
      opc.setStr("tipunt", "1");
      opc.setStr("codsect", std::to_string(s));
      opc.setStr("codclas", "S" + std::to_string(s));
      opc.setStr("texts", "SECTOR " + std::to_string(s));
      opc.setStr("nrrd", "1");
    }
  }
  kempa::install::createTable(*kb::catalogue().find("ll70"), dir() / "ll70.dbf").close();
  {
    tb::Table big = kempa::install::createTable(*kb::catalogue().find("ll70"), dir() / "big70.dbf");
    for (long i = 0; i < kLl70; ++i) {
      big.appendBlank();
      big.setStr("codclas", "C" + std::to_string(i % 50));
      big.setStr("codform", kForms[i % 20]);
      big.setStr("codind", std::to_string(1000000 + (i * 7919) % 20000));
      big.setStr("codord", std::to_string(1000000 + i / 20));
      big.setStr("col", i % 2 ? "01/05" : "02/06");
      big.setNum("val01", Decimal(i));
    }
  }
  for (const kempa::install::LayoutDef& l : kb::catalogue().layouts()) {
    std::ofstream out(dir() / (l.name + ".lay"), std::ios::binary);
    out << l.text;
  }
}

void BM_Sin_Check(benchmark::State& state) {
  makeAll();
  long listed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kempa::bench::ScriptedRun sr(dir(), 4);  // the pause, the print dialog
    kempa::Run& run = sr.run;
    kempa::report::SinkPrinter& printer = sr.printer;
    state.ResumeTiming();
    bal::veribil_tr1sin(run);
    state.PauseTiming();
    if (run.varer != 0 || printer.jobs().size() != 1) state.SkipWithError("the check did not end with its listing");
    listed = tb::Table::open(dir() / "ll70.dbf").count();
    state.ResumeTiming();
  }
  state.counters["listed"] = static_cast<double>(listed);
}

void BM_Sin_PlainScanBase(benchmark::State& state) {
  makeAll();
  for (auto _ : state) {
    tb::Table t = tb::Table::open(dir() / "untforin.dbf", {tb::Access::Shared, true});
    t.setOrder("titind");
    const int form = t.field("codform"), a = t.field("val01"), b = t.field("val15");
    long differing = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
      benchmark::DoNotOptimize(t.str(form));
      if (t.num(a) != t.num(b)) ++differing;
    }
    benchmark::DoNotOptimize(differing);
  }
}

sqlite3* sqliteBase() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    fs::remove(dir() / "peer.sqlite");
    sqlite3_open((dir() / "peer.sqlite").c_str(), &d);
    kb::exec(d, "PRAGMA journal_mode=OFF");
    kb::exec(d, "PRAGMA synchronous=OFF");
    kb::createSchema(d);
    kb::exec(d, "BEGIN");
    {
      kb::SqliteInsert ins(d);
      for (long i = 0; i < kBase - kTotals; ++i) ins(holderRow(i));
      for (long i = 0; i < kTotals; ++i) ins(totalRow(i));
    }
    kb::exec(d, "COMMIT");
    kb::exec(d, "CREATE TABLE ll70(tipunt,codsect,tipind,codind,codform,codord,codclas,numeo,val01,val02,val03,val04,col,numeform)");
    kb::exec(d, "CREATE TABLE nomopc(codsect,codord,codclas,texts)");
    kb::exec(d, "CREATE INDEX cheie1 ON nomopc(codsect,codord)");
    for (int s = 0; s <= 9; ++s)
      kb::exec(d, ("INSERT INTO nomopc VALUES('" + std::to_string(s) + "','','S" + std::to_string(s) +
                   "','SECTOR " + std::to_string(s) + "')")
                      .c_str());
    return d;
  }();
  return db;
}

void BM_Sin_SqliteTotals(benchmark::State& state) {
  makeAll();
  sqlite3* db = sqliteBase();
  const char* pick =
      "INSERT INTO ll70 SELECT b.tipunt,b.codsect,b.tipind,b.codind,b.codform,b.codord,"
      "coalesce(n.codclas,'**'),coalesce(n.texts,'**'),b.cur,b.val15,"
      "CASE WHEN b.cur<b.val15 THEN b.cur-b.val15 ELSE 0 END,CASE WHEN b.cur>b.val15 THEN b.cur-b.val15 ELSE 0 END,"
      "b.lab,b.codform FROM (SELECT *,CASE codform WHEN '26' THEN val03 WHEN '27' THEN val09 WHEN '28' THEN val04 "
      "ELSE val01 END AS cur,CASE codform WHEN '26' THEN '03/15' WHEN '27' THEN '09/15' WHEN '28' THEN '04/15' "
      "ELSE '01/15' END AS lab FROM untforin WHERE tipunt='1' AND codsect BETWEEN '0' AND '6' AND codform IN "
      "('01','05','17','18','19','25','26','27','28','40','41','42','43','44','45','46','47','48','49','50') "
      "ORDER BY tipunt,codsect,codord,codform,tipind,codind) b LEFT JOIN nomopc n ON n.codsect=b.codsect AND "
      "n.codord=b.codord WHERE b.cur<>b.val15";
  for (auto _ : state) {
    kb::exec(db, "BEGIN");
    kb::exec(db, "DELETE FROM ll70");
    kb::exec(db, pick);
    kb::exec(db, "COMMIT");
  }
}

void BM_K10_Rebuild(benchmark::State& state) {
  makeAll();
  tb::Table t = tb::Table::open(dir() / "big70.dbf", {tb::Access::Exclusive});
  for (auto _ : state) t.indexOn({bal::kK10, bal::kK10Key, ""});
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kLl70), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_K10_SqliteIndex(benchmark::State& state) {
  makeAll();
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    fs::remove(dir() / "peer70.sqlite");
    sqlite3_open((dir() / "peer70.sqlite").c_str(), &d);
    kb::exec(d, "PRAGMA journal_mode=OFF");
    kb::exec(d, "PRAGMA synchronous=OFF");
    kb::exec(d, "CREATE TABLE ll70(codclas,codform,codind,codord,col,val01)");
    kb::exec(d, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(d, "INSERT INTO ll70 VALUES(?,?,?,?,?,?)", -1, &st, nullptr);
    for (long i = 0; i < kLl70; ++i) {
      const std::string clas = "C" + std::to_string(i % 50), code = std::to_string(1000000 + (i * 7919) % 20000),
                        ord = std::to_string(1000000 + i / 20);
      sqlite3_bind_text(st, 1, clas.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, kForms[i % 20], -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 3, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 4, ord.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 5, i % 2 ? "01/05" : "02/06", -1, SQLITE_STATIC);
      sqlite3_bind_int64(st, 6, i);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    kb::exec(d, "COMMIT");
    return d;
  }();
  for (auto _ : state) {
    kb::exec(db, "DROP INDEX IF EXISTS k10");
    // SQLite breaks ties by rowid, as the tag does by record number.
    kb::exec(db, "CREATE INDEX k10 ON ll70(codclas,codform,substr(col,1,2),codind)");
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kLl70), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Sin_Check)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sin_SqliteTotals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sin_PlainScanBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_K10_Rebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_K10_SqliteIndex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
