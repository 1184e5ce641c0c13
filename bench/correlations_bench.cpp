// The correlations' three costs beside SQLite doing the same work in the same binary:
//  - the marking rule for 30,000 batch rows over 2,000 correlations of 5 terms (the re-queue of
//    a whole batch: term index shared and locked per row, pending table held alone);
//  - the save of one correlation that marks 20 pending tables of 300 units each;
//  - the evaluator alone, 1,000,000 evaluations of a 5-term check.
// Compare each pair: KEMPA / SQLite.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "central_rows.h"
#include "common/run.h"
#include "correlations/act_cor.h"
#include "correlations/blocks.h"
#include "correlations/evaluator.h"
#include "correlations/intcor.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/base/clock.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"

namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
namespace kc = kempa::correlations;
using kempa::Decimal;

constexpr int kCorrelations = 2000, kTermsEach = 5, kIndicators = 3000;
constexpr int kUnits = 100, kRowsEach = 300;            // 30,000 batch rows
constexpr int kTables = 20, kUnitsEach = 300;            // the save's pending tables

fs::path dir() {
  // Made on the first call and kept, so that every benchmark here finds the files under one
  // folder.
  static fs::path d = kempa::bench::benchDir("correlations");
  return d;
}

using kempa::bench::catalogue;

// `name` picks the layout in the catalogue and `as` the file name, so one layout can serve many
// files: `varx` is the layout of var0102 and of all the other pending tables.
tb::Table make(const std::string& name, const std::string& as) {
  return kempa::install::createTable(*catalogue().find(name), dir() / (as + ".dbf"));
}

// Indicator i: a subchapter code of 6 digits.
std::string indicator(int i) {
  char b[16];
  // The pool of 3,000 indicators gives the codes 100000 to 102999, so the width is six digits
  // throughout.
  std::snprintf(b, sizeof b, "%06d", 100000 + i);
  return b;
}

// An error is printed and the run goes on. The message is allocated by SQLite and has to be
// released with sqlite3_free.
void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err);
    sqlite3_free(err);
  }
}

// The terms of correlation c: five indicators drawn from the pool.
std::vector<int> termsOf(int c) {
  // The correlation's number is the seed, so the engine's tables and SQLite's get the same terms
  // without sharing a list. Nothing stops an indicator from being drawn twice for one correlation.
  std::mt19937 rng(static_cast<unsigned>(c));
  std::vector<int> t;
  for (int k = 0; k < kTermsEach; ++k) t.push_back(static_cast<int>(rng() % kIndicators));
  return t;
}
// The indicator of batch row r of a unit.
int rowIndicator(int unit, int r) { return (unit * 7919 + r * 31) % kIndicators; }
std::string codord(int unit) { return std::to_string(1000000000 + unit); }

// ---- Marking 30,000 batch rows

void buildMarking() {
  // Fills corel with the 2,000 correlations and dfi02 with their 10,000 terms, the data that
  // BM_Intcor_30000Rows reads.
  tb::Table corel = make("corel", "corel");
  tb::Table dfi = make("dfixx", "dfi02");
  for (int c = 1; c <= kCorrelations; ++c) {
    // The first half belongs to form 21 and the second to form 20, each numbered from 1: c = 1500
    // becomes form 20, number 500. A number is therefore unique only together with its form.
    std::string form = c <= kCorrelations / 2 ? "21" : "20";
    std::string log = kc::logText(c <= kCorrelations / 2 ? c : c - kCorrelations / 2);
    corel.appendBlank();
    corel.setStr("codvar", "02");
    corel.setStr("codform", form);
    corel.setStr("log", log);
    corel.setStr("tipbl", "n");
    int k = 0;
    for (int i : termsOf(c)) {
      dfi.appendBlank();
      dfi.setStr("fd", form);
      // Every term refers to form 21, whichever form owns the correlation, so one batch row of
      // form 21 can mark correlations of both forms.
      dfi.setStr("ff", "21");
      dfi.setStr("tipind", "02");
      dfi.setStr("codind", indicator(i));
      dfi.setStr("coloana", "1");
      // The leading blank makes the position two characters wide, from ` 1` to ` 5`.
      dfi.setStr("pozitie", " " + std::to_string(++k));
      dfi.setStr("log", log);
    }
  }
  // Closed here because the benchmark opens both files again for itself.
  corel.close();
  dfi.close();
}

void BM_Intcor_30000Rows(benchmark::State& state) {
  // Built before the loop, so the filling of the two tables is not timed.
  buildMarking();
  for (auto _ : state) {
    // Creating the pending table and opening the three files count in the measured time.
    make("varx", "var0102").close();
    tb::Table dfi = tb::Table::open(dir() / "dfi02.dbf");
    tb::Table corel = tb::Table::open(dir() / "corel.dbf");
    tb::Table pending = tb::Table::open(dir() / "var0102.dbf", {tb::Access::Exclusive});
    long marks = 0;
    // Each row is offered to intcor on its own, and what the calls return is summed as the marks.
    // The eight blanks pad the six-digit code to 14 characters.
    for (int u = 0; u < kUnits; ++u)
      for (int r = 0; r < kRowsEach; ++r)
        marks += kc::intcor(kc::BatchRow{"3", "1", codord(u), "21", "02", indicator(rowIndicator(u, r)) + "        "},
                            "02", dfi, corel, pending);
    pending.close();
    state.counters["marks"] = static_cast<double>(marks);
  }
}

void BM_Intcor_30000Rows_Sqlite(benchmark::State& state) {
  for (auto _ : state) {
    // The load below is kept out of the timing, as buildMarking is on the engine's side.
    state.PauseTiming();
    // The tables are created without IF NOT EXISTS, so the file of an earlier run must go first.
    fs::remove(dir() / "cor.sqlite");
    sqlite3* db;
    sqlite3_open((dir() / "cor.sqlite").c_str(), &db);
    // The primary key also serves as the index for the look-up by codvar, codform and log.
    exec(db, "CREATE TABLE corel(codvar,codform,log,tipbl, PRIMARY KEY(codvar,codform,log))");
    exec(db, "CREATE TABLE dfi(fd,ff,tipind,codind,coloana,pozitie,log)");
    exec(db, "CREATE INDEX find ON dfi(ff,tipind,codind)");
    exec(db, "CREATE TABLE var(codunit,fd,nrz,bitlog)");
    exec(db, "CREATE INDEX unitfz ON var(codunit,fd,nrz)");
    exec(db, "BEGIN");
    sqlite3_stmt *ic, *id;
    sqlite3_prepare_v2(db, "INSERT INTO corel VALUES(?,?,?,'n')", -1, &ic, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO dfi VALUES(?,'21','02',?,'1',?,?)", -1, &id, nullptr);
    // The same forms, numbers and terms as in buildMarking, so that both sides search the same
    // data.
    for (int c = 1; c <= kCorrelations; ++c) {
      std::string form = c <= kCorrelations / 2 ? "21" : "20";
      std::string log = kc::logText(c <= kCorrelations / 2 ? c : c - kCorrelations / 2);
      sqlite3_bind_text(ic, 1, "02", -1, SQLITE_STATIC);
      sqlite3_bind_text(ic, 2, form.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ic, 3, log.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(ic);
      sqlite3_reset(ic);
      int k = 0;
      for (int i : termsOf(c)) {
        std::string code = indicator(i);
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
    // Commits the load, so the timed part starts with a transaction of its own.
    exec(db, "COMMIT");
    state.ResumeTiming();
    // The same rule: one exact look-up per code length, the correlation, the unit's row.
    exec(db, "BEGIN");
    sqlite3_stmt *terms, *cor, *find, *upd, *ins;
    // All five statements are prepared once and reused for every row; each has to be reset before
    // it is bound again, which explains the resets on every path below.
    sqlite3_prepare_v2(db, "SELECT fd,log FROM dfi WHERE ff=? AND tipind=? AND codind=?", -1, &terms, nullptr);
    sqlite3_prepare_v2(db, "SELECT tipbl FROM corel WHERE codvar='02' AND codform=? AND log=?", -1, &cor, nullptr);
    sqlite3_prepare_v2(db, "SELECT rowid,bitlog FROM var WHERE codunit=? AND fd=? AND nrz=?", -1, &find, nullptr);
    sqlite3_prepare_v2(db, "UPDATE var SET bitlog=? WHERE rowid=?", -1, &upd, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO var VALUES(?,?,?,?)", -1, &ins, nullptr);
    long marks = 0;
    for (int u = 0; u < kUnits; ++u) {
      // The unit's key is tipunt 3, codsect 1 and the ten digits of codord, 12 characters in all.
      std::string unit = "31" + codord(u);
      for (int r = 0; r < kRowsEach; ++r) {
        // Unit 1, row 2 gives 7919 + 62 = 7981, less 6000 is 1981, so the code is 101981. As 31
        // and 3,000 have no common factor, the 300 rows of a unit have 300 different codes.
        std::string code = indicator(rowIndicator(u, r));
        // A term may be stored with a shorter code than the row's, so each leading part is looked
        // up: 1, 10, 101 and on to 101981. The terms loaded here all have six digits, so only the
        // last look-up finds any, but the other five still cost their time.
        for (size_t len = 1; len <= code.size(); ++len) {
          std::string part = code.substr(0, len);
          sqlite3_bind_text(terms, 1, "21", -1, SQLITE_STATIC);
          sqlite3_bind_text(terms, 2, "02", -1, SQLITE_STATIC);
          sqlite3_bind_text(terms, 3, part.c_str(), -1, SQLITE_TRANSIENT);
          // The texts are copied into strings because SQLite's pointers do not outlast the next
          // step of the same statement. The cursor stays open while `var` is changed below; it
          // reads `dfi`, which is not touched.
          while (sqlite3_step(terms) == SQLITE_ROW) {
            std::string fd = reinterpret_cast<const char*>(sqlite3_column_text(terms, 0));
            std::string log = reinterpret_cast<const char*>(sqlite3_column_text(terms, 1));
            sqlite3_bind_text(cor, 1, fd.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(cor, 2, log.c_str(), -1, SQLITE_TRANSIENT);
            // A term counts only if its correlation exists and its tipbl is not `d`. Every
            // correlation loaded here passes, so this adds the cost of the look-up and filters
            // nothing.
            bool marked = sqlite3_step(cor) == SQLITE_ROW &&
                          std::string(reinterpret_cast<const char*>(sqlite3_column_text(cor, 0))) != "d";
            sqlite3_reset(cor);
            if (!marked) continue;
            // The correlation's number is turned into a block number, which selects the unit's
            // row, and a position inside that row's bitlog.
            kc::Block b = kc::blockOf(std::stoi(log));
            std::string nrz = kc::nrzText(b.number);
            sqlite3_bind_text(find, 1, unit.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(find, 2, fd.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(find, 3, nrz.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(find) == SQLITE_ROW) {
              // The id and the old bits must be read before the reset, which ends the access to
              // the row's columns.
              long long id = sqlite3_column_int64(find, 0);
              std::string was = reinterpret_cast<const char*>(sqlite3_column_text(find, 1));
              std::string bits = kc::withMark(was, b.position, '1');
              sqlite3_reset(find);
              // The mark is already there, for instance from another row of the same unit with a
              // term in the same correlation: nothing is written and nothing counted.
              if (bits == was) continue;
              sqlite3_bind_text(upd, 1, bits.c_str(), -1, SQLITE_TRANSIENT);
              sqlite3_bind_int64(upd, 2, id);
              sqlite3_step(upd);
              sqlite3_reset(upd);
            } else {
              // No row yet for this unit, form and block: one is inserted with this single mark.
              sqlite3_reset(find);
              std::string bits = kc::withMark("", b.position, '1');
              sqlite3_bind_text(ins, 1, unit.c_str(), -1, SQLITE_TRANSIENT);
              sqlite3_bind_text(ins, 2, fd.c_str(), -1, SQLITE_TRANSIENT);
              sqlite3_bind_text(ins, 3, nrz.c_str(), -1, SQLITE_TRANSIENT);
              sqlite3_bind_text(ins, 4, bits.c_str(), -1, SQLITE_TRANSIENT);
              sqlite3_step(ins);
              sqlite3_reset(ins);
            }
            // Reached after an update or an insert only, so it counts the marks that changed the
            // table, not the terms found.
            ++marks;
          }
          sqlite3_reset(terms);
        }
      }
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements.
    for (sqlite3_stmt* s : {terms, cor, find, upd, ins}) sqlite3_finalize(s);
    exec(db, "COMMIT");
    sqlite3_close(db);
    state.counters["marks"] = static_cast<double>(marks);
  }
}

// ---- A save marking 20 pending tables of 300 units

std::string pendingName(int t) {
  char b[16];
  // Table 0 is var0102 and table 19 is var2002. The first name is also that of the marking
  // benchmark's pending table.
  std::snprintf(b, sizeof b, "var%02d02", t + 1);
  return b;
}

// Prepares the folder for the save: an empty corel, no dfi02, and 20 pending tables of 300 units
// with one row each, 6,000 rows in all.
void buildPending() {
  for (const char* n : {"erori", "dfixx", "varx", "vard"}) {
    // A name the catalogue does not hold is passed over, as make would dereference the missing
    // entry.
    if (!catalogue().find(n)) continue;
    make(n, n).close();
  }
  make("corel", "corel").close();
  // Takes away the 10,000 terms left by the marking benchmark, so that they do not weigh on the
  // save. Removing a file that is not there is no error.
  fs::remove(dir() / "dfi02.dbf");
  fs::remove(dir() / "dfi02.cdx");
  for (int t = 0; t < kTables; ++t) {
    tb::Table p = make("varx", pendingName(t));
    for (int u = 0; u < kUnitsEach; ++u) {
      p.appendBlank();
      // The same 12-character unit key as in the marking benchmark.
      p.setStr("codunit", "31" + codord(u));
      p.setStr("fd", "21");
      p.setStr("nrz", "1");
      p.setStr("bitlog", "");
    }
    p.close();
  }
}

void BM_SaveMarking20Tables(benchmark::State& state) {
  // The tables are built once, before the loop; the iterations then add to the same files, so each
  // save finds the marks of those before it.
  buildPending();
  kempa::ManualClock clock;
  kempa::screen::ScriptedTerminal term(clock);
  kempa::Run run;
  run.workdir = dir();
  run.terminal = &term;
  run.clock = &clock;
  kc::Correlation c;
  c.codvar = "02";
  c.codform = "21";
  c.nrlin = 1;
  c.lines[0] = "02/100001=02/100002+02/100003+02/100004+02/100005";
  c.textc = "v[1]=v[2]+v[3]+v[4]+v[5]";
  c.pozstg = 6;
  // Terms 1 to 5 stand for v[1] to v[5] of the formula: form 21, type 02 with the codes 100001 to
  // 100005 as written in the line above, and column 1.
  for (int k = 1; k <= 5; ++k) c.terms.push_back({"21", "02" + indicator(k), "1"});
  tb::Table corel = tb::Table::open(dir() / "corel.dbf", {tb::Access::Exclusive});
  int n = 0;
  for (auto _ : state) {
    // A new number for every save, from 1 to 5 over the five iterations, so each one adds a
    // correlation instead of repeating a key.
    c.log = kc::logText(++n);
    kc::SaveResult r = kc::act_cor(run, kc::Operation::add, c, corel);
    // A save that reached fewer than the 20 tables would look faster than it is, so it is reported
    // as an error.
    if (r.marked.size() != static_cast<size_t>(kTables)) state.SkipWithError("not every table marked");
  }
  corel.close();
}

void BM_SaveMarking20Tables_Sqlite(benchmark::State& state) {
  fs::remove(dir() / "pend.sqlite");
  sqlite3* db;
  sqlite3_open((dir() / "pend.sqlite").c_str(), &db);
  exec(db, "CREATE TABLE corel(codvar,codform,log,textc, PRIMARY KEY(codvar,codform,log))");
  exec(db, "CREATE TABLE dfi(fd,ff,tipind,codind,coloana,pozitie,log)");
  exec(db, "BEGIN");
  for (int t = 0; t < kTables; ++t) {
    std::string n = pendingName(t);
    exec(db, ("CREATE TABLE " + n + "(codunit,fd,nrz,bitlog)").c_str());
    exec(db, ("CREATE INDEX " + n + "_k ON " + n + "(codunit,fd,nrz)").c_str());
    // The bits are stored as 254 blanks from the start, because the update below replaces one
    // character inside the string and needs the full length.
    for (int u = 0; u < kUnitsEach; ++u)
      exec(db, ("INSERT INTO " + n + " VALUES('31" + codord(u) + "','21','1 ','" + std::string(254, ' ') + "')").c_str());
  }
  exec(db, "COMMIT");
  int num = 0;
  for (auto _ : state) {
    // Numbers run from 1 as in the engine's benchmark, and the application's own functions turn
    // them into block and position.
    kc::Block b = kc::blockOf(++num);
    std::string log = kc::logText(num), nrz = kc::nrzText(b.number), pos = std::to_string(b.position);
    // One transaction for each save, covering the correlation, its five terms and the marks in all
    // 20 tables.
    exec(db, "BEGIN");
    exec(db, ("INSERT INTO corel VALUES('02','21','" + log + "','v[1]=v[2]+v[3]+v[4]+v[5]')").c_str());
    for (int k = 1; k <= 5; ++k)
      exec(db, ("INSERT INTO dfi VALUES('21','21','02','" + indicator(k) + "','1','" + std::to_string(k) + "','" +
                log + "')").c_str());
    for (int t = 0; t < kTables; ++t) {
      std::string n = pendingName(t);
      // Gives a row of this block to each unit that has none for form 21. The NOT EXISTS is what
      // prevents doubles, since the table has no unique key, and DISTINCT yields one new row for a
      // unit that already has several.
      exec(db, ("INSERT INTO " + n + " SELECT DISTINCT codunit,'21','" + nrz + "','" + std::string(254, ' ') + "' FROM " +
                n + " o WHERE NOT EXISTS (SELECT 1 FROM " + n + " i WHERE i.codunit=o.codunit AND i.fd='21' AND i.nrz='" +
                nrz + "')").c_str());
      // Sets one character and keeps the length: for position 3 it joins characters 1 and 2, a
      // `1`, and the rest from character 4. Every unit's row of the block is changed, 300 in each
      // table.
      exec(db, ("UPDATE " + n + " SET bitlog=substr(bitlog,1," + pos + "-1)||'1'||substr(bitlog," + pos +
                "+1) WHERE fd='21' AND nrz='" + nrz + "'").c_str());
    }
    exec(db, "COMMIT");
  }
  sqlite3_close(db);
}

// ---- The evaluator alone

void BM_Evaluate5TermCheck(benchmark::State& state) {
  // Parsed once before the loop, so the timing covers evaluation alone.
  kc::Expression e = kc::Expression::parse("v[1]=v[2]+v[3]*2-v[4]/v[5]", 6);
  // The vector counts from 0 and the formula from 1, so v[0] here is the formula's v[1]. The right
  // side is 1000.25 + 150 * 2 - 300 / 4 = 1225.25, which is 9.25 below the left side's 1234.50.
  std::vector<Decimal> v = {Decimal::parse("1234.50"), Decimal::parse("1000.25"), Decimal::parse("150.00"),
                            Decimal::parse("300.00"), Decimal::parse("4.00")};
  long holds = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000000; ++i) {
      // The formula's v[2] runs through 1000.25 to 1000.32, so successive evaluations do not get
      // the same input. The difference stays between 9.18 and 9.25.
      v[1] = Decimal::fromScaled(100025 + (i & 7), 2);
      kc::Expression::Members m = e.members(v);
      holds += kc::Expression::holds(e.relation(), m.left, m.right, Decimal(25));
    }
  }
  // Keeps the sum in use, so the compiler cannot drop the evaluations as dead work.
  benchmark::DoNotOptimize(holds);
  state.SetItemsProcessed(state.iterations() * 1000000);
}

void BM_Evaluate5TermCheck_Sqlite(benchmark::State& state) {
  sqlite3* db;
  sqlite3_open(":memory:", &db);
  sqlite3_stmt* st;
  // The same formula with the relation written out: the sides may differ by at most 25. It is
  // prepared once, as the engine's expression is parsed once.
  sqlite3_prepare_v2(db, "SELECT abs(?1 - (?2 + ?3*2 - ?4/?5)) <= 25", -1, &st, nullptr);
  long holds = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000000; ++i) {
      // The values are those of the engine's benchmark, but bound as binary floating point where
      // the engine computes with Decimal.
      sqlite3_bind_double(st, 1, 1234.50);
      sqlite3_bind_double(st, 2, 1000.25 + (i & 7) / 100.0);
      sqlite3_bind_double(st, 3, 150.0);
      sqlite3_bind_double(st, 4, 300.0);
      sqlite3_bind_double(st, 5, 4.0);
      // The comparison yields 1 or 0, so adding the column counts the checks that hold.
      if (sqlite3_step(st) == SQLITE_ROW) holds += sqlite3_column_int(st, 0);
      sqlite3_reset(st);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  benchmark::DoNotOptimize(holds);
  state.SetItemsProcessed(state.iterations() * 1000000);
}

void BM_Cleanup(benchmark::State& state) {
  // Deletes the folder with all the tables and SQLite files, so it has to be registered after
  // every benchmark that uses them.
  for (auto _ : state) fs::remove_all(dir());
}

}  // namespace

// Benchmarks run in the order they are registered. The marking pair comes before the saves,
// because buildPending replaces corel and removes dfi02.
BENCHMARK(BM_Intcor_30000Rows)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Intcor_30000Rows_Sqlite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveMarking20Tables)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveMarking20Tables_Sqlite)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Evaluate5TermCheck)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Evaluate5TermCheck_Sqlite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

BENCHMARK_MAIN();
