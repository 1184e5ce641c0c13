// The treasury import `importrez` of a 100,000-line file of 5,000 holders, then `transf_bl2` over
// it (the twelve grouped levels into LOT8811, each holder's sector from a 10,000-holder
// `nomopc`). Peers measured in the same run:
//  - treasury/kempa: the engine (the file checked and loaded, the grouped sums, the batch);
//  - treasury/sqlite: SQLite reading the same file into a table, the twelve
//    INSERT ... SELECT ... GROUP BY and the sector UPDATE in one transaction.
// Every operation runs in a process of its own, so its time and peak memory are its alone.
// Goal: faster than SQLite, peak memory below 64 MiB.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "central_rows.h"
#include "install/installer.h"
#include "platform/table/table.h"
#include "scripted_run.h"
#include "solo.h"
#include "sqlite_peer.h"
#include "transfers/treasury.h"

namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
namespace kb = kempa::bench;
namespace kt = kempa::transfers;

// Holder codes are 1000000 + h * 2, so the last one, 1009998, still falls inside the register's
// 1000000 to 1009999. Raising kHolders above half of kRegister would leave holders without a
// sector.
constexpr long kLines = 100000, kHolders = 5000, kRegister = 10000;
constexpr const char* kFile = "TRZ_B01_31012024.txt";

fs::path dir() {
  static fs::path d = [] {
    // The path is put in the environment so that a process started from this one inherits it and
    // can work in the same directory.
    fs::path p = kb::benchDir("treasury");
    ::setenv("KEMPA_BENCH_DIR", p.c_str(), 1);
    return p;
  }();
  return d;
}

// Line `i`'s fields after code and date; every letter and both types, so that every level
// takes lines and some are left out (letter "X", type "07").
std::vector<std::string> lineFields(long i) {
  // `h` picks the holder and `j`, 0 to 19, is that holder's how-manieth line. For i = 5001, h = 1
  // and j = 1: holder 1000002, chapter 65, letter C, then 01, 01, 20, 01, 01, type 14 and amount
  // 17.01.
  const long h = i % kHolders, j = i / kHolders;
  static const char* const letters[] = {"A", "B", "C", "D", "E", "F", "G", "X"};
  static const char* const chapters[] = {"51", "65", "67", "68", "11"};
  char two[6][4];
  const long parts[] = {j % 3, j % 4, 10 + j % 3 * 10, j % 5, j % 2, 0};
  for (int k = 0; k < 5; ++k) std::snprintf(two[k], sizeof two[k], "%02ld", parts[k]);
  // Of a holder's 20 lines, j = 8 and j = 17 get the left-out type 07; the rest split evenly, nine
  // of type 03 and nine of type 14.
  const char* type = j % 9 == 8 ? "07" : (j % 2 ? "14" : "03");
  char amount[32];
  std::snprintf(amount, sizeof amount, "%ld.%02ld", i % 997 + 1, i % 100);
  // Every third holder is written with two leading spaces, so an importer has to trim the code
  // before it can match the register.
  return {(h % 3 ? "" : "  ") + std::to_string(1000000 + h * 2), chapters[j % 5], letters[(i + j) % 8], two[0],
          two[1], two[2], two[3], two[4], type, amount};
}

void makeFixtures() {
  const fs::path p = dir() / "pristine";
  // The text file is opened after the tables are closed, so finding it means the tables were
  // already made and the work can be skipped.
  if (fs::exists(p / kFile)) return;
  fs::create_directories(p);
  for (const char* n : {"erori", "lot0000", "trezorerii"})
    kempa::install::createTable(*kb::catalogue().find(n), p / (std::string(n) + ".dbf")).close();
  const kempa::install::TableDef& def = *kb::catalogue().find("nomopc");
  tb::Table t = kempa::install::createTable(def, p / "nomopc.dbf");
  std::vector<kempa::install::Row> rows;
  // Sectors cycle from 1 to 7 by position: code 1000002 is r = 2 and gets sector 3.
  for (long r = 0; r < kRegister; ++r)
    rows.push_back({"3", std::to_string(1 + r % 7), std::to_string(1000000 + r), "0001", "UNITATE", "1", "UNITATE"});
  kempa::install::appendRows(t, def, rows);
  t.close();
  std::ofstream out(p / kFile, std::ios::binary);
  for (long i = 0; i < kLines; ++i) {
    const std::vector<std::string> f = lineFields(i);
    out << "\"B01\",\"31012024\"";
    // The last field, the amount, stays unquoted while the others are quoted. With code and date
    // in front, a line has 12 fields and ends in CR LF.
    for (size_t k = 0; k + 1 < f.size(); ++k) out << ",\"" << f[k] << "\"";
    out << "," << f.back() << "\r\n";
  }
}

// Puts the working directory back to the pristine state. Deleting comes first because a run adds
// files, such as lot8811.dbf, that have no pristine copy to overwrite them. The regular-file test
// spares the `pristine` directory itself.
void restore() {
  for (const fs::directory_entry& e : fs::directory_iterator(dir()))
    if (e.is_regular_file()) fs::remove(e.path());
  for (const fs::directory_entry& e : fs::directory_iterator(dir() / "pristine"))
    fs::copy_file(e.path(), dir() / e.path().filename(), fs::copy_options::overwrite_existing);
}

// Imports, then builds the batch, and returns the number of LOT8811 rows, which main prints beside
// SQLite's count. A failed import or a negative batch result gives -1.
long long treasuryKempa() {
  kb::ScriptedRun sr(dir(), 0);
  if (!kt::importTreasury(sr.run, "31012024", dir() / kFile)) return -1;
  if (kt::treasuryBatch(sr.run) < 0) return -1;
  return tb::Table::open(dir() / "lot8811.dbf", {tb::Access::Shared, true}).recordCount();
}

// Builds the empty peer tables and the filled register once, inside `pristine`, so restore()
// copies the database along with the other fixtures. makeFixtures() must have run first, since
// SQLite does not create the missing directory.
void makeSqlite() {
  const fs::path file = dir() / "pristine" / "peer.sqlite";
  if (fs::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  kb::exec(db, "PRAGMA journal_mode=OFF");
  kb::exec(db, "CREATE TABLE trez(codtrez TEXT, data TEXT, codord TEXT, cc TEXT, sursa TEXT, ss TEXT, pp TEXT, "
               "tt TEXT, aa TEXT, ee TEXT, tipind TEXT, val01 INTEGER)");
  kb::exec(db, "CREATE TABLE lot8811(tipunt TEXT, codsect TEXT, codord TEXT, codform TEXT, tipind TEXT, "
               "codind TEXT, nrval INTEGER, octv INTEGER, val01 INTEGER)");
  kb::exec(db, "CREATE TABLE nomopc(tipunt TEXT, codsect TEXT, codord TEXT)");
  // The sector UPDATE looks up one register row per LOT8811 row by codord, and this index serves
  // that search.
  kb::exec(db, "CREATE INDEX cheie1 ON nomopc(codord)");
  kb::exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO nomopc VALUES('3',?,?)", -1, &st, nullptr);
  for (long r = 0; r < kRegister; ++r) {
    const std::string s = std::to_string(1 + r % 7), o = std::to_string(1000000 + r);
    sqlite3_bind_text(st, 1, s.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, o.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    // A statement that has been stepped must be reset before it accepts new bindings.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  kb::exec(db, "COMMIT");
  sqlite3_close(db);
}

// One level as SQL: the lines it takes, its own code, whether sources 10-12 sum as "10", the
// type written and the codes after chapter and source.
struct Level {
  const char* lines;
  // Column that must differ from '00' for a line to count at this level; null means no such
  // condition.
  const char* own;
  bool ten;
  const char* written;
  std::vector<std::string> parts;
};

// Builds one level's INSERT. For {"03", "ss", false, "02", {"ss"}} the code is cc||sursa||ss,
// grouped by codord,cc,sursa,ss, over type 03 lines with ss<>'00'. With `ten` set, sursa leaves
// the grouping and '10' takes its place in the code, so sources 10, 11 and 12 fall into one row.
std::string levelSql(const Level& l) {
  std::string code = std::string("cc||") + (l.ten ? "'10'" : "sursa"), group = l.ten ? "codord,cc" : "codord,cc,sursa";
  for (const std::string& p : l.parts) {
    code += "||" + p;
    group += "," + p;
  }
  std::string where = std::string("tipind='") + l.lines + "' AND sursa IN " +
                      (l.ten ? "('10','11','12')" : "('02','06','07','08')");
  if (l.own) where += std::string(" AND ") + l.own + "<>'00'";
  // codsect is written empty here and filled by the later UPDATE. The chapter test compares text:
  // '11' gives form 20, while '51' to '68' give 21.
  return "INSERT INTO lot8811 SELECT '3','',codord,CASE WHEN cc<'50' THEN '20' ELSE '21' END,'" +
         std::string(l.written) + "'," + code + ",1,0,SUM(val01) FROM trez WHERE " + where + " GROUP BY " + group;
}

long long treasurySqlite() {
  sqlite3* db = nullptr;
  sqlite3_open((dir() / "peer.sqlite").c_str(), &db);
  // A negative cache_size is in KiB, so this allows a page cache of 64 MiB.
  kb::exec(db, "PRAGMA cache_size=-65536");
  kb::exec(db, "PRAGMA synchronous=OFF");
  kb::exec(db, "BEGIN");
  // Clears an earlier load of the same treasury and lines of other dates. It has to precede the
  // inserts, whose rows it would match.
  kb::exec(db, "DELETE FROM trez WHERE codtrez='B01' OR data<>'31012024'");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO trez VALUES(?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  std::ifstream in(dir() / kFile, std::ios::binary);
  std::string line;
  std::vector<std::string> f;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    f.clear();
    size_t at = 0;
    for (;;) {
      // Splitting on each comma is enough because the generated fields contain none, even inside
      // quotes.
      const size_t comma = line.find(',', at);
      std::string v = line.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      if (v.size() >= 2 && v.front() == '"') v = v.substr(1, v.size() - 2);
      f.push_back(std::move(v));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    // A line of another shape ends the process, so a misread file cannot yield a timing.
    if (f.size() != 12 || f[0] != "B01" || f[1] != "31012024") std::abort();
    for (int k = 0; k < 11; ++k) sqlite3_bind_text(st, k + 1, f[k].c_str(), -1, SQLITE_TRANSIENT);
    // Amounts are kept as whole cents, "17.01" becoming 1701. Rounding is needed because the
    // product in floating point can land just under the integer.
    sqlite3_bind_int64(st, 12, std::llround(std::strtod(f[11].c_str(), nullptr) * 100));
    if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  // This must run before the level inserts, which select by numeric source and copy codord. Letter
  // X has no branch and stays X, which neither source list accepts, so those lines drop out.
  kb::exec(db, "UPDATE trez SET codord=trim(codord), sursa=CASE sursa WHEN 'A' THEN '02' WHEN 'B' THEN '06' "
               "WHEN 'C' THEN '07' WHEN 'D' THEN '08' WHEN 'E' THEN '10' WHEN 'F' THEN '11' WHEN 'G' THEN '12' "
               "ELSE sursa END");
  kb::exec(db, "DELETE FROM lot8811");
  // Six levels, first for sources 02 to 08, then for 10 to 12. A line can count at several: one
  // with ss 01 and pp 00 enters written types 01 and 02 but not 03.
  const Level levels[] = {
      {"03", nullptr, false, "01", {}},       {"03", "ss", false, "02", {"ss"}},
      {"03", "pp", false, "03", {"ss", "pp"}}, {"14", "tt", false, "10", {"tt"}},
      {"14", "aa", false, "13", {"tt", "aa"}}, {"14", "ee", false, "14", {"tt", "aa", "ee"}},
      {"03", nullptr, true, "01", {}},        {"03", "ss", true, "02", {"ss"}},
      {"03", "pp", true, "03", {"ss", "pp"}},  {"14", "tt", true, "10", {"tt"}},
      {"14", "aa", true, "13", {"tt", "aa"}},  {"14", "ee", true, "14", {"tt", "aa", "ee"}},
  };
  for (const Level& l : levels) kb::exec(db, levelSql(l).c_str());
  // A holder absent from the register would make the subquery null; coalesce turns that into an
  // empty sector.
  kb::exec(db, "UPDATE lot8811 SET codsect=coalesce((SELECT codsect FROM nomopc n WHERE n.codord=lot8811.codord),'')");
  kb::exec(db, "COMMIT");
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM lot8811", -1, &count, nullptr);
  sqlite3_step(count);
  const long long n = sqlite3_column_int64(count, 0);
  sqlite3_finalize(count);
  sqlite3_close(db);
  return n;
}

// These names are also the keys used by solo() and by the report in main, so a rename has to be
// made in each place.
const kb::Op kOps[] = {{"treasury/kempa", treasuryKempa}, {"treasury/sqlite", treasurySqlite}};

kb::Figures figures;

void solo(benchmark::State& state, const char* name) {
  // Fixtures are made before the measured iterations, and makeSqlite() comes second because it
  // relies on the directory makeFixtures() creates.
  makeFixtures();
  makeSqlite();
  kb::soloIterations(state, figures, name, -1, dir() / "solo.txt", restore);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsRate);
}

void BM_Treasury_Kempa(benchmark::State& s) { solo(s, "treasury/kempa"); }
void BM_Treasury_Sqlite(benchmark::State& s) { solo(s, "treasury/sqlite"); }

// Registered last, so it deletes the directory after the measurements. Setting KEMPA_BENCH_KEEP to
// any value keeps the files.
void BM_Cleanup(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
}

BENCHMARK(BM_Treasury_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Treasury_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return kb::runBenchmarks(argc, argv, kOps, dir(), [] {
    std::printf("\nRatios of this run (%ld lines of %ld holders; best time of each):\n", kLines, kHolders);
    figures.ratio("importrez + transf_bl2: engine / SQLite", "treasury/kempa", "treasury/sqlite");
    // A benchmark filter can leave one operation without figures, and `at` would then throw, so
    // both are checked first.
    if (figures.has("treasury/kempa") && figures.has("treasury/sqlite"))
      std::printf("  LOT8811 rows: engine %lld, SQLite %lld\n", figures.best.at("treasury/kempa").check,
                  figures.best.at("treasury/sqlite").check);
    figures.printPeaks();
  });
}
