// The central update against SQLite: a 10,000-row batch (every row marked, 300 holders of
// sectors 1 to 7, 34 indicators each) taken over into a central base of 1,000,000 rows, opened
// shared with row locks as in network mode; `actdat` (unit rows and differences) and `actcen`
// (total rows of the sector, of "0" and of "3") timed apart. SQLite does the same keyed reads
// and updates of the unit rows and the same additions to the total rows in one transaction,
// amounts as integer cents, with the base's three keys as indexes.
//
// Rows of the base: KEMPA_BENCH_ROWS (default 1,000,000). Files go under KEMPA_BENCH_DIR
// (default a folder in /tmp) and are removed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "batches/central_update.h"
#include "central_rows.h"
#include "common/run.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/table/table.h"

namespace {

namespace fs = std::filesystem;
using kempa::Decimal;
using namespace kempa::table;
using namespace kempa::bench;

constexpr int kHolders = 300;
constexpr int kIndicators = 34;
constexpr long kBatchRows = 10000;

long rows() { return kempa::bench::benchRows(); }

fs::path dir() {
  static fs::path d = [] {
    fs::path p = kempa::bench::benchDirWithData("central-update");
    fs::create_directories(p / "work");
    return p;
  }();
  return d;
}

// One row of the batch: holder h, indicator k (form 20 with 3 values, or 21 with 4).
struct BatchRow {
  std::string key;  // 30 characters
  int nrval;
  std::array<long long, 4> oldCents, newCents;
  char sector;
};

std::vector<BatchRow> batchRows() {
  std::vector<BatchRow> v;
  for (int h = 0; h < kHolders && static_cast<long>(v.size()) < kBatchRows; ++h)
    for (int k = 0; k < kIndicators && static_cast<long>(v.size()) < kBatchRows; ++k) {
      char buf[40];
      char sector = static_cast<char>('1' + h % 7);
      bool revenue = k < 10;
      std::snprintf(buf, sizeof buf, "3%c9%09d%s01%-14s", sector, h, revenue ? "20" : "21",
                    (std::string(revenue ? "07" : "51") + (k < 10 ? "0" : "") + std::to_string(k)).c_str());
      BatchRow r{buf, revenue ? 3 : 4, {}, {}, sector};
      for (int j = 0; j < 4; ++j) {
        r.oldCents[j] = 100LL * (h + k + j);
        r.newCents[j] = r.oldCents[j] + 1000 + h;
      }
      v.push_back(r);
    }
  return v;
}

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Totals by indicator and sector ("0" and "3" included) of the batch rows' old values.
std::map<std::string, std::array<long long, 4>> oldTotals(const std::vector<BatchRow>& b) {
  std::map<std::string, std::array<long long, 4>> t;
  for (const BatchRow& r : b) {
    std::string ind = r.key.substr(12, 18);
    std::vector<char> sectors = {r.sector, '0'};
    if (r.sector == '1' || r.sector == '2') sectors.push_back('3');
    for (char s : sectors) {
      auto& a = t[ind + s];
      for (int j = 0; j < r.nrval; ++j) a[j] += r.oldCents[j];
    }
  }
  return t;
}

void setKey(Table& t, const std::string& key) {
  int off = 0;
  for (int f = 0; f < 6; ++f) {
    t.setStr(f, key.substr(off, kKeyWidths[f]));
    off += kKeyWidths[f];
  }
}

kempa::Run makeRun() {
  kempa::Run run;
  run.workdir = dir() / "work";
  run.retea = "d";
  run.cale = (dir() / "data").string() + "/";
  return run;
}

// The batch `lot0102`, every row marked, its new values raised by `raise` cents.
void writeBatch(long long raise) {
  kempa::install::Catalogue all = kempa::install::systemCatalogue();
  Table t = kempa::install::createTable(*all.find("lot0000"), dir() / "work" / "lot0102.dbf");
  for (const BatchRow& r : batchRows()) {
    t.appendBlank();
    setKey(t, r.key);
    t.setNum("nrval", r.nrval);
    t.setNum("octv", 1);
    for (int j = 0; j < r.nrval; ++j) t.setNum("val" + two(j + 1), Decimal::fromScaled(r.newCents[j] + raise, 2));
  }
  t.close();
}

// The base, the variant and the batch for the engine; built once.
void prepareKempa() {
  static bool done = false;
  if (done) return;
  done = true;
  auto b = batchRows();
  {
    Table t = Table::create(dir() / "data" / "untforin", fields(), tags());
    long filler = rows() - static_cast<long>(b.size());
    for (long i = 0; i < filler; ++i) appendRow(t, makeRow(i));
    for (const BatchRow& r : b) {
      t.appendBlank();
      setKey(t, r.key);
      for (int j = 0; j < r.nrval; ++j) t.setNum(6 + j, Decimal::fromScaled(r.oldCents[j], 2));
    }
    for (auto& [k, a] : oldTotals(b)) {
      t.appendBlank();
      setKey(t, std::string("1") + k.back() + std::string(10, ' ') + k.substr(0, 18));
      for (int j = 0; j < 4; ++j) t.setNum(6 + j, Decimal::fromScaled(a[j], 2));
    }
    t.close();
  }
  kempa::install::Catalogue all = kempa::install::systemCatalogue();
  kempa::install::Catalogue c;
  c.add(*all.find("lx"));
  c.add(*all.find("untjurx"));
  c.add(*all.find("lot0000"));
  kempa::install::TableDef v = *all.find("variante");
  for (int j = 1; j <= 3; ++j) v.rows.push_back({"02", "20", two(j), two(j), "3"});
  for (int j = 1; j <= 4; ++j) v.rows.push_back({"02", "21", two(j), two(j), "4"});
  c.add(v);
  std::ofstream log("/dev/null");
  kempa::install::installTables(c, dir() / "work", dir() / "data", false, log);
  writeBatch(0);
  // The setup on disk before anything is timed, as the peer's setup commit leaves its own:
  // else the take-over's first sync writes out the base just built.
  ::sync();
}

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The engine's times of the two steps, for the ratios the peer's benchmarks print.
double& kempaActdat() {
  static double t = 0;
  return t;
}
double& kempaActcen() {
  static double t = 0;
  return t;
}

// The batch's total rows (indicator + sector) with their first four values in cents.
using Totals = std::map<std::string, std::array<Decimal, 4>>;
Totals& kempaTotals() {
  static Totals t;
  return t;
}

void BM_TakeOver_actdat(benchmark::State& state) {
  prepareKempa();
  kempa::Run run = makeRun();
  rusage before{}, after{};
  for (auto _ : state) {
    ::getrusage(RUSAGE_SELF, &before);
    Clock::time_point begin = Clock::now();
    kempa::batches::actdat(run, "02", "01");
    kempaActdat() = ms(Clock::now() - begin);
    ::getrusage(RUSAGE_SELF, &after);
  }
  if (run.varer) state.SkipWithError("actdat failed");
  // Where the time of one take-over went: user and kernel time, page faults, switches.
  auto usec = [](const timeval& a, const timeval& b) { return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_usec - a.tv_usec) / 1e3; };
  state.counters["user_ms"] = usec(before.ru_utime, after.ru_utime);
  state.counters["sys_ms"] = usec(before.ru_stime, after.ru_stime);
  state.counters["minflt"] = static_cast<double>(after.ru_minflt - before.ru_minflt);
  state.counters["ivcsw"] = static_cast<double>(after.ru_nivcsw - before.ru_nivcsw);
  state.counters["vcsw"] = static_cast<double>(after.ru_nvcsw - before.ru_nvcsw);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kBatchRows), benchmark::Counter::kIsRate);
}

void BM_TakeOver_actcen(benchmark::State& state) {
  kempa::Run run = makeRun();
  for (auto _ : state) {
    Clock::time_point begin = Clock::now();
    kempa::batches::actcen(run);
    kempaActcen() = ms(Clock::now() - begin);
  }
  if (run.varer) state.SkipWithError("actcen failed");
  Table t = Table::open(dir() / "data" / "untforin", {.readOnly = true});
  t.setOrder("indtit");
  for (auto& [k, a] : oldTotals(batchRows())) {
    if (!t.seek(k.substr(0, 18) + "1" + k.back())) continue;
    auto& got = kempaTotals()[k];
    for (int j = 0; j < 4; ++j) got[j] = t.num(6 + j);
  }
}

// ---- SQLite ---------------------------------------------------------------------------------

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err);
    std::abort();
  }
}

sqlite3* db() {
  static sqlite3* d = [] {
    sqlite3* h;
    fs::remove(dir() / "untforin.sqlite");
    sqlite3_open((dir() / "untforin.sqlite").c_str(), &h);
    exec(h, "PRAGMA cache_size=-65536");
    std::string cols = "tipunt TEXT, codsect TEXT, codord TEXT, codform TEXT, tipind TEXT, codind TEXT";
    for (int i = 1; i <= 15; ++i) cols += ", val" + two(i) + " INTEGER";
    exec(h, ("CREATE TABLE untforin(" + cols + ")").c_str());
    exec(h, "CREATE INDEX titind ON untforin(tipunt,codsect,codord,codform,tipind,codind)");
    exec(h, "CREATE INDEX indtit ON untforin(codform,tipind,codind,tipunt,codsect,codord)");
    exec(h, "CREATE INDEX k1 ON untforin(tipunt,codsect,codord,codform,substr(codind,3,2),"
            "substr(codind,1,2),tipind,substr(codind,5,10))");
    exec(h, "BEGIN");
    sqlite3_stmt* st;
    sqlite3_prepare_v2(h, "INSERT INTO untforin VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    auto insert = [&](const std::string& key, const long long* cents, int n) {
      int off = 0;
      for (int f = 0; f < 6; ++f) {
        sqlite3_bind_text(st, f + 1, key.c_str() + off, kKeyWidths[f], SQLITE_TRANSIENT);
        off += kKeyWidths[f];
      }
      for (int k = 0; k < 15; ++k) sqlite3_bind_int64(st, 7 + k, k < n ? cents[k] : 0);
      sqlite3_step(st);
      sqlite3_reset(st);
    };
    auto b = batchRows();
    long filler = rows() - static_cast<long>(b.size());
    for (long i = 0; i < filler; ++i) {
      Row r = makeRow(i);
      insert(std::string(r.key, 30), r.cents, 15);
    }
    for (const BatchRow& r : b) insert(r.key, r.oldCents.data(), r.nrval);
    for (auto& [k, a] : oldTotals(b))
      insert(std::string("1") + k.back() + std::string(10, ' ') + k.substr(0, 18), a.data(), 4);
    sqlite3_finalize(st);
    exec(h, "COMMIT");
    return h;
  }();
  return d;
}

struct Diff {
  std::string ind;
  char sector;
  int n;
  std::array<long long, 4> d;
};
std::vector<Diff>& diffs() {
  static std::vector<Diff> v;
  return v;
}

void bindKey(sqlite3_stmt* st, int first, const std::string& key, int fields) {
  int off = 0;
  for (int f = 0; f < fields; ++f) {
    sqlite3_bind_text(st, first + f, key.c_str() + off, kKeyWidths[f], SQLITE_TRANSIENT);
    off += kKeyWidths[f];
  }
}

// The peer's unit rows run inside the transaction its totals commit: the take-over whole
// (both steps, each side's commit in) is the like-for-like figure.
double& sqliteUnitRows() {
  static double t = 0;
  return t;
}

void BM_Sqlite_UnitRows(benchmark::State& state) {
  sqlite3* h = db();
  auto b = batchRows();
  double sqliteTime = 0;
  for (auto _ : state) {
    Clock::time_point begin = Clock::now();
    exec(h, "BEGIN");
    sqlite3_stmt *sel, *upd;
    sqlite3_prepare_v2(h, "SELECT rowid, val01, val02, val03, val04 FROM untforin INDEXED BY titind WHERE "
                          "tipunt=? AND codsect=? AND codord=? AND codform=? AND tipind=? AND codind=?", -1, &sel, nullptr);
    sqlite3_prepare_v2(h, "UPDATE untforin SET val01=?, val02=?, val03=?, val04=? WHERE rowid=?", -1, &upd, nullptr);
    diffs().clear();
    for (const BatchRow& r : b) {
      bindKey(sel, 1, r.key, 6);
      if (sqlite3_step(sel) != SQLITE_ROW) std::abort();
      long long rowid = sqlite3_column_int64(sel, 0);
      Diff d{r.key.substr(12, 18), r.sector, r.nrval, {}};
      std::array<long long, 4> now{};
      for (int j = 0; j < 4; ++j) {
        long long old = sqlite3_column_int64(sel, 1 + j);
        now[j] = j < r.nrval ? r.newCents[j] : old;
        d.d[j] = now[j] - old;
      }
      sqlite3_reset(sel);
      for (int j = 0; j < 4; ++j) sqlite3_bind_int64(upd, 1 + j, now[j]);
      sqlite3_bind_int64(upd, 5, rowid);
      sqlite3_step(upd);
      sqlite3_reset(upd);
      diffs().push_back(d);
    }
    sqlite3_finalize(sel);
    sqlite3_finalize(upd);
    sqliteTime = ms(Clock::now() - begin);
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kBatchRows), benchmark::Counter::kIsRate);
  state.counters["ratio_actdat"] = kempaActdat() / sqliteTime;
  sqliteUnitRows() = sqliteTime;
}

void BM_Sqlite_Totals(benchmark::State& state) {
  sqlite3* h = db();
  double sqliteTime = 0;
  for (auto _ : state) {
    Clock::time_point begin = Clock::now();
    std::map<std::string, std::array<long long, 4>> sums;
    for (const Diff& d : diffs()) {
      std::vector<char> sectors = {d.sector, '0'};
      if (d.sector == '1' || d.sector == '2') sectors.push_back('3');
      for (char s : sectors)
        for (int j = 0; j < d.n; ++j) sums[d.ind + s][j] += d.d[j];
    }
    sqlite3_stmt* upd;
    sqlite3_prepare_v2(h, "UPDATE untforin INDEXED BY indtit SET val01=val01+?, val02=val02+?, val03=val03+?, "
                          "val04=val04+? WHERE codform=? AND tipind=? AND codind=? AND tipunt='1' AND codsect=?", -1, &upd, nullptr);
    for (auto& [k, a] : sums) {
      for (int j = 0; j < 4; ++j) sqlite3_bind_int64(upd, 1 + j, a[j]);
      sqlite3_bind_text(upd, 5, k.c_str(), 2, SQLITE_TRANSIENT);
      sqlite3_bind_text(upd, 6, k.c_str() + 2, 2, SQLITE_TRANSIENT);
      sqlite3_bind_text(upd, 7, k.c_str() + 4, 14, SQLITE_TRANSIENT);
      sqlite3_bind_text(upd, 8, k.c_str() + 18, 1, SQLITE_TRANSIENT);
      sqlite3_step(upd);
      sqlite3_reset(upd);
    }
    sqlite3_finalize(upd);
    exec(h, "COMMIT");
    sqliteTime = ms(Clock::now() - begin);
  }
  state.counters["ratio_actcen"] = kempaActcen() / sqliteTime;
  state.counters["ratio_takeover"] = (kempaActdat() + kempaActcen()) / (sqliteUnitRows() + sqliteTime);
  // The same total rows on both sides.
  sqlite3_stmt* get;
  sqlite3_prepare_v2(h, "SELECT val01, val02, val03, val04 FROM untforin INDEXED BY indtit WHERE codform=? AND "
                        "tipind=? AND codind=? AND tipunt='1' AND codsect=?", -1, &get, nullptr);
  Totals peer;
  for (auto& [k, a] : oldTotals(batchRows())) {
    sqlite3_bind_text(get, 1, k.c_str(), 2, SQLITE_TRANSIENT);
    sqlite3_bind_text(get, 2, k.c_str() + 2, 2, SQLITE_TRANSIENT);
    sqlite3_bind_text(get, 3, k.c_str() + 4, 14, SQLITE_TRANSIENT);
    sqlite3_bind_text(get, 4, k.c_str() + 18, 1, SQLITE_TRANSIENT);
    if (sqlite3_step(get) == SQLITE_ROW)
      for (int j = 0; j < 4; ++j) peer[k][j] = Decimal::fromScaled(sqlite3_column_int64(get, j), 2);
    sqlite3_reset(get);
  }
  sqlite3_finalize(get);
  if (!kempaTotals().empty() && peer != kempaTotals()) state.SkipWithError("the total rows differ from the engine's");
}

// A second figure beside the first: the same workstation's next take-over, its journal page,
// progress and `l1` already made, a batch with other values (not compared with the peer's).
void BM_TakeOver_actdat_again(benchmark::State& state) {
  kempa::Run run = makeRun();
  writeBatch(500);
  ::sync();
  double t = 0;
  for (auto _ : state) {
    Clock::time_point begin = Clock::now();
    kempa::batches::actdat(run, "02", "01");
    t = ms(Clock::now() - begin);
  }
  if (run.varer) state.SkipWithError("actdat failed");
  Table l1 = Table::open(dir() / "work" / "l1", {.readOnly = true});
  if (l1.recordCount() != kBatchRows) state.SkipWithError("a row of the batch left no difference");
  state.counters["ratio_actdat_again"] = t / sqliteUnitRows();
}

void BM_Cleanup(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3_close(db());
    fs::remove_all(dir());
  }
}

}  // namespace

BENCHMARK(BM_TakeOver_actdat)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeOver_actcen)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_UnitRows)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_Totals)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeOver_actdat_again)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

BENCHMARK_MAIN();
