// Batch moves against their peers: renaming a 100,000-row batch of 300 holders and marking its
// rows pending over a term index of 2,000 correlations of 5 terms, against SQLite's copy, the
// same look-ups and pending-row upserts in one transaction; building a batch from a 300-row model
// for 300 holders, against a plain file copy of the batch it makes. The moves run on the tables
// as the operations open them, without their dialogs. Each operation runs in a process of its
// own (solo.h) on fresh copies, so its time and peak memory are its alone. Goals: faster than
// SQLite, within 3x of the copy, peak under 64 MiB.
//
// Files go under KEMPA_BENCH_DIR (default a folder in /tmp) and are removed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "batches/batch.h"
#include "catalogue_tables.h"
#include "correlations/blocks.h"
#include "correlations/intcor.h"
#include "install/installer.h"
#include "maintenance/batch_moves.h"
#include "maintenance/batch_repair.h"
#include "maintenance/dialogs.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"
#include "solo.h"
#include "sqlite_peer.h"

namespace {

namespace fs = std::filesystem;
namespace kc = kempa::correlations;
using kempa::Decimal;
using namespace kempa::table;
using namespace kempa::bench;
namespace km = kempa::maintenance;

constexpr long kRows = 100000;
constexpr int kHolders = 300;
// Rounded up so that holderOf() stays below kHolders: 100000 / 300 + 1 = 334, and the last row
// gives 99999 / 334 = 299. With 333 it would give 300, one holder too many. The last holder gets
// only the 134 rows from 99866 on.
constexpr long kPer = kRows / kHolders + 1;
// The pool must stay larger than kPer, or codeOf() would wrap round and repeat a code within a
// holder. Rows use indicators 0 to 333 while terms are drawn from all 3000, so a term may name an
// indicator that no row carries.
constexpr int kCorrelations = 2000, kTermsEach = 5, kIndicators = 3000;
constexpr int kModelRows = 300;

// Resolved on the first call and kept, so every path in the process is built on the same folder.
fs::path dir() {
  static fs::path d = sharedBenchDir("maintenance_batches");
  return d;
}

std::string holder(int h) { return std::to_string(4000000 + h); }
// Sectors run from 1 to 7 and repeat: holders 0 and 7 both fall in sector 1. The holder number is
// what keeps two units apart.
std::string sector(int h) { return std::to_string(1 + h % 7); }
std::string unitOf(int h) { return km::unitKey("3", sector(h), holder(h)); }
int holderOf(long i) { return static_cast<int>(i / kPer); }
// The base of 100000 keeps each code of the pool at six digits: 0 gives "100000" and 2999 gives
// "102999".
std::string indicator(long i) {
  char b[16];
  std::snprintf(b, sizeof b, "%06ld", 100000 + i);
  return b;
}
// Row i of a holder: an indicator of the pool, distinct within the holder.
std::string codeOf(long i) { return indicator((i % kPer) % kIndicators); }
// Seeded with the correlation's own number, so each call for the same c gives the same terms.
// makePristine() relies on this: it calls once for the engine's table and once for SQLite's, and
// both must hold the same index. A term may come up twice in one correlation.
std::vector<int> termsOf(int c) {
  std::mt19937 rng(static_cast<unsigned>(c));
  std::vector<int> t;
  for (int k = 0; k < kTermsEach; ++k) t.push_back(static_cast<int>(rng() % kIndicators));
  return t;
}
std::string formOf(int c) { return c <= kCorrelations / 2 ? "21" : "20"; }
// Numbering restarts with the second form: c = 1000 is log 1000 of form "21" and c = 1001 is log 1
// of form "20". The pair of form and log stays unique, as the primary key of SQLite's corel
// demands.
std::string logOf(int c) { return kc::logText(c <= kCorrelations / 2 ? c : c - kCorrelations / 2); }

// Creates a table with the structure the catalogue keeps under `name`, in the file `as`. The
// look-up is dereferenced untested, so `name` must be in the catalogue.
Table make(const std::string& name, const std::string& as) {
  return kempa::install::createTable(*catalogue().find(name), dir() / (as + ".dbf"));
}

// Appends one row whose first four amounts depend on i alone: row 0 gets 1001 to 1004.
// makePristine() binds the same amounts times 100 as integers for SQLite, so a change here must be
// made there too.
void fillRow(Table& t, int h, const std::string& code, long i) {
  t.appendBlank();
  t.setStr("tipunt", "3");
  t.setStr("codsect", sector(h));
  t.setStr("codord", holder(h));
  t.setStr("codform", "21");
  t.setStr("tipind", "02");
  t.setStr("codind", code);
  t.setNum("nrval", Decimal(4));
  t.setStr("octbl", "n");
  for (int v = 1; v <= 4; ++v) t.setNum("val0" + std::to_string(v), Decimal(1000 + i % 977 + v));
}

long long glueKempa();

void makePristine() {
  Table t = make("lot0000", "pristine");
  for (long i = 0; i < kRows; ++i) fillRow(t, holderOf(i), codeOf(i), i);
  t.close();
  // The model belongs wholly to holder 0; glueKempa() relabels it for each holder in turn.
  Table m = make("lot0000", "pristinem");
  for (long i = 0; i < kModelRows; ++i) fillRow(m, 0, indicator(i), i);
  m.close();
  make("lot0000", "pristined").close();
  make("varx", "pristinev").close();
  // These two are written straight under the names the moves open. restore() does not renew them,
  // so all iterations share them.
  Table corel = make("corel", "corel");
  Table dfi = make("dfixx", "dfi02");
  for (int c = 1; c <= kCorrelations; ++c) {
    corel.appendBlank();
    corel.setStr("codvar", "02");
    corel.setStr("codform", formOf(c));
    corel.setStr("log", logOf(c));
    // One correlation in ten, 200 of the 2,000, carries "d"; renameSqlite() makes no mark for
    // those.
    corel.setStr("tipbl", c % 10 == 0 ? "d" : "n");  // some passed over, as in use
    int k = 0;
    for (int i : termsOf(c)) {
      dfi.appendBlank();
      dfi.setStr("fd", formOf(c));
      dfi.setStr("ff", "21");
      dfi.setStr("tipind", "02");
      dfi.setStr("codind", indicator(i));
      dfi.setStr("coloana", "1");
      dfi.setStr("pozitie", " " + std::to_string(++k));
      dfi.setStr("log", logOf(c));
    }
  }
  corel.close();
  dfi.close();

  // sqlite3_open would reopen a database left from an earlier run, and the CREATE TABLE statements
  // would then fail on tables that exist. Removing a file that isn't there is no error.
  fs::remove(dir() / "pristine.sqlite");
  sqlite3* db;
  sqlite3_open((dir() / "pristine.sqlite").c_str(), &db);
  std::string cols = "tipunt TEXT, codsect TEXT, codord TEXT, codform TEXT, tipind TEXT, codind TEXT, "
                     "nrval INTEGER, octv INTEGER, octbl TEXT";
  for (int i = 1; i <= 15; ++i) cols += ", val" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " INTEGER";
  exec(db, ("CREATE TABLE lot(" + cols + ")").c_str());
  exec(db, "CREATE TABLE corel(codvar,codform,log,tipbl, PRIMARY KEY(codvar,codform,log))");
  exec(db, "CREATE TABLE dfi(fd,ff,tipind,codind,coloana,pozitie,log)");
  exec(db, "CREATE INDEX find ON dfi(ff,tipind,codind)");
  exec(db, "CREATE TABLE var(codunit,fd,nrz,bitlog)");
  exec(db, "CREATE INDEX unitfz ON var(codunit,fd,nrz)");
  // One transaction around all the inserts; otherwise SQLite would commit each row on its own,
  // which is far slower.
  exec(db, "BEGIN");
  sqlite3_stmt* st;
  // Parameters 1 to 3 are sector, holder and code, 4 to 7 are val01 to val04; the eleven zeros
  // fill val05 to val15. The values follow the column order of `cols`, since the INSERT names no
  // columns.
  sqlite3_prepare_v2(db, "INSERT INTO lot VALUES('3',?,?,'21','02',?,4,0,'n',?,?,?,?,0,0,0,0,0,0,0,0,0,0,0)", -1, &st,
                     nullptr);
  for (long i = 0; i < kRows; ++i) {
    const int h = holderOf(i);
    const std::string s = sector(h), o = holder(h), c = codeOf(i);
    sqlite3_bind_text(st, 1, s.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, o.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, c.c_str(), -1, SQLITE_TRANSIENT);
    // Amounts are kept as whole hundredths: row 0 binds 1001 * 100 = 100100 to parameter 4.
    for (int v = 1; v <= 4; ++v) sqlite3_bind_int64(st, 3 + v, (1000 + i % 977 + v) * 100);
    sqlite3_step(st);
    // A stepped statement must be reset before it can be bound again.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_stmt *ic, *id;
  sqlite3_prepare_v2(db, "INSERT INTO corel VALUES('02',?,?,?)", -1, &ic, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO dfi VALUES(?,'21','02',?,'1',?,?)", -1, &id, nullptr);
  for (int c = 1; c <= kCorrelations; ++c) {
    const std::string form = formOf(c), log = logOf(c);
    sqlite3_bind_text(ic, 1, form.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ic, 2, log.c_str(), -1, SQLITE_TRANSIENT);
    // The literals outlive the statement, so SQLite need not copy them, unlike the local strings
    // bound with SQLITE_TRANSIENT.
    sqlite3_bind_text(ic, 3, c % 10 == 0 ? "d" : "n", -1, SQLITE_STATIC);
    sqlite3_step(ic);
    sqlite3_reset(ic);
    int k = 0;
    for (int i : termsOf(c)) {
      const std::string code = indicator(i);
      sqlite3_bind_text(id, 1, form.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(id, 2, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(id, 3, ++k);
      sqlite3_bind_text(id, 4, log.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(id);
      sqlite3_reset(id);
    }
  }
  sqlite3_finalize(ic);
  sqlite3_finalize(id);
  exec(db, "COMMIT");
  sqlite3_close(db);
}

// Copies a table and its index file over whatever stands under the new name. A half that the
// source lacks is passed over instead of throwing.
void copyPair(const std::string& from, const std::string& to) {
  const auto over = fs::copy_options::overwrite_existing;
  for (const char* ext : {".dbf", ".cdx"})
    if (fs::exists(dir() / (from + ext))) fs::copy_file(dir() / (from + ext), dir() / (to + ext), over);
}

// Fresh copies of every table a move changes, outside the timed child.
void restore() {
  copyPair("pristine", "lot0102");
  copyPair("pristinev", "var0102");
  copyPair("pristinev", "var0103");
  copyPair("pristinem", "lot0402");
  copyPair("pristined", "lot0702");
  // The rename makes lot0103 itself, and glueCopy() copies without the overwrite option, so its
  // targets must be gone or copy_file throws.
  for (const char* f : {"lot0103.dbf", "lot0103.cdx", "copy.dbf", "copy.cdx"}) fs::remove(dir() / f);
  fs::copy_file(dir() / "pristine.sqlite", dir() / "work.sqlite", fs::copy_options::overwrite_existing);
}

Table alone(const std::string& name, const std::string& tag = {}) {
  Table t = Table::open(dir() / (name + ".dbf"), {Access::Exclusive});
  if (!tag.empty()) t.setOrder(tag);
  return t;
}

// The rename's moves in its order: copy made beside, the pending rows of the new batch's units
// dropped, every row marked, the source's pending rows dropped, the source removed.
long long renameKempa() {
  Table dfi = alone("dfi02", "find");
  Table corel = alone("corel", "cor");
  Table source = alone("lot0102", "titind");
  Table pendingSrc = alone("var0102", "unitfz");
  Table pendingDst = alone("var0103", "unitfz");
  const std::vector<TagSpec> tags = kempa::batches::batchTags();
  // The new batch takes the source's own fields but the tags of batchTags(), and is filled before
  // commit(), which must come before lot0103 is opened by name below.
  Replacement r = Replacement::begin(dir() / "lot0103.dbf", source.fields(), tags, Replacement::Old::Discard);
  km::appendRows(r.table(), source);
  r.commit();
  Table dest = alone("lot0103", "titind");
  km::dropBatchUnits(pendingDst, dest);
  long long marks = 0;
  for (dest.goTop(); !dest.eof(); dest.skip())
    if (!dest.deleted()) marks += kc::intcorLocked(kc::BatchRow::of(dest), "02", dfi, corel, pendingDst);
  // The units to drop are taken from the source batch, so this must run while it is still open;
  // only then is it closed and its files removed.
  km::dropBatchUnits(pendingSrc, source);
  source.close();
  for (const char* f : {"lot0102.dbf", "lot0102.cdx"}) fs::remove(dir() / f);
  for (Table* t : {&dfi, &corel, &pendingSrc, &pendingDst, &dest}) t->close();
  return marks;
}

// Copies the column out, because SQLite's pointer dies at the next step or reset of the statement,
// and the callers reset before they use the text. The column must not be NULL: a std::string can't
// be built from a null pointer.
std::string text(sqlite3_stmt* s, int c) { return reinterpret_cast<const char*>(sqlite3_column_text(s, c)); }

// The same in one transaction: the copy, then per row one look-up of the terms per code length,
// the correlation and the unit's pending row, updated or inserted; then the source dropped.
// Counts the marks set, as the engine does.
long long renameSqlite() {
  sqlite3* db;
  sqlite3_open((dir() / "work.sqlite").c_str(), &db);
  // A negative cache size counts in KiB, so this is 32 MiB and keeps the peer under a fixed memory
  // bound.
  exec(db, "PRAGMA cache_size=-32768");
  exec(db, "BEGIN");
  // CREATE TABLE AS copies rows but no indexes, so the index is made afterwards. The statements
  // below are compiled against the schema and can only be prepared once lot2 exists.
  exec(db, "CREATE TABLE lot2 AS SELECT * FROM lot");
  exec(db, "CREATE INDEX titind2 ON lot2(tipunt,codsect,codord,codform,tipind,codind)");
  sqlite3_stmt *rows, *terms, *cor, *find, *upd, *ins;
  sqlite3_prepare_v2(db, "SELECT tipunt,codsect,codord,codform,tipind,codind FROM lot2 "
                         "ORDER BY tipunt,codsect,codord,codform,tipind,codind", -1, &rows, nullptr);
  sqlite3_prepare_v2(db, "SELECT fd,log FROM dfi WHERE ff=? AND tipind=? AND codind=?", -1, &terms, nullptr);
  sqlite3_prepare_v2(db, "SELECT tipbl FROM corel WHERE codvar='02' AND codform=? AND log=?", -1, &cor, nullptr);
  sqlite3_prepare_v2(db, "SELECT rowid,bitlog FROM var WHERE codunit=? AND fd=? AND nrz=?", -1, &find, nullptr);
  sqlite3_prepare_v2(db, "UPDATE var SET bitlog=? WHERE rowid=?", -1, &upd, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO var VALUES(?,?,?,?)", -1, &ins, nullptr);
  long long marks = 0;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    const std::string unit = km::unitKey(text(rows, 0), text(rows, 1), text(rows, 2));
    const std::string ff = text(rows, 3), tipind = text(rows, 4), code = text(rows, 5);
    // Each leading part of the code is looked up: "100005" asks for "1", "10" and so on up to the
    // whole code, six look-ups. The terms here all have six digits, so only the last can find any.
    for (size_t len = 1; len <= code.size(); ++len) {
      const std::string part = code.substr(0, len);
      sqlite3_bind_text(terms, 1, ff.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(terms, 2, tipind.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(terms, 3, part.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(terms) == SQLITE_ROW) {
        const std::string fd = text(terms, 0), log = text(terms, 1);
        sqlite3_bind_text(cor, 1, fd.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(cor, 2, log.c_str(), -1, SQLITE_TRANSIENT);
        // A correlation that is missing or carries "d" gives no mark. The column is read before
        // the reset, which would end its row.
        const bool marked = sqlite3_step(cor) == SQLITE_ROW && text(cor, 0) != "d";
        sqlite3_reset(cor);
        if (!marked) continue;
        // The correlation's number is split into the pending row that holds it and the position of
        // its mark within that row.
        const kc::Block b = kc::blockOf(std::stoi(log));
        const std::string nrz = kc::nrzText(b.number);
        sqlite3_bind_text(find, 1, unit.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(find, 2, fd.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(find, 3, nrz.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(find) == SQLITE_ROW) {
          const long long rowid = sqlite3_column_int64(find, 0);
          const std::string was = text(find, 1);
          const std::string bits = kc::withMark(was, b.position, '1');
          // Row id and bits are copied out first, then the read is ended before the same table is
          // written.
          sqlite3_reset(find);
          // Only a mark that changes the bits counts. When two rows of a unit meet the same
          // correlation, the first sets the mark and the second finds it set, so the total rises
          // by one, not two.
          if (bits != was) {
            sqlite3_bind_text(upd, 1, bits.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(upd, 2, rowid);
            sqlite3_step(upd);
            sqlite3_reset(upd);
            ++marks;
          }
        } else {
          sqlite3_reset(find);
          // A unit without a row for this block starts from empty bits with just this one mark
          // set.
          const std::string bits = kc::withMark("", b.position, '1');
          sqlite3_bind_text(ins, 1, unit.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(ins, 2, fd.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(ins, 3, nrz.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(ins, 4, bits.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_step(ins);
          sqlite3_reset(ins);
          ++marks;
        }
      }
      // Reset only after its loop: the statement stays open while the others run for each term
      // found.
      sqlite3_reset(terms);
    }
  }
  // All statements go before the close, since sqlite3_close refuses with SQLITE_BUSY while one
  // remains.
  for (sqlite3_stmt* s : {rows, terms, cor, find, upd, ins}) sqlite3_finalize(s);
  exec(db, "DROP TABLE lot");
  exec(db, "COMMIT");
  sqlite3_close(db);
  return marks;
}

// The build's moves per holder: the model relabelled, the presence test, the append.
long long glueKempa() {
  Table model = alone("lot0402");
  Table dest = alone("lot0702");
  // Done once while the batch is still empty, ahead of the first holdsUnit() and appendRows().
  km::rebuildBatchTags(dest);
  long long n = 0;
  for (int h = 0; h < kHolders; ++h) {
    const std::string unit = unitOf(h);
    // The same model rows are relabelled in place for each holder, so one open model serves all
    // 300. This changes lot0402, which is why restore() renews it.
    km::stampUnit(model, unit, false);
    if (!km::holdsUnit(dest, unit)) n += km::appendRows(dest, model);
  }
  model.close();
  dest.close();
  return n;
}

long long glueCopy() {
  fs::copy_file(dir() / "built.dbf", dir() / "copy.dbf");
  fs::copy_file(dir() / "built.cdx", dir() / "copy.cdx");
  return 0;
}

// These names are repeated as plain strings in the benchmarks and in printRatios(), and must be
// changed in all places together.
const Op kOps[] = {{"rename/kempa", renameKempa},
                   {"rename/sqlite", renameSqlite},
                   {"build/kempa", glueKempa},
                   {"build/copy", glueCopy}};

Figures figures;

void solo(benchmark::State& state, const char* name, long long expect, long rows) {
  // The tables are built by whichever benchmark runs first, so a filtered run still finds them.
  // restore() must precede glueKempa(), as it puts lot0402 and lot0702 in place; this first build
  // runs in the parent and isn't timed.
  static bool made = false;
  if (!made) {
    makePristine();
    // The batch the build makes, for the copy to copy.
    restore();
    glueKempa();
    copyPair("lot0702", "built");
    made = true;
  }
  soloIterations(state, figures, name, expect, dir() / "solo.txt", restore);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

// Stays -1, which accepts any result, until the engine's rename has run. The check between the two
// sides therefore works only when BM_Rename_Kempa comes first, as registered below.
long long renameMarks = -1;

void BM_Rename_Kempa(benchmark::State& s) {
  solo(s, "rename/kempa", -1, kRows);
  if (figures.has("rename/kempa")) renameMarks = figures.best.at("rename/kempa").check;
}
// Both must mark as many rows.
void BM_Rename_Sqlite(benchmark::State& s) { solo(s, "rename/sqlite", renameMarks, kRows); }
// Every holder gets the whole model, so the build must append 300 * 300 = 90,000 rows.
void BM_Build_Kempa(benchmark::State& s) { solo(s, "build/kempa", kHolders * kModelRows, kHolders * kModelRows); }
void BM_Build_FileCopy(benchmark::State& s) { solo(s, "build/copy", 0, kHolders * kModelRows); }

void BM_Cleanup(benchmark::State& state) {
  // The library requires the state to be iterated even when there is nothing to time. Setting
  // KEMPA_BENCH_KEEP to any value, even an empty one, keeps the files.
  for (auto _ : state) {
  }
  if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
}

// The count is fixed so that the library doesn't repeat these long runs to settle a time. Manual
// time leaves restore() out of the figure. Cleanup must stay registered last, because the others
// need the files.
BENCHMARK(BM_Rename_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rename_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_FileCopy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

void printRatios() {
  std::printf("\nRatios of this run (%ld rows, %d holders; model of %d rows; best time of each):\n", kRows, kHolders,
              kModelRows);
  if (renameMarks >= 0) std::printf("  marks made by the rename: %lld\n", renameMarks);
  figures.ratio("rename: engine / SQLite", "rename/kempa", "rename/sqlite");
  figures.ratio("build from a model: engine / file copy of the result", "build/kempa", "build/copy");
  figures.printPeaks();
}

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv, kOps, dir(), printRatios); }
