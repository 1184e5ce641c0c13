// Batches against SQLite: blocaj over a 100,000-row batch (the capture waits on it at every
// opening; goal under 2 s), from the file and on a batch open shared, and a generation of 300 holders by every chapter of form 21. SQLite
// works on the same rows with the same four keys as indexes, in one transaction, amounts as
// integer cents.
//
// Files go under KEMPA_BENCH_DIR (default a folder in /tmp) and are removed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "central_rows.h"
#include "batches/blocaj.h"
#include "batches/gelot.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"

namespace {

namespace fs = std::filesystem;
using kempa::Decimal;
using namespace kempa::table;
namespace kb = kempa::batches;

constexpr long kBlocajRows = 100000;
constexpr int kHolders = 300;
// Chapter codes start at 51 and must stay two digits wide, so this can go up to 49 (51 + 48 = 99).
// At 30 the codes run from 51 to 80 and nomind gets 30 x 10 = 300 rows.
constexpr int kChapters = 30;  // each with 3 subchapters of 2 paragraphs: 10 indicators

// The static keeps the folder chosen on the first call, so every helper and the removal in main
// work on the same path.
fs::path dir() {
  static fs::path d = kempa::bench::benchDir("batches");
  return d;
}

// The name must be one the system catalogue holds, since the result of find is dereferenced at
// once. The catalogue stays in a local so that the definition outlives the createTable call.
Table createFromCatalogue(const std::string& name, const fs::path& file) {
  kempa::install::Catalogue c = kempa::install::systemCatalogue();
  return kempa::install::createTable(*c.find(name), file);
}

// Seven digits for every holder, so text order in the keys equals numeric order.
std::string holder(int h) {
  char b[16];
  std::snprintf(b, sizeof b, "%d", 4000000 + h);
  return b;
}
std::string sector(int h) { return std::to_string(1 + h % 7); }

// The rows of the blocaj batch: holder by holder, forms 20 and 21, every type of the
// combinations, codes made from the row number.
struct BatchRow {
  // The order of the members matters: batchRows fills them by position.
  std::string sect, ord, form, type, code;
};
std::vector<BatchRow> batchRows() {
  static const char* types[] = {"01", "02", "03", "09", "10", "13", "14", "25", "50"};
  std::vector<BatchRow> out;
  // Rounded up to 334 rows a holder, so that the last row, 99999, falls to holder 299. With 333 it
  // would fall to a 301st holder. The last holder gets the remaining 134 rows.
  long per = kBlocajRows / kHolders + 1;
  for (long i = 0; i < kBlocajRows; ++i) {
    int h = static_cast<int>(i / per);
    long j = i % per;
    std::string type = types[j % 9];
    char code[16];
    // The last six digits are the row's number within its holder, which keeps the codes of a
    // holder distinct, as the unique index on the SQLite side needs. Row 400 is holder 1, j = 66:
    // type "09" (66 % 9 = 3), code "5702000066" (51 + 66 % 20 = 57).
    std::snprintf(code, sizeof code, "%02ld02%06ld", 51 + j % 20, j);
    // As 3 divides 9, the form goes with the type: "01", "09" and "14" fall on form 20, the other
    // six types on form 21.
    out.push_back({sector(h), holder(h), j % 3 == 0 ? "20" : "21", type, code});
  }
  return out;
}

void makeNomdet() {
  Table t = createFromCatalogue("nomdet", dir() / "nomdet.dbf");
  // Values go in by field position, 0 to 3, so their order here must follow the table's first four
  // fields. The row of form "01" matches no row of the batch, which holds only forms 20 and 21.
  for (auto r : std::vector<std::vector<std::string>>{{"02", "20", "10", "02"}, {"02", "21", "14", "02"},
                                                       {"03", "21", "25", ""}, {"03", "01", "25", ""}}) {
    t.appendBlank();
    for (int f = 0; f < 4; ++f) t.setStr(f, r[static_cast<size_t>(f)]);
  }
  t.close();
}

void makeBlocajBatch() {
  // Written once per benchmark as the master copy; the passes work on copies made by restore,
  // never on this file.
  Table t = createFromCatalogue("lot0000", dir() / "pristine.dbf");
  for (const BatchRow& r : batchRows()) {
    t.appendBlank();
    t.setStr("tipunt", "3");
    t.setStr("codsect", r.sect);
    t.setStr("codord", r.ord);
    t.setStr("codform", r.form);
    t.setStr("tipind", r.type);
    t.setStr("codind", r.code);
    t.setNum("nrval", Decimal(4));
    t.setNum("octv", Decimal(0));
  }
  t.close();
}

// Table and index file are copied together so that the keys fit the rows. The target is left over
// from the previous iteration, hence the overwrite, and it must be closed by then.
void restore(const std::string& from, const std::string& to) {
  for (const char* ext : {".dbf", ".cdx"})
    fs::copy_file(dir() / (from + ext), dir() / (to + ext), fs::copy_options::overwrite_existing);
}

// On a batch another program has open as well: shared, under the whole-table lock.
void BM_Blocaj_Kempa(benchmark::State& state) {
  makeNomdet();
  makeBlocajBatch();
  for (auto _ : state) {
    // The copy is not timed, and it gives each pass the same unprocessed rows. Opening, choosing
    // the order, the pass and the close all count.
    state.PauseTiming();
    restore("pristine", "lot0102");
    state.ResumeTiming();
    Table batch = Table::open(dir() / "lot0102");
    batch.setOrder("k2");
    Table nomdet = Table::open(dir() / "nomdet");
    kb::blocaj(batch, nomdet);
    batch.close();
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kBlocajRows), benchmark::Counter::kIsRate);
}

// The capture's opening from the file: the batch held by this workstation alone for the pass.
void BM_Blocaj_Kempa_File(benchmark::State& state) {
  // Each benchmark builds its own tables, so any one can be run alone with a filter.
  makeNomdet();
  makeBlocajBatch();
  for (auto _ : state) {
    state.PauseTiming();
    restore("pristine", "lot0102");
    state.ResumeTiming();
    Table nomdet = Table::open(dir() / "nomdet");
    // Given a path instead of an open table, the call has to open the batch itself, so that is
    // part of the measured time.
    kb::blocaj(dir() / "lot0102", nomdet);
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kBlocajRows), benchmark::Counter::kIsRate);
}

// Any SQL error ends the program, so that a failed statement cannot pass for a fast one.
void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err);
    std::abort();
  }
}

sqlite3* batchDatabase(const char* name) {
  // An old file would still hold the table, and CREATE TABLE would fail on it. A missing file is
  // no error for remove.
  fs::remove(dir() / name);
  sqlite3* db;
  sqlite3_open((dir() / name).c_str(), &db);
  // A negative cache size is in KiB, so this is 64 MiB. It holds for this connection only, which
  // is why the callers go on using the one returned.
  exec(db, "PRAGMA cache_size=-65536");
  std::string cols =
      "tipunt TEXT, codsect TEXT, codord TEXT, codform TEXT, tipind TEXT, codind TEXT, codsort TEXT, "
      "nrval INTEGER, octv INTEGER, octbl TEXT";
  for (int i = 1; i <= 15; ++i) cols += ", val" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " INTEGER";
  exec(db, ("CREATE TABLE lot(" + cols + ")").c_str());
  // Unique, so that INSERT OR IGNORE in the generation has a key to test for rows already there.
  exec(db, "CREATE UNIQUE INDEX titind ON lot(tipunt,codsect,codord,codform,tipind,codind)");
  exec(db, "CREATE INDEX indtit ON lot(codform,tipind,codind,tipunt,codsect,codord)");
  // The second pair of digits sorts before the first: "5702000066" is ordered by "02", then "57",
  // then the type, then "000066".
  exec(db, "CREATE INDEX k1 ON lot(tipunt,codsect,codord,codform,substr(codind,3,2),substr(codind,1,2),tipind,"
           "substr(codind,5,10))");
  exec(db, "CREATE INDEX k2 ON lot(tipunt,codsect,codord,codform,substr(codsort,3,2),substr(codsort,1,2),"
           "substr(codsort,5,10))");
  return db;
}

// The same rules as one UPDATE over the batch.
void BM_Blocaj_Sqlite(benchmark::State& state) {
  sqlite3* db = batchDatabase("blocaj.sqlite");
  // Loading comes before the timing loop and is not measured; one transaction spares a commit per
  // row.
  exec(db, "BEGIN");
  sqlite3_stmt* st;
  sqlite3_prepare_v2(db, "INSERT INTO lot VALUES(?,?,?,?,?,?,'',4,0,'',0,0,0,0,0,0,0,0,0,0,0,0,0,0,0)", -1, &st, nullptr);
  for (const BatchRow& r : batchRows()) {
    sqlite3_bind_text(st, 1, "3", 1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, r.sect.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, r.ord.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, r.form.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, r.type.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 6, r.code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db, "COMMIT");
  for (auto _ : state) {
    state.PauseTiming();
    // Undoes the previous pass, untimed and committed on its own, so that every timed UPDATE has
    // the same values to change.
    exec(db, "UPDATE lot SET octbl='', codsort=''");
    state.ResumeTiming();
    exec(db, "BEGIN");
    // The types are written into the statement and nomdet is not read, so a change in makeNomdet
    // must be repeated here. The form is tested first, so only form 21 gets a rebuilt codsort:
    // type "02" with code "5202000001" gives "520200" and 'n', type "03" with "5302000002" gives
    // "53020000" and 'b', type "10" with "5502000004" gives "5502999900" and 'n'. Of the four
    // indexes only k2 uses a column set here, codsort.
    exec(db,
         "UPDATE lot SET octbl = CASE "
         "WHEN codform='21' AND tipind IN ('09','10','11','12','13','14','01','02','50') THEN 'n' "
         "WHEN codform='20' AND tipind IN ('09','10','01','02','50') THEN 'n' "
         "WHEN codform='21' AND tipind='25' THEN 'n' ELSE 'b' END, "
         "codsort = CASE WHEN codform<>'21' THEN codind "
         "WHEN tipind='01' THEN substr(codind,1,4) WHEN tipind='02' THEN substr(codind,1,6) "
         "WHEN tipind='03' THEN substr(codind,1,8) "
         "WHEN tipind IN ('09','10') THEN substr(codind,1,4)||'9999'||substr(codind,5,2) "
         "WHEN tipind='13' THEN substr(codind,1,4)||'9999'||substr(codind,5,4) "
         "WHEN tipind='14' THEN substr(codind,1,4)||'9999'||substr(codind,5,6) ELSE codind END");
    exec(db, "COMMIT");
  }
  sqlite3_close(db);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kBlocajRows), benchmark::Counter::kIsRate);
}

// ---- generation ------------------------------------------------------------------------------

void makeNomind() {
  Table t = createFromCatalogue("nomind", dir() / "nomind.dbf");
  auto add = [&](const std::string& type, const std::string& code) {
    t.appendBlank();
    t.setStr("tipind", type);
    t.setStr("codind", code);
    t.setStr("codform", "21");
    t.setStr("codsur", "02");
    t.setStr("texts", "INDICATOR " + code);
    t.setStr("textl", "INDICATOR " + code);
    t.setStr("nrrd", "1");
    t.setStr("codsort", code);
  };
  // Each level adds two digits to its parent's code, and the parent is written first: "5102", then
  // "510201", then "51020101" and "51020102".
  for (int c = 0; c < kChapters; ++c) {
    std::string ch = std::to_string(51 + c) + "02";
    add("01", ch);
    for (int s = 1; s <= 3; ++s) {
      std::string sub = ch + "0" + std::to_string(s);
      add("02", sub);
      for (int p = 1; p <= 2; ++p) add("03", sub + "0" + std::to_string(p));
    }
  }
  t.close();
}

kb::Generation generation() {
  kb::Generation g;
  g.form = "21";
  g.nrval = 4;
  for (int h = 0; h < kHolders; ++h) g.holders.push_back({sector(h), holder(h)});
  // The codes are formed just as makeNomind forms its type "01" rows; the two must change together
  // for the selection to cover every chapter.
  for (int c = 0; c < kChapters; ++c) g.chapters.push_back({"01", std::to_string(51 + c) + "02"});
  g.types = {"01", "02", "03"};
  return g;
}

void BM_Generation_Kempa(benchmark::State& state) {
  makeNomind();
  // An empty batch, closed before restore copies it, so that each iteration generates into a table
  // without rows.
  Table model = createFromCatalogue("lot0000", dir() / "lot0000.dbf");
  model.close();
  kb::Generation g = generation();
  long rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    restore("lot0000", "lot0502");
    state.ResumeTiming();
    Table batch = Table::open(dir() / "lot0502", {Access::Exclusive});
    Table nomind = Table::open(dir() / "nomind");
    rows = kb::generate(batch, nomind, g);
    batch.close();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_Generation_Sqlite(benchmark::State& state) {
  makeNomind();
  kb::Generation g = generation();
  std::vector<kb::Indicator> inds;
  {
    // The indicators are picked by the engine's own function, so both sides work from the same
    // selection. This happens before the loop, so the SQLite time covers the inserts and the
    // commit but not the reading of nomind.
    Table nomind = Table::open(dir() / "nomind");
    inds = kb::ordinaryIndicators(nomind, g);
  }
  long rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Every iteration starts from a new, empty database, made with the clock stopped. The previous
    // connection is closed at the end of the loop, before its file is removed here.
    sqlite3* db = batchDatabase("generation.sqlite");
    state.ResumeTiming();
    exec(db, "BEGIN");
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO lot VALUES(?,?,?,?,?,?,'',4,0,'',0,0,0,0,0,0,0,0,0,0,0,0,0,0,0)",
                       -1, &st, nullptr);
    for (const auto& h : g.holders)
      for (const auto& ind : inds) {
        sqlite3_bind_text(st, 1, "3", 1, SQLITE_STATIC);
        // SQLITE_STATIC makes no copy of the text, so g and inds must stay unchanged until the
        // step is done.
        sqlite3_bind_text(st, 2, h.sect.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, h.ord.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 4, "21", 2, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, ind.type.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 6, ind.code.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
      }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    // Counted as holders times indicators: 300 x 300 = 90,000 when all rows of nomind are
    // selected.
    rows = static_cast<long>(g.holders.size() * inds.size());
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

// With the count fixed, the library does not call a benchmark again to find a suitable one, so the
// costly setup is not repeated for that.
BENCHMARK(BM_Blocaj_Kempa)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Blocaj_Kempa_File)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Blocaj_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Generation_Kempa)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Generation_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs after all benchmarks, as they share the folder. An abort in exec ends the process earlier
  // and leaves the files in place.
  fs::remove_all(dir());
  return 0;
}
