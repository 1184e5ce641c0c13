// The previous-year balances, the literal rows and the monthly pruning, on a 1,000,000-row
// central base whose rows are a quarter balance forms (01, 27, 40) and the rest forms 20 and 21:
//  - selbilantot against a plain `titind` scan of the base (goal: within 2x);
//  - atasbil2009_tot of a 50,000-row LOTBILANTOT against SQLite doing it in one transaction
//    (goal: faster) and against a copy of the base's files (goal: within 3x);
//  - rd0_lit against the same copy;
//  - lunar_ve of a 100,000-row batch against SQLite's DELETE and UPDATE.
// Peak memory (the process's, printed at the end): goal below 64 MiB for the writers.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "catalogue_tables.h"
#include "central_rows.h"
#include "install/installer.h"
#include "maintenance/maintenance.h"
#include "platform/base/clock.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"
#include "sqlite_peer.h"
#include "transfers/balances.h"

namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
namespace kb = kempa::bench;
namespace key = kempa::screen::key;

constexpr long kHolders = 2000, kBatchRows = 50000, kPruneRows = 100000;

fs::path dir() {
  static const fs::path d = kb::benchDirWithData("balances");
  return d;
}

// One workstation with an administrator's run, a scripted terminal and a manual clock. The clock
// is declared first because the terminal is built on it. The run holds pointers to its sibling
// members, so a Station must stay where it was made: a copy's run would point into the old one.
struct Station {
  kempa::ManualClock clock;
  kempa::screen::ScriptedTerminal term{clock};
  kempa::Run run;
  Station() {
    run.workdir = dir();
    run.terminal = &term;
    run.clock = &clock;
    run.parol = kempa::Role::administrator;
    run.retea = "d";
    // The path ends in a slash and leads to the data folder, where the fixtures put the central
    // base; the batches lie one level up, in the workdir.
    run.cale = (dir() / "data").string() + "/";
  }
};

// Row `i` of the base: every fourth one moved to a balance form.
kb::Row baseRow(long i, std::mt19937_64& rng) {
  // The row is drawn before it is altered, so the generator advances the same way for each row.
  // The same seed therefore gives the same base again, which the batch and the SQLite peer rely
  // on.
  kb::Row r = kb::makeCentralRow(i, kHolders, rng);
  if (i % 4 == 0) {
    static const char* forms[] = {"01", "27", "40"};
    const char* f = forms[(i / 4) % 3];
    // Positions 12 and 13 of the key are the form, 16 and 17 the start of the indicator code; both
    // get the same two digits. Row 4 goes to form 27, row 8 to 40, row 12 to 01.
    r.key[12] = f[0], r.key[13] = f[1];
    r.key[16] = f[0], r.key[17] = f[1];
  }
  return r;
}

tb::Table make(const std::string& name, const fs::path& file) {
  return kempa::install::createTable(*kb::catalogue().find(name), file);
}

// The static initialiser runs the build once in the process, however many benchmarks call it. The
// batches are written straight under their pristine names; the base is built in the data folder
// and copied at the end.
void ensureFixtures() {
  static bool made = [] {
    const fs::path data = dir() / "data";
    make("erori", data / "erori.dbf").close();
    make("lot0000", dir() / "lot0000.dbf").close();
    // This seed must equal that of r2 below and of the generator in openPeer, or the batch and the
    // peer would hold other rows than the base.
    std::mt19937_64 rng(7);
    {
      tb::Table t = make("untforin", data / "untforin.dbf");
      for (long i = 0; i < kb::benchRows(); ++i) kb::appendRow(t, baseRow(i, rng));
    }
    // LOTBILANTOT: balance rows of the base's holders, one in five not in the base.
    {
      tb::Table t = make("lot0000", dir() / "pristine_lotbilantot.dbf");
      std::mt19937_64 r2(7);
      long n = 0;
      // `n` counts rows written and `i` rows drawn. With one row in four kept, 50,000 rows take
      // the draws up to 199,996, so a base of at least 199,997 rows covers them all.
      for (long i = 0; n < kBatchRows; ++i) {
        kb::Row r = baseRow(i, r2);
        // Skipped only after the draw, to keep the generator in step with the base.
        if (i % 4) continue;
        // Changes the last character of the indicator code, which leaves the holder present in the
        // base but the full key new.
        if (n % 5 == 4) r.key[29] = 'X';
        t.appendBlank();
        // The key is one run of characters without separators. `off` moves on by each field's
        // width, cutting it into the first six columns.
        int off = 0;
        for (int f = 0; f < 6; ++f) {
          t.setStr(f, std::string_view(r.key + off, kb::kKeyWidths[f]));
          off += kb::kKeyWidths[f];
        }
        t.setNum("nrval", kempa::Decimal(1));
        // Index 1 is the base's val02, the column the peer's `bil` table takes as well. The amount
        // is in hundredths, hence the scale of 2.
        t.setNum("val01", kempa::Decimal::fromScaled(r.cents[1], 2));
        ++n;
      }
    }
    // The pruned batch: form 21 rows of sources 01, 06 and 20, and type-14 rows.
    {
      tb::Table t = make("lot0000", dir() / "pristine_lot0202.dbf");
      std::mt19937_64 r3(9);
      for (long i = 0; i < kPruneRows; ++i) {
        kb::Row r = kb::makeCentralRow(i, kHolders, r3);
        t.appendBlank();
        int off = 0;
        for (int f = 0; f < 6; ++f) {
          t.setStr(f, std::string_view(r.key + off, kb::kKeyWidths[f]));
          off += kb::kKeyWidths[f];
        }
        // The values start at column 10, after the six key fields and the four that follow them.
        for (int k = 0; k < 15; ++k) t.setNum(10 + k, kempa::Decimal::fromScaled(r.cents[k], 2));
      }
    }
    for (const char* f : {"untforin.dbf", "untforin.cdx"}) fs::copy_file(data / f, dir() / (std::string("pristine_") + f));
    return true;
  }();
  (void)made;
}

// Puts back everything the benchmarks alter: the base in the data folder, the two batches beside
// it. Callers that repeat a writing operation do this with the timer stopped.
void restoreBase() {
  for (const char* f : {"untforin.dbf", "untforin.cdx"})
    fs::copy_file(dir() / (std::string("pristine_") + f), dir() / "data" / f, fs::copy_options::overwrite_existing);
  for (const char* f : {"lotbilantot.dbf", "lotbilantot.cdx", "lot0202.dbf", "lot0202.cdx"})
    fs::copy_file(dir() / (std::string("pristine_") + f), dir() / f, fs::copy_options::overwrite_existing);
}

void BM_Selbilantot(benchmark::State& state) {
  ensureFixtures();
  restoreBase();
  for (auto _ : state) {
    Station s;
    // Keys are queued before the call, since nobody is at the terminal to press them.
    s.term.press(key::Enter);
    if (!kempa::transfers::extract(s.run, "selbilantot")) state.SkipWithError("failed");
  }
}

void BM_TitindScan(benchmark::State& state) {
  ensureFixtures();
  for (auto _ : state) {
    tb::Table t = tb::Table::open(dir() / "data" / "untforin.dbf", {tb::Access::Shared, true});
    t.setOrder("titind");
    long n = 0;
    // Testing a character of each record makes the scan really fetch the rows in index order, and
    // DoNotOptimize keeps the compiler from dropping the count.
    for (t.goTop(); !t.eof(); t.skip()) n += t.record()[13] == '1';
    benchmark::DoNotOptimize(n);
  }
}

void BM_Atasbil_Kempa(benchmark::State& state) {
  ensureFixtures();
  for (auto _ : state) {
    // The attach changes the base, so each pass starts from the pristine copy, and the copying
    // stays out of the measured time.
    state.PauseTiming();
    restoreBase();
    state.ResumeTiming();
    Station s;
    if (!kempa::transfers::attachBalances(s.run, false)) state.SkipWithError("failed");
  }
}

void BM_Rd0lit_Kempa(benchmark::State& state) {
  ensureFixtures();
  for (auto _ : state) {
    state.PauseTiming();
    restoreBase();
    state.ResumeTiming();
    Station s;
    s.term.press(key::Enter);
    if (!kempa::transfers::literalRows(s.run)) state.SkipWithError("failed");
  }
}

// The yardstick for both base writers: the least a full rewrite of the data and index files could
// cost in file traffic.
void BM_Copy_Base(benchmark::State& state) {
  ensureFixtures();
  for (auto _ : state)
    for (const char* f : {"untforin.dbf", "untforin.cdx"})
      fs::copy_file(dir() / (std::string("pristine_") + f), dir() / (std::string("copy_") + f),
                    fs::copy_options::overwrite_existing);
}

void BM_LunarVe_Kempa(benchmark::State& state) {
  ensureFixtures();
  for (auto _ : state) {
    state.PauseTiming();
    restoreBase();
    state.ResumeTiming();
    Station s;
    // The line typed is the number of the batch, matching the lot0202 files restoreBase has just
    // put in place.
    s.term.line("0202").type("d").press(key::Esc);
    kempa::maintenance::lunar_ve(s.run);
  }
}

// SQLite: the base with its indexes, and the batches, made once.
sqlite3* openPeer() {
  const fs::path file = dir() / "peer.sqlite";
  const bool fresh = !fs::exists(dir() / "pristine_peer.sqlite");
  if (fresh) {
    sqlite3* db = nullptr;
    sqlite3_open((dir() / "pristine_peer.sqlite").c_str(), &db);
    kb::exec(db, "PRAGMA journal_mode=OFF");
    kb::createSchema(db);
    kb::exec(db, "CREATE TABLE bil(tipunt,codsect,codord,codform,tipind,codind,val01 INTEGER)");
    kb::exec(db, "CREATE TABLE lot(tipunt,codsect,codord,codform,tipind,codind,val01,val02,val03,val04,val05,val06,"
                 "val07,val08,val09)");
    kb::exec(db, "BEGIN");
    {
      kb::SqliteInsert ins(db);
      std::mt19937_64 rng(7);
      for (long i = 0; i < kb::benchRows(); ++i) ins(baseRow(i, rng));
    }
    kb::exec(db, "INSERT INTO bil SELECT tipunt,codsect,codord,codform,tipind,codind,val02 FROM untforin "
                 "WHERE codform IN ('01','27','40') LIMIT 50000");
    kb::exec(db, "INSERT INTO lot SELECT tipunt,codsect,codord,codform,tipind,codind,val01,val02,val03,val04,val05,"
                 "val06,val07,val08,val09 FROM untforin WHERE codform IN ('20','21') LIMIT 100000");
    // Without this index the update's EXISTS and its subquery would have to search all of `bil`
    // for each base row.
    kb::exec(db, "CREATE INDEX bil_titind ON bil(tipunt,codsect,codord,codform,tipind,codind)");
    kb::exec(db, "COMMIT");
    sqlite3_close(db);
  }
  fs::copy_file(dir() / "pristine_peer.sqlite", file, fs::copy_options::overwrite_existing);
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  kb::exec(db, "PRAGMA cache_size=-65536");
  kb::exec(db, "PRAGMA synchronous=OFF");
  return db;
}

void BM_Atasbil_Sqlite(benchmark::State& state) {
  ensureFixtures();
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = openPeer();
    state.ResumeTiming();
    kb::exec(db, "BEGIN");
    // Last year's amounts are cleared first, so a balance row missing from `bil` ends at 0 instead
    // of keeping an old value.
    kb::exec(db, "UPDATE untforin SET val15=0 WHERE codform IN ('01','02','05','17','18','19','25','26','27','28','29') "
                 "OR codform BETWEEN '40' AND '52'");
    const char* same = "b.tipunt=untforin.tipunt AND b.codsect=untforin.codsect AND b.codord=untforin.codord AND "
                       "b.codform=untforin.codform AND b.tipind=untforin.tipind AND b.codind=untforin.codind";
    // EXISTS keeps rows without a counterpart at the 0 just set; the bare subquery would make them
    // NULL.
    kb::exec(db, (std::string("UPDATE untforin SET val15=(SELECT b.val01 FROM bil b WHERE ") + same +
                  ") WHERE EXISTS (SELECT 1 FROM bil b WHERE " + same + ")")
                     .c_str());
    kb::exec(db, "INSERT INTO untforin(tipunt,codsect,codord,codform,tipind,codind,val15) SELECT b.tipunt,b.codsect,"
                 "b.codord,b.codform,b.tipind,b.codind,b.val01 FROM bil b WHERE EXISTS (SELECT 1 FROM untforin u WHERE "
                 "u.tipunt=b.tipunt AND u.codsect=b.codsect AND u.codord=b.codord) AND NOT EXISTS (SELECT 1 FROM "
                 "untforin u WHERE u.tipunt=b.tipunt AND u.codsect=b.codsect AND u.codord=b.codord AND "
                 "u.codform=b.codform AND u.tipind=b.tipind AND u.codind=b.codind)");
    // The commit is timed because it belongs to the work; opening and closing the database are
    // not.
    kb::exec(db, "COMMIT");
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

void BM_LunarVe_Sqlite(benchmark::State& state) {
  ensureFixtures();
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = openPeer();
    state.ResumeTiming();
    kb::exec(db, "BEGIN");
    // substr counts from 1, so the source is characters 3 and 4 of the code: a form 21 row with
    // 10010000 has source 01 and goes, one with 10060000 stays.
    kb::exec(db, "DELETE FROM lot WHERE (codform='21' AND substr(codind,3,2) NOT IN ('06','07','10','11','15')) OR "
                 "(tipind='14' AND substr(codind,5,4)<>'8501')");
    // val06 is left out on purpose of the list of zeroed columns and is the one value that
    // survives.
    kb::exec(db, "UPDATE lot SET val01=0,val02=0,val03=0,val04=0,val05=0,val07=0,val08=0,val09=0");
    kb::exec(db, "COMMIT");
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

// Set by the benchmark below and printed by main after the run; it stays 0 if a filter leaves that
// benchmark out.
double kempaPeakMiB = 0;

// The process's peak once the engine's operations (and the fixtures) have run, before SQLite.
void BM_PeakOfTheEngine(benchmark::State& state) {
  for (auto _ : state) {
  }
  struct rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  // ru_maxrss is a high-water mark that never falls, given in KiB on Linux: 65536 becomes 64.0
  // MiB.
  kempaPeakMiB = static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Benchmarks run in the order registered. The peak reading has to stay after the engine's
// operations and before SQLite's, whose 64 MiB cache would otherwise count towards the engine's
// figure.
BENCHMARK(BM_Selbilantot)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitindScan)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Atasbil_Kempa)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy_Base)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rd0lit_Kempa)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LunarVe_Kempa)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakOfTheEngine)->Iterations(1);
BENCHMARK(BM_Atasbil_Sqlite)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LunarVe_Sqlite)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of using BENCHMARK_MAIN so that the peak can be printed after the results.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("Peak memory once the engine's operations ran, MiB: %.1f\n", kempaPeakMiB);
  return 0;
}
