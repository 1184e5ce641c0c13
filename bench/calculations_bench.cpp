// The general control marking 100,000 and 1,000,000 gathered rows against a 2,000-correlation
// term index, and the calculation "-B.titulari" of 200 correlations over a 100,000- and a
// 1,000,000-row central base; each against SQLite doing the same work with prepared statements
// in one transaction (the marks as a text of 254 characters a block, the values as integer
// cents). Rows: 500 indicators of form 21 a holder.
//
// Files go under KEMPA_BENCH_DIR (default a folder in /tmp) and are removed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "central_rows.h"
#include "centralisation/calculations.h"
#include "common/registry.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/base/clock.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"

namespace {

namespace fs = std::filesystem;
using kempa::Decimal;
using namespace kempa::table;
namespace kc = kempa::centralisation;
namespace key = kempa::screen::key;

// Row i belongs to holder i / 500 and carries indicator i % 500, so 100,000 rows make 200 full
// holders and 1,000,000 make 2,000. The terms of the correlations are drawn from the same 500.
constexpr int kIndicators = 500;
constexpr int kMarkCorrelations = 2000;
constexpr int kCalcCorrelations = 200;

// The static is set on the first call, so every table, both SQLite files and the final removal
// share one directory.
fs::path dir() {
  static fs::path d = kempa::bench::benchDir("calc");
  return d;
}

using kempa::bench::catalogue;

// The catalogue name gives the structure and the path gives the file, so the two may differ: `l4x`
// is created as l4.dbf. The name must exist in the catalogue, because the result of `find` is
// dereferenced at once.
Table make(const std::string& name, const fs::path& file) {
  return kempa::install::createTable(*catalogue().find(name), file);
}

// Codes run from 510000 (i = 0) to 528463 (i = 499), always six digits. The calculation's result
// codes have five, "90001" to "90200", so they never meet a loaded row.
std::string indicator(long i) {
  char b[16];
  std::snprintf(b, sizeof b, "%06ld", 510000 + i * 37);
  return b;
}
std::string holder(long unit) { return std::to_string(1000000 + unit); }
std::string sector(long unit) { return std::to_string(1 + unit % 7); }
// Both engines take their values from here, so they hold the same amounts. The result stays below
// 100,000,000 cents; the product reaches about 7.9e9 for the last of a million rows and needs a
// 64-bit `long`.
long long cents(long i, int k) { return (i * 7919 + k * 104729) % 100000000; }
// Pads to the four characters used as a correlation's key, 7 giving "0007". The same text must go
// into the correlation and into its terms, since they are joined on it.
std::string four(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%04d", n);
  return b;
}

// The two terms of correlation c of the marking and of the calculation.
long termA(int c) { return (c * 7) % kIndicators; }
// For the same c this never equals `termA`: that would need 6c + 1 to be a multiple of 500, and it
// is odd. Both repeat after 500 correlations, so in the marking each indicator is named by 12 of
// the 6,000 terms.
long termB(int c) { return (c * 13 + 1) % kIndicators; }

// `clock` must stay declared before `term`, which is constructed from it. `run` holds pointers to
// the other members, so it must not outlive the station, and a copied station would still point
// into the first.
struct Station {
  kempa::ManualClock clock;
  kempa::screen::ScriptedTerminal term{clock};
  kempa::Registry modules;
  kempa::Run run;
  explicit Station(const fs::path& d) {
    run.workdir = d;
    run.terminal = &term;
    run.clock = &clock;
    run.parol = kempa::Role::administrator;
    run.retea = "n";
    run.modules = &modules;
    // An empty module stands under this name, so running it through the registry adds no work to
    // the measured time.
    modules.add("fords", [](kempa::Run&) {});
  }
};

// Fills a table with n rows, holder by holder. Row 1234, for example, gets unit 2, so holder
// 1000002 in sector 3, and indicator 234, code 518658.
void rows(Table& t, long n, bool batch) {
  for (long i = 0; i < n; ++i) {
    long unit = i / kIndicators;
    t.appendBlank();
    t.setStr("tipunt", "3");
    t.setStr("codsect", sector(unit));
    t.setStr("codord", holder(unit));
    t.setStr("codform", "21");
    t.setStr("tipind", "01");
    t.setStr("codind", indicator(i % kIndicators));
    // Only the gathered rows of the marking receive `nrval`; the central base is filled without
    // it.
    if (batch) t.setNum("nrval", Decimal(4));
    for (int k = 1; k <= 4; ++k) t.setNum("val0" + std::to_string(k), Decimal::fromScaled(cents(i, k), 2));
  }
}

// Writes the tables both measurements need around their rows: empty ones, the variant's
// descriptions, and `correlations` correlations with three terms each. `calc` changes only the
// first term of each.
void common(const fs::path& d, const std::string& variant, int correlations, bool calc) {
  make("erori", d / "erori.dbf").close();
  Table nd = make("nomdet", d / "nomdet.dbf");
  kempa::install::appendRows(nd, *catalogue().find("nomdet"), {{variant, "21", "14", "02"}});
  nd.close();
  Table var = make("variante", d / "variante.dbf");
  for (const char* c : {"01", "02", "03", "04"})
    kempa::install::appendRows(var, *catalogue().find("variante"), {{variant, "00", c, c, "4"}});
  var.close();
  make("varx", d / "varx.dbf").close();
  make("varcul", d / "varcul.dbf").close();
  Table corel = make("corel", d / "corel.dbf");
  // The structure comes from `dfixx` but the file is named after the variant: dfi02.dbf for the
  // marking, dfi65.dbf for the calculation.
  Table dfi = kempa::install::createTable(*catalogue().find("dfixx"), d / ("dfi" + variant + ".dbf"));
  for (int c = 1; c <= correlations; ++c) {
    kempa::install::appendRows(corel, *catalogue().find("corel"),
                               {{variant, "21", four(c), "n", "", "", "1", "0", "1", "", "v[1]=v[2]+v[3]", "6"}});
    // The numbers 1 to 3 tie each code to v[1], v[2] and v[3] of the formula above. In the
    // calculation v[1] is a code no loaded row has, so correlation 1 reads 90001 = 510259 +
    // 510518.
    std::vector<std::pair<int, std::string>> terms = {
        {1, calc ? "9" + four(c) : indicator(termA(c + 1))}, {2, indicator(termA(c))}, {3, indicator(termB(c))}};
    for (const auto& [k, code] : terms)
      kempa::install::appendRows(dfi, *catalogue().find("dfixx"),
                                 {{"21", "21", "01", code, "1", " " + std::to_string(k), four(c)}});
  }
}

// Builds the directory once per size and records it only after all tables are written. A later
// call with the same n gets the same files, including whatever an earlier run changed in them.
fs::path markDir(long n) {
  static std::map<long, fs::path> made;
  if (made.count(n)) return made[n];
  fs::path d = dir() / ("mark" + std::to_string(n));
  fs::create_directories(d);
  common(d, "02", kMarkCorrelations, false);
  Table l4 = make("l4x", d / "l4.dbf");
  rows(l4, n, true);
  l4.close();
  return made[n] = d;
}

// Cached per size like `markDir`, but the rows go into the central base and the variant is 65,
// which the key script of `BM_CulHolders` must type.
fs::path calcDir(long n) {
  static std::map<long, fs::path> made;
  if (made.count(n)) return made[n];
  fs::path d = dir() / ("calc" + std::to_string(n));
  fs::create_directories(d);
  common(d, "65", kCalcCorrelations, true);
  Table base = make("untforin", d / "untforin.dbf");
  rows(base, n, false);
  base.close();
  return made[n] = d;
}

// The tables are built before the loop and stay out of the time; the station and its key script
// are inside it. The script has to follow the prompts of `congen` exactly, and its "02" is the
// variant written by `markDir`.
void BM_CongenMarking(benchmark::State& state) {
  fs::path d = markDir(state.range(0));
  for (auto _ : state) {
    Station s(d);
    s.term.type("02").press(key::Enter).press(key::Enter).type("DA").press(key::Enter);
    kc::congen(s.run);
  }
  state.counters["rows"] = static_cast<double>(state.range(0));
}

void BM_CulHolders(benchmark::State& state) {
  fs::path d = calcDir(state.range(0));
  for (auto _ : state) {
    Station s(d);
    s.term.type("65").press(key::Enter).type("d").type("B").press(key::Enter).type("I");
    kc::cul(s.run);
  }
  state.counters["rows"] = static_cast<double>(state.range(0));
}

// Starts from a new file, so the CREATE statements cannot meet old tables. With the journal off
// SQLite cannot roll back, so the callers only ever commit.
sqlite3* openPeer(const fs::path& file) {
  fs::remove(file);
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
  return db;
}

void exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The same rows and terms in SQLite.
void peerTables(sqlite3* db, long n, int correlations, bool calc) {
  // `unit` joins type, sector and holder into one key, such as "311000000". The primary key of
  // `pending` is what lets INSERT OR REPLACE overwrite a block. The closing BEGIN puts the whole
  // load in one transaction.
  exec(db, "CREATE TABLE t(unit TEXT, ff TEXT, tip TEXT, ind TEXT, v1 INT, v2 INT, v3 INT, v4 INT);"
           "CREATE TABLE dfi(fd TEXT, log TEXT, ff TEXT, tip TEXT, ind TEXT, k INT);"
           "CREATE TABLE corel(var TEXT, form TEXT, log TEXT, tipbl TEXT, PRIMARY KEY(var, form, log));"
           "CREATE TABLE pending(codunit TEXT, fd TEXT, nrz INT, bitlog TEXT, PRIMARY KEY(codunit, fd, nrz));"
           "BEGIN");
  sqlite3_stmt* st;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  for (long i = 0; i < n; ++i) {
    long unit = i / kIndicators;
    std::string u = "3" + sector(unit) + holder(unit), ind = indicator(i % kIndicators);
    sqlite3_bind_text(st, 1, u.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, "21", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, "01", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 4, ind.c_str(), -1, SQLITE_TRANSIENT);
    // The values v1 to v4 are parameters 5 to 8, after the four key texts.
    for (int k = 1; k <= 4; ++k) sqlite3_bind_int64(st, 4 + k, cents(i, k));
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  for (int c = 1; c <= correlations; ++c) {
    std::string log = four(c);
    std::string sql = "INSERT INTO corel VALUES('02','21','" + log + "','n');";
    // Must choose the first term exactly as `common` does, or the two engines would be given
    // different work.
    std::string t1 = calc ? "9" + log : indicator(termA(c + 1));
    sql += "INSERT INTO dfi VALUES('21','" + log + "','21','01','" + t1 + "',1),('21','" + log + "','21','01','" +
           indicator(termA(c)) + "',2),('21','" + log + "','21','01','" + indicator(termB(c)) + "',3);";
    exec(db, sql.c_str());
  }
  // The indexes are built after the load, which is cheaper than updating them for each row. `ti`
  // serves the ordered walk and the look-ups by unit, `it` finds the units having an indicator.
  exec(db, "CREATE INDEX ti ON t(unit, ff, tip, ind); CREATE INDEX it ON t(ff, tip, ind, unit);"
           "CREATE INDEX find ON dfi(ff, tip, ind); CREATE INDEX flog ON dfi(fd, log); COMMIT");
}

void BM_CongenMarkingSqlite(benchmark::State& state) {
  const long n = state.range(0);
  sqlite3* db = openPeer(dir() / "mark.sqlite");
  peerTables(db, n, kMarkCorrelations, false);
  for (auto _ : state) {
    // Emptying `pending` makes each pass start without marks.
    exec(db, "BEGIN; DELETE FROM pending;");
    sqlite3_stmt *rowsSt, *terms, *cor, *get, *put;
    sqlite3_prepare_v2(db, "SELECT unit, ff, tip, ind FROM t ORDER BY unit, ff, tip, ind", -1, &rowsSt, nullptr);
    sqlite3_prepare_v2(db, "SELECT fd, log FROM dfi WHERE ff=? AND tip=? AND ind=?", -1, &terms, nullptr);
    sqlite3_prepare_v2(db, "SELECT tipbl FROM corel WHERE var='02' AND form=? AND log=?", -1, &cor, nullptr);
    sqlite3_prepare_v2(db, "SELECT bitlog FROM pending WHERE codunit=? AND fd=? AND nrz=?", -1, &get, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO pending VALUES(?,?,?,?)", -1, &put, nullptr);
    while (sqlite3_step(rowsSt) == SQLITE_ROW) {
      // Copied because SQLite's column pointer does not survive the next step of the statement.
      std::string unit = reinterpret_cast<const char*>(sqlite3_column_text(rowsSt, 0));
      for (int i = 1; i <= 3; ++i) sqlite3_bind_text(terms, i, reinterpret_cast<const char*>(sqlite3_column_text(rowsSt, i)), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(terms) == SQLITE_ROW) {
        std::string fd = reinterpret_cast<const char*>(sqlite3_column_text(terms, 0));
        std::string log = reinterpret_cast<const char*>(sqlite3_column_text(terms, 1));
        sqlite3_bind_text(cor, 1, fd.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(cor, 2, log.c_str(), -1, SQLITE_TRANSIENT);
        // A correlation counts only if it exists and its type does not begin with 'd'. The
        // statement is reset before the `continue`, so it can be bound again either way.
        bool open = sqlite3_step(cor) == SQLITE_ROW && sqlite3_column_text(cor, 0)[0] != 'd';
        sqlite3_reset(cor);
        if (!open) continue;
        // Blocks and positions count from 1, with 254 marks a block: 254 is block 1 position 254,
        // 255 is block 2 position 1, and 2000 is block 8 position 222.
        int num = std::stoi(log), block = (num + 253) / 254, pos = num - (block - 1) * 254;
        sqlite3_bind_text(get, 1, unit.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(get, 2, fd.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(get, 3, block);
        // A block not yet stored starts as 254 blanks. The text is copied before the reset, which
        // would invalidate it.
        std::string bits = sqlite3_step(get) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(get, 0))
                                                          : std::string(254, ' ');
        sqlite3_reset(get);
        bits[static_cast<size_t>(pos - 1)] = '1';
        sqlite3_bind_text(put, 1, unit.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(put, 2, fd.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(put, 3, block);
        sqlite3_bind_text(put, 4, bits.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(put);
        sqlite3_reset(put);
      }
      sqlite3_reset(terms);
    }
    for (sqlite3_stmt* s : {rowsSt, terms, cor, get, put}) sqlite3_finalize(s);
    exec(db, "COMMIT");
  }
  sqlite3_close(db);
  state.counters["rows"] = static_cast<double>(n);
}

void BM_CulHoldersSqlite(benchmark::State& state) {
  const long n = state.range(0);
  sqlite3* db = openPeer(dir() / "calc.sqlite");
  peerTables(db, n, kCalcCorrelations, true);
  for (auto _ : state) {
    sqlite3_stmt *terms, *units, *val, *del, *ins;
    // Ordering by `k` puts the result code in ind[0] and the two operands in ind[1] and ind[2];
    // the code below relies on exactly three terms.
    sqlite3_prepare_v2(db, "SELECT ind, k FROM dfi WHERE fd='21' AND log=? ORDER BY k", -1, &terms, nullptr);
    sqlite3_prepare_v2(db, "SELECT DISTINCT unit FROM t WHERE ff='21' AND tip='01' AND ind IN (?,?,?) AND unit LIKE '3%'", -1,
                       &units, nullptr);
    sqlite3_prepare_v2(db, "SELECT v1 FROM t WHERE unit=? AND ff='21' AND tip='01' AND ind=?", -1, &val, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM t WHERE unit=? AND ff='21' AND tip='01' AND ind=?", -1, &del, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,'21','01',?,?,0,0,0)", -1, &ins, nullptr);
    exec(db, "BEGIN");
    for (int c = 1; c <= kCalcCorrelations; ++c) {
      std::string log = four(c);
      sqlite3_bind_text(terms, 1, log.c_str(), -1, SQLITE_TRANSIENT);
      std::vector<std::string> ind;
      while (sqlite3_step(terms) == SQLITE_ROW) ind.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(terms, 0)));
      sqlite3_reset(terms);
      for (int i = 0; i < 3; ++i) sqlite3_bind_text(units, i + 1, ind[static_cast<size_t>(i)].c_str(), -1, SQLITE_TRANSIENT);
      // The units are gathered before anything is written, because the loop below deletes and
      // inserts in the table this query reads.
      std::vector<std::string> us;
      while (sqlite3_step(units) == SQLITE_ROW) us.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(units, 0)));
      sqlite3_reset(units);
      for (const std::string& u : us) {
        long long sum = 0;
        for (int i = 1; i < 3; ++i) {
          sqlite3_bind_text(val, 1, u.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(val, 2, ind[static_cast<size_t>(i)].c_str(), -1, SQLITE_TRANSIENT);
          // A missing operand adds nothing. For the first holder and correlation 1 the sum is
          // 160162 + 215595 = 375757 cents.
          if (sqlite3_step(val) == SQLITE_ROW) sum += sqlite3_column_int64(val, 0);
          sqlite3_reset(val);
        }
        // `t` has no unique key, so the old result is deleted first; otherwise another pass would
        // add a second row for the same code.
        sqlite3_bind_text(del, 1, u.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(del, 2, ind[0].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(del);
        sqlite3_reset(del);
        sqlite3_bind_text(ins, 1, u.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, ind[0].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(ins, 3, sum);
        sqlite3_step(ins);
        sqlite3_reset(ins);
      }
    }
    exec(db, "COMMIT");
    // Statements must be finalized before `sqlite3_close`, which refuses to close a connection
    // that still has some.
    for (sqlite3_stmt* s : {terms, units, val, del, ins}) sqlite3_finalize(s);
  }
  sqlite3_close(db);
  state.counters["rows"] = static_cast<double>(n);
}

// One iteration per size, so the time is that of a single pass over freshly built tables.
BENCHMARK(BM_CongenMarking)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CongenMarkingSqlite)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CulHolders)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CulHoldersSqlite)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of using BENCHMARK_MAIN so that the directory can be removed once all
// benchmarks have run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(dir());
  return 0;
}
