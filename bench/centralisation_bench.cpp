// The centralisation: the rebuild of a 1,000,000-row central base from the gathered table (7
// sectors, composite units present) against copying the gathered table's file and against
// SQLite doing the same work (unit rows by key, totals by indicator for all sectors, each
// sector and the composite, in one transaction, amounts as integer cents); the gathering of
// 100 batches of 10,000 rows of distinct holders and a 100,000-row merge into a 1,000,000-row
// data-path l4, each against copying the files it reads. Peak memory of the rebuild is reported as peak_MiB.
//
// Files go under KEMPA_BENCH_DIR (default a folder in /tmp) and are removed at the end, unless
// KEMPA_BENCH_KEEP is set.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "central_rows.h"
#include "centralisation/centralisation.h"
#include "centralisation/rebuild.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/base/clock.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"

namespace {

namespace fs = std::filesystem;
using kempa::Decimal;
using namespace kempa::table;
namespace kc = kempa::centralisation;
namespace key = kempa::screen::key;

constexpr long kBaseRows = 1000000;
constexpr long kBatchRows = 10000;
constexpr int kBatches = 100;
constexpr long kMergeRows = 100000;

fs::path dir() {
  static fs::path d = kempa::bench::benchDir("centralisation");
  return d;
}

using kempa::bench::catalogue;

Table make(const std::string& name, const fs::path& file, bool tags = true) {
  kempa::install::TableDef def = *catalogue().find(name);
  if (!tags) def.tags.clear();
  return kempa::install::createTable(def, file);
}

// One gathered row: key and cents.
struct Row {
  std::string sect, ord, form, type, ind;
  long long cents[15];
};

// Row `i`: holder by holder (500 rows each, 7 sectors), one holder in 40 of the composite list;
// every holder reports the same 500 indicators, as the batches of one variant do.
Row makeRow(long i, std::mt19937_64& rng) {
  Row r;
  long unit = i / 500, line = i % 500;
  r.sect = std::to_string(1 + unit % 7);
  r.ord = unit % 40 == 0 ? "13574005" + std::to_string(unit % 100) : std::to_string(1000000 + unit);
  char b[32];
  std::snprintf(b, sizeof b, "%02ld", 20 + line / 50);
  r.form = b;
  std::snprintf(b, sizeof b, "%02ld", 1 + line % 20);
  r.type = b;
  std::snprintf(b, sizeof b, "%06ld", 510000 + line * 37);
  r.ind = b;
  for (auto& c : r.cents) c = static_cast<long long>(rng() % 2000000000) - 1000000000;
  return r;
}

void append(Table& t, const Row& r) {
  t.appendBlank();
  t.setStr(0, "3");
  t.setStr(1, r.sect);
  t.setStr(2, r.ord);
  t.setStr(3, r.form);
  t.setStr(4, r.type);
  t.setStr(5, r.ind);
  t.setNum(7, Decimal(4));
  t.setNum(8, Decimal(1));
  t.setStr(9, "n");
  for (int k = 0; k < 15; ++k) t.setNum(10 + k, Decimal::fromScaled(r.cents[k], 2));
}

// With `distinct`, every composite holder has a code of its own, so that no two holders share
// a key (the batches of one gathering are of distinct holders).
void fill(const fs::path& file, const std::string& def, long from, long n, bool tags, unsigned seed,
          bool distinct = false) {
  Table t = make(def, file, tags);
  std::mt19937_64 rng(seed);
  for (long i = from; i < from + n; ++i) {
    Row r = makeRow(i, rng);
    const long unit = i / 500;
    if (distinct && unit % 40 == 0) {
      char b[16];
      std::snprintf(b, sizeof b, "13574005%02ld", unit / 40 % 100);
      r.ord = b;
    }
    append(t, r);
  }
  t.close();
}

// A run over directory `d` in single-user mode (or network with `data`).
struct Station {
  kempa::ManualClock clock;
  kempa::screen::ScriptedTerminal term{clock};
  kempa::Run run;
  Station(const fs::path& work, const fs::path& data) {
    run.workdir = work;
    run.terminal = &term;
    run.clock = &clock;
    run.parol = kempa::Role::administrator;
    run.retea = work == data ? "n" : "d";
    run.cale = work == data ? "" : data.string() + "/";
  }
};

void installCommon(const fs::path& work, const fs::path& data) {
  make("erori", data / "erori.dbf").close();
  Table nd = make("nomdet", data / "nomdet.dbf");
  kempa::install::appendRows(nd, *catalogue().find("nomdet"), {{"02", "20", "10", "02"}});
  nd.close();
  for (const char* n : {"l3x", "l4x", "vard", "lot0000"}) make(n, work / (std::string(n) + ".dbf")).close();
  make("untforin", data / "untforin.dbf").close();
}

long peakKiB() {
  std::ifstream s("/proc/self/status");
  std::string line;
  while (std::getline(s, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

fs::path rebuildDir() {
  static fs::path d = [] {
    fs::path p = dir() / "rebuild";
    fs::create_directories(p);
    installCommon(p, p);
    fill(p / "l4.dbf", "l4x", 0, kBaseRows, false, 7);
    return p;
  }();
  return d;
}

// The gathered table holds keys twice (the composite holders of codord "13574005" + unit % 100
// repeat every 1,400 units, in the same sector): the rebuild asks whether to go on, "d" keeps
// the later row of each key, and Enter closes the closing message. The base must then hold
// the unit rows and the totals, or the benchmark measured an abandoned rebuild.
void BM_Rebuild(benchmark::State& state) {
  fs::path d = rebuildDir();
  Station s(d, d);
  double peak = 0;
  for (auto _ : state) {
    s.term.type("d").press(key::Enter);
    resetPeak();
    kc::rebuild(s.run, *kc::rebuildConfig("cends"));
    peak = static_cast<double>(peakKiB()) / 1024.0;
    if (s.run.varer) state.SkipWithError("rebuild failed");
    if (s.term.pending() != 0) state.SkipWithError("rebuild did not take its answers: abandoned");
  }
  long rows = Table::open(d / "untforin.dbf", {Access::Shared, true}).recordCount();
  state.counters["peak_MiB"] = peak;
  state.counters["rows"] = static_cast<double>(rows);
  if (rows < kBaseRows * 9 / 10) state.SkipWithError("the new base lacks the unit rows");
}

void BM_CopyGatheredFile(benchmark::State& state) {
  fs::path d = rebuildDir();
  for (auto _ : state) fs::copy_file(d / "l4.dbf", d / "copy.dbf", fs::copy_options::overwrite_existing);
  fs::remove(d / "copy.dbf");
}

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err);
    sqlite3_free(err);
  }
}

// SQLite: the gathered rows in a table; the rebuild makes the base with its unit rows in key
// order, the totals by indicator (all sectors, each sector, the composite) and its two keys.
void BM_RebuildSqlite(benchmark::State& state) {
  fs::path file = dir() / "cen.sqlite";
  sqlite3* db;
  sqlite3_open(file.c_str(), &db);
  exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  std::string vals, sums, cols;
  for (int i = 1; i <= 15; ++i) {
    vals += ",v" + std::to_string(i) + " INTEGER";
    sums += ",SUM(v" + std::to_string(i) + ")";
    cols += ",v" + std::to_string(i);
  }
  exec(db, ("CREATE TABLE l4(tipunt,codsect,codord,codform,tipind,codind" + vals + ")").c_str());
  exec(db, "BEGIN");
  sqlite3_stmt* st;
  sqlite3_prepare_v2(db, "INSERT INTO l4 VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  std::mt19937_64 rng(7);
  for (long i = 0; i < kBaseRows; ++i) {
    Row r = makeRow(i, rng);
    sqlite3_bind_text(st, 1, "3", 1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, r.sect.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, r.ord.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, r.form.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, r.type.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 6, r.ind.c_str(), -1, SQLITE_TRANSIENT);
    for (int k = 0; k < 15; ++k) sqlite3_bind_int64(st, 7 + k, r.cents[k]);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db, "COMMIT");
  std::string key = "tipunt,codsect,codord,codform,tipind,codind";
  std::string ind = "codform,tipind,codind";
  std::string body =
      "BEGIN; DROP TABLE IF EXISTS base;"
      "CREATE TABLE base(" + key + cols + ");"
      "INSERT INTO base SELECT " + key + cols + " FROM l4 WHERE TRIM(codord)<>'' AND codord NOT LIKE 'TOTC00%' ORDER BY " + key + ";"
      "INSERT INTO base SELECT '1','0','', " + ind + sums + " FROM l4 GROUP BY " + ind + " ORDER BY " + ind + ";"
      "INSERT INTO base SELECT '1',codsect,''," + ind + sums + " FROM l4 GROUP BY codsect," + ind + " ORDER BY codsect," + ind + ";"
      "INSERT INTO base SELECT '1','3',''," + ind + sums + " FROM l4 WHERE codord LIKE '13574005%' GROUP BY " + ind + " ORDER BY " + ind + ";"
      "CREATE INDEX titind ON base(" + key + "); CREATE INDEX indtit ON base(" + ind + ",tipunt,codsect,codord);"
      "COMMIT;";
  for (auto _ : state) exec(db, body.c_str());
  sqlite3_close(db);
  fs::remove(file);
}

// The copy made durable as the rebuild's and the gathering's outputs are: synced before it counts.
void syncFile(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0) std::abort();
  ::close(fd);
}

void BM_CopyGatheredFileSynced(benchmark::State& state) {
  fs::path d = rebuildDir();
  for (auto _ : state) {
    fs::copy_file(d / "l4.dbf", d / "copy.dbf", fs::copy_options::overwrite_existing);
    syncFile(d / "copy.dbf");
  }
  fs::remove(d / "copy.dbf");
}

fs::path gatherDir() {
  static fs::path d = [] {
    fs::path p = dir() / "gather";
    fs::create_directories(p);
    installCommon(p, p);
    for (int i = 1; i <= kBatches; ++i) {
      char code[8];
      if (i <= 99) std::snprintf(code, sizeof code, "%02d", i);
      else std::snprintf(code, sizeof code, "A%d", i - 100);
      fill(p / ("lot" + std::string(code) + "02.dbf"), "lot0000", (i - 1) * kBatchRows, kBatchRows, true,
           static_cast<unsigned>(10 + i), true);
    }
    return p;
  }();
  return d;
}

void BM_Gather100Batches(benchmark::State& state) {
  fs::path d = gatherDir();
  Station s(d, d);
  for (auto _ : state) {
    s.term.line("02").press(key::Enter).press(key::Enter);
    kc::precends(s.run);
    if (s.run.bifa1 != 1) state.SkipWithError("gathering failed");
    state.PauseTiming();
    const long gathered = Table::open(d / "l4.dbf", {Access::Shared, true}).recordCount();
    if (gathered != kBatches * kBatchRows || fs::exists(d / "dublel4.txt"))
      state.SkipWithError("the gathered table lacks rows or lists duplicates");
    state.ResumeTiming();
  }
}

// The batches' data and index files of the gathering's folder.
std::vector<fs::path> batchFiles(const fs::path& d) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(d))
    if (e.path().filename().string().rfind("lot", 0) == 0 && e.path().filename().string().size() == 11)
      files.push_back(e.path());
  return files;
}

// The same over batches whose rows all carry a take-over mark, as a first gathering after a
// take-over meets them (the gathering above meets them cleared from its second run on).
void BM_Gather100BatchesMarked(benchmark::State& state) {
  fs::path d = gatherDir();
  Station s(d, d);
  const Assignment mark[] = {{"octv", "1"}};
  for (auto _ : state) {
    state.PauseTiming();
    for (const fs::path& f : batchFiles(d))
      if (f.extension() == ".dbf") {
        Table t = Table::open(f, {Access::Exclusive});
        replaceWhere(t, {}, mark);
      }
    ::sync();
    state.ResumeTiming();
    s.term.line("02").press(key::Enter).press(key::Enter);
    kc::precends(s.run);
    if (s.run.bifa1 != 1) state.SkipWithError("gathering failed");
  }
}

void BM_CopyBatchFiles(benchmark::State& state) {
  fs::path d = gatherDir();
  fs::create_directories(d / "copy");
  for (auto _ : state)
    for (const fs::path& f : batchFiles(d))
      fs::copy_file(f, d / "copy" / f.filename(), fs::copy_options::overwrite_existing);
  fs::remove_all(d / "copy");
}

void BM_CopyBatchFilesSynced(benchmark::State& state) {
  fs::path d = gatherDir();
  fs::create_directories(d / "copy");
  for (auto _ : state)
    for (const fs::path& f : batchFiles(d)) {
      fs::copy_file(f, d / "copy" / f.filename(), fs::copy_options::overwrite_existing);
      syncFile(d / "copy" / f.filename());
    }
  fs::remove_all(d / "copy");
}

fs::path mergeDir() {
  static fs::path d = [] {
    fs::path p = dir() / "merge";
    fs::create_directories(p / "data");
    installCommon(p, p / "data");
    fill(p / "data" / "l4.dbf", "l4x", 0, kBaseRows, false, 7);
    {
      Table t = Table::open(p / "data" / "l4.dbf", {Access::Exclusive});
      for (const auto& tag : catalogue().find("l4")->tags) t.indexOn({tag.name, tag.key, tag.forExpr});
    }
    // Half the station's rows are on the server already, half are new.
    fill(p / "station.dbf", "l4x", kBaseRows - kMergeRows / 2, kMergeRows, false, 99);
    for (const char* e : {".dbf", ".cdx"})
      fs::copy_file(p / "data" / (std::string("l4") + e), p / (std::string("server") + e));
    return p;
  }();
  return d;
}

void BM_Merge100kInto1M(benchmark::State& state) {
  fs::path d = mergeDir();
  Station s(d, d / "data");
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* e : {".dbf", ".cdx"})
      fs::copy_file(d / (std::string("server") + e), d / "data" / (std::string("l4") + e), fs::copy_options::overwrite_existing);
    fs::copy_file(d / "station.dbf", d / "l4.dbf", fs::copy_options::overwrite_existing);
    s.term.type("d").press(key::Enter);
    state.ResumeTiming();
    kc::fuziune(s.run);
    if (s.run.bifa2 != 1) state.SkipWithError("merge failed");
  }
}

void BM_CopyMergeFiles(benchmark::State& state) {
  fs::path d = mergeDir();
  for (auto _ : state) {
    for (const char* e : {".dbf", ".cdx"})
      fs::copy_file(d / (std::string("server") + e), d / (std::string("copy") + e), fs::copy_options::overwrite_existing);
    fs::copy_file(d / "station.dbf", d / "copy2.dbf", fs::copy_options::overwrite_existing);
  }
}

BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CopyGatheredFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CopyGatheredFileSynced)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RebuildSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Gather100Batches)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Gather100BatchesMarked)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CopyBatchFiles)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CopyBatchFilesSynced)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Merge100kInto1M)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CopyMergeFiles)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());  // kept to compare the files made
  return 0;
}
