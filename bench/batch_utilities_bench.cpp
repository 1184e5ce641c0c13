// Batch utilities against their peers: the detail-level blocking and a column move of a form
// over a 100,000-row batch, against SQLite's same UPDATEs over the same rows and indexes in one
// transaction; the horizontal check's working table and listing of its 30,000 differing rows
// against a plain scan of the batch. Each operation runs in a process of its own (solo.h) on a
// fresh copy of the batch, so its time and peak memory are its alone. Goals: faster than
// SQLite, within 5x of the scan, peak under 64 MiB.
//
// Files go under KEMPA_BENCH_DIR (default a folder in /tmp) and are removed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batches/batch.h"
#include "batches/blocaj.h"
#include "catalogue_tables.h"
#include "install/installer.h"
#include "platform/report/output.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"
#include "solo.h"
#include "sqlite_peer.h"

namespace {

namespace fs = std::filesystem;
using kempa::Decimal;
using namespace kempa::table;
using namespace kempa::bench;
namespace kr = kempa::report;

constexpr long kRows = 100000;
constexpr int kHolders = 300;
constexpr long kPer = kRows / kHolders + 1;
constexpr const char* kTypes[] = {"01", "02", "03", "07", "15", "16", "17", "50"};

fs::path dir() {
  static fs::path d = sharedBenchDir("batch_utilities");
  return d;
}

std::string holder(int h) { return std::to_string(4000000 + h); }
std::string sector(int h) { return std::to_string(1 + h % 7); }
int holderOf(long i) { return static_cast<int>(i / kPer); }
// Three rows in ten have a year that differs from the sum of its quarters.
bool differs(long i) { return i % 10 < 3; }
// Forms 21 and 20 alternate, so that the move touches half the rows.
std::string formOf(long i) { return i % 2 ? "20" : "21"; }
std::string typeOf(long i) { return kTypes[(i / 2) % 8]; }
std::string codeOf(long i) {
  char b[16];
  std::snprintf(b, sizeof b, "%02ld02%06ld", 51 + i % 20, i % kPer);
  return b;
}
long long amount(long i, int v) {
  if (v == 1) return 4000 + (differs(i) ? 10 : 0);
  if (v <= 5) return 1000;
  return 1000 + i % 977 + v;
}

Table fromCatalogue(const std::string& name, const fs::path& file) {
  return kempa::install::createTable(*catalogue().find(name), file);
}

void makePristine() {
  Table t = fromCatalogue("lot0000", dir() / "pristine.dbf");
  for (long i = 0; i < kRows; ++i) {
    const int h = holderOf(i);
    t.appendBlank();
    t.setStr("tipunt", "3");
    t.setStr("codsect", sector(h));
    t.setStr("codord", holder(h));
    t.setStr("codform", formOf(i));
    t.setStr("tipind", typeOf(i));
    t.setStr("codind", codeOf(i));
    t.setNum("nrval", Decimal(9));
    t.setStr("octbl", "n");
    for (int v = 1; v <= 15; ++v) t.setNum(kempa::batches::valField(v), Decimal(amount(i, v)));
  }
  t.close();
  Table n = fromCatalogue("nomdet", dir() / "nomdet.dbf");
  const char* modes[][4] = {{"02", "21", "16", "02"}, {"03", "21", "07", "  "}, {"02", "20", "10", "02"}};
  for (const auto& m : modes) {
    n.appendBlank();
    n.setStr("codvar", m[0]);
    n.setStr("codform", m[1]);
    n.setStr("tipinde", m[2]);
    n.setStr("tipindf", m[3]);
  }
  n.close();
  Table o = fromCatalogue("nomopc", dir() / "nomopc.dbf");
  for (int h = 0; h < kHolders; ++h) {
    o.appendBlank();
    o.setStr("tipunt", "3");
    o.setStr("codsect", sector(h));
    o.setStr("codord", holder(h));
    o.setStr("codclas", "1001");
    o.setStr("texts", "UNITATE " + std::to_string(h));
    o.setStr("nrrd", "1");
  }
  o.close();
  for (const kempa::install::LayoutDef& l : catalogue().layouts())
    if (l.name == "cap888") std::ofstream(dir() / (l.name + ".lay"), std::ios::binary) << l.text;

  fs::remove(dir() / "pristine.sqlite");
  sqlite3* db;
  sqlite3_open((dir() / "pristine.sqlite").c_str(), &db);
  std::string cols = "tipunt TEXT, codsect TEXT, codord TEXT, codform TEXT, tipind TEXT, codind TEXT, codsort TEXT, "
                     "nrval INTEGER, octv INTEGER, octbl TEXT";
  for (int i = 1; i <= 15; ++i) cols += ", val" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " INTEGER";
  exec(db, ("CREATE TABLE lot(" + cols + ")").c_str());
  exec(db, "CREATE INDEX titind ON lot(tipunt,codsect,codord,codform,tipind,codind)");
  exec(db, "CREATE INDEX indtit ON lot(codform,tipind,codind,tipunt,codsect,codord)");
  exec(db, "CREATE INDEX k1 ON lot(tipunt,codsect,codord,codform,substr(codind,3,2),substr(codind,1,2),tipind,"
           "substr(codind,5,10))");
  exec(db, "CREATE INDEX k2 ON lot(tipunt,codsect,codord,codform,substr(codsort,3,2),substr(codsort,1,2),"
           "substr(codsort,5,10))");
  exec(db, "CREATE TABLE nomdet(codvar TEXT, codform TEXT, tipinde TEXT, tipindf TEXT)");
  exec(db, "INSERT INTO nomdet VALUES('02','21','16','02'),('03','21','07',''),('02','20','10','02')");
  exec(db, "BEGIN");
  sqlite3_stmt* st;
  sqlite3_prepare_v2(db, "INSERT INTO lot VALUES('3',?,?,?,?,?,'',9,0,'n',?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st,
                     nullptr);
  for (long i = 0; i < kRows; ++i) {
    const int h = holderOf(i);
    const std::string s = sector(h), o2 = holder(h), f = formOf(i), ty = typeOf(i), c = codeOf(i);
    sqlite3_bind_text(st, 1, s.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, o2.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, f.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, ty.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, c.c_str(), -1, SQLITE_TRANSIENT);
    for (int v = 1; v <= 15; ++v) sqlite3_bind_int64(st, 5 + v, amount(i, v) * 100);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db, "COMMIT");
  sqlite3_close(db);
}

// A fresh copy of the batch and the database, outside the timed child.
void restore() {
  const auto over = fs::copy_options::overwrite_existing;
  for (const char* ext : {".dbf", ".cdx"})
    fs::copy_file(dir() / (std::string("pristine") + ext), dir() / (std::string("lot0102") + ext), over);
  fs::copy_file(dir() / "pristine.sqlite", dir() / "work.sqlite", over);
  for (const char* f : {"lverif.dbf", "lverif.cdx", "verifdef.txt"}) fs::remove(dir() / f);
}

sqlite3* database() {
  sqlite3* db;
  sqlite3_open((dir() / "work.sqlite").c_str(), &db);
  exec(db, "PRAGMA cache_size=-32768");
  return db;
}

// As the utility opens them: the batch shared, blocked as a whole for the pass.
long long blockKempa() {
  Table nomdet = Table::open(dir() / "nomdet.dbf");
  nomdet.setOrder("varfor");
  Table batch = Table::open(dir() / "lot0102.dbf");
  batch.setOrder("titind");
  long long n = kempa::batches::blocaj(batch, nomdet, Retry::forever(), {.totals = false, .sortKeys = false});
  batch.close();
  nomdet.close();
  return n;
}

// The same rules as one UPDATE: a row a detail mode of its form names as economic or functional
// type stays open ("n"), type "50" never.
long long blockSqlite() {
  sqlite3* db = database();
  exec(db, "BEGIN");
  exec(db, "UPDATE lot SET octbl = CASE WHEN tipind<>'50' AND EXISTS(SELECT 1 FROM nomdet d WHERE "
           "d.codform=lot.codform AND (d.tipinde=lot.tipind OR d.tipindf=lot.tipind)) THEN 'n' ELSE 'b' END");
  long long n = sqlite3_changes(db);
  exec(db, "COMMIT");
  sqlite3_close(db);
  return n;
}

// A move of column 03 into 07 on form 21, on the exclusive open, as the utility does it.
long long moveKempa() {
  Table batch = Table::open(dir() / "lot0102.dbf", {Access::Exclusive});
  const int from = batch.field("val03"), to = batch.field("val07"), form = batch.field("codform");
  long long n = replaceWhere(batch, [&](const Table& t) { return t.str(form) == "21"; },
                             [&](Table& t) {
                               t.setNum(to, t.num(from));
                               t.setNum(from, Decimal());
                             });
  batch.close();
  return n;
}

long long moveSqlite() {
  sqlite3* db = database();
  exec(db, "BEGIN");
  exec(db, "UPDATE lot SET val07=val03, val03=0 WHERE codform='21'");
  long long n = sqlite3_changes(db);
  exec(db, "COMMIT");
  sqlite3_close(db);
  return n;
}

// The check's own work: the differing rows by holder into the working table, then the layout
// over it to the listing file.
long long checkKempa() {
  Table batch = Table::open(dir() / "lot0102.dbf", {Access::Shared, true});
  Table nomopc = Table::open(dir() / "nomopc.dbf", {Access::Shared, true});
  nomopc.setOrder("cheie1");
  Table work = Table::createFrom(dir() / "lverif", batch, false);
  struct Differing {
    std::string holder;
    long recno;
    Decimal d;
  };
  std::vector<Differing> rows;
  const int fs = batch.field("codsect"), fo = batch.field("codord");
  int fv[5];
  for (int i = 0; i < 5; ++i) fv[i] = batch.field(kempa::batches::valField(i + 1));
  for (batch.goTop(); !batch.eof(); batch.skip()) {
    Decimal d = batch.num(fv[0]);
    for (int i = 1; i < 5; ++i) d = d - batch.num(fv[i]);
    if (!d.isZero()) rows.push_back({batch.str(fs) + batch.str(fo), batch.recno(), d});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Differing& a, const Differing& b) { return a.holder < b.holder; });
  const int f10 = work.field("val10");
  for (const Differing& r : rows) {
    batch.go(r.recno);
    work.appendBlank();
    work.setFrom(batch);
    work.setNum(f10, r.d);
  }
  work.flush();
  work.goTop();
  kr::Document doc = kr::runLayout(dir(), "cap888", work, {}, {{"nomopc", &nomopc}});
  kr::deliver(doc, kr::Output::toPrinterFile(kr::outputFile(dir(), "verifdef.")));
  const long long n = static_cast<long long>(rows.size());
  work.close();
  nomopc.close();
  batch.close();
  return n;
}

// Reading the same five amounts of every row, and nothing written.
long long checkScan() {
  Table batch = Table::open(dir() / "lot0102.dbf", {Access::Shared, true});
  int fv[5];
  for (int i = 0; i < 5; ++i) fv[i] = batch.field(kempa::batches::valField(i + 1));
  long long n = 0;
  for (batch.goTop(); !batch.eof(); batch.skip()) {
    Decimal d = batch.num(fv[0]);
    for (int i = 1; i < 5; ++i) d = d - batch.num(fv[i]);
    if (!d.isZero()) ++n;
  }
  batch.close();
  return n;
}

const Op kOps[] = {{"block/kempa", blockKempa}, {"block/sqlite", blockSqlite}, {"move/kempa", moveKempa},
                   {"move/sqlite", moveSqlite}, {"check/kempa", checkKempa},   {"check/scan", checkScan}};

Figures figures;

// One operation per iteration in a child on a fresh copy; `expect` the check it must return
// (-1: any).
void solo(benchmark::State& state, const char* name, long long expect) {
  static bool made = false;
  if (!made) {
    makePristine();
    made = true;
  }
  soloIterations(state, figures, name, expect, dir() / "solo.txt", restore);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsRate);
}

constexpr long long kDiffering = kRows / 10 * 3;

void BM_Block_Kempa(benchmark::State& s) { solo(s, "block/kempa", kRows); }
void BM_Block_Sqlite(benchmark::State& s) { solo(s, "block/sqlite", kRows); }
void BM_MoveColumn_Kempa(benchmark::State& s) { solo(s, "move/kempa", kRows / 2); }
void BM_MoveColumn_Sqlite(benchmark::State& s) { solo(s, "move/sqlite", kRows / 2); }
void BM_Check_Kempa(benchmark::State& s) { solo(s, "check/kempa", kDiffering); }
void BM_Check_Scan(benchmark::State& s) { solo(s, "check/scan", kDiffering); }

void BM_Cleanup(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
}

BENCHMARK(BM_Block_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Block_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveColumn_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveColumn_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check_Scan)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

void printRatios() {
  std::printf("\nRatios of this run (%ld rows, %d holders, %lld listed; best time of each operation):\n", kRows,
              kHolders, kDiffering);
  figures.ratio("blocking: engine / SQLite", "block/kempa", "block/sqlite");
  figures.ratio("column move: engine / SQLite", "move/kempa", "move/sqlite");
  figures.ratio("check and listing: engine / plain scan", "check/kempa", "check/scan");
  figures.printPeaks();
}

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv, kOps, dir(), printRatios); }
