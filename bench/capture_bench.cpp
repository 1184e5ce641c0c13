// The capture of 300 holders' rows in network mode against SQLite. For each holder, 100 batch
// rows are opened and changed as the capture writes them (the queue entry in `actq`, `octv` 1,
// then four typed values, each written at once), and the holder's queue is then marked by
// `actcor` against 2,000 correlations of 5 terms (the term index locked once for the queue,
// pending rows under row locks) while a second process holds the term index open. Every table
// is opened shared, the data path apart from the working directory. The capture's own functions
// run on a Capture without its screen; only the typing itself is left out.
//
// SQLite does the same per holder in one transaction: the queue rows, the keyed updates of the
// batch rows, the same marking rule, the queue emptied; once with its default durable commit
// and once with synchronous=OFF (the table engine does not sync its writes). Its counters
// ratio_* are KEMPA / SQLite of the same run.
//
// Files go under KEMPA_BENCH_DIR (default a folder in /tmp) and are removed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "batches/act_sortds_impl.h"
#include "batches/batch.h"
#include "catalogue_tables.h"
#include "central_rows.h"
#include "common/run.h"
#include "correlations/blocks.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/base/clock.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"
#include "sqlite_peer.h"

namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
namespace kc = kempa::correlations;
using kempa::Decimal;
using Clock = std::chrono::steady_clock;
using kempa::bench::exec;

constexpr int kHolders = 300, kRowsEach = 100, kValues = 4;
constexpr int kCorrelations = 2000, kTermsEach = 5, kIndicators = 3000;

fs::path dir() {
  static fs::path d = kempa::bench::benchDir("capture");
  return d;
}
fs::path dataDir() { return dir() / "data"; }
fs::path workDir() { return dir() / "work"; }

std::string holderCode(int h) { return std::to_string(4000000 + h); }
std::string sectorOf(int h) { return std::string(1, static_cast<char>('1' + h % 7)); }
std::string unitOf(int h) {
  std::string ord = holderCode(h);
  return "3" + sectorOf(h) + ord + std::string(10 - ord.size(), ' ');
}
// Indicator i of the pool: a subchapter code of form 21.
std::string indicator(int i) { return std::to_string(510000 + i); }
// The holder's rows have distinct indicators; holders share them.
int rowIndicator(int h, int r) { return (h * 7919 + r * 31) % kIndicators; }
// Correlation c (form 21, "n"): five indicators drawn from the pool.
std::vector<int> termsOf(int c) {
  std::mt19937 rng(static_cast<unsigned>(c));
  std::vector<int> t;
  for (int k = 0; k < kTermsEach; ++k) t.push_back(static_cast<int>(rng() % kIndicators));
  return t;
}
// Value n (1..4) of holder h's row r, before and after the capture, in cents.
long long cents(int h, int r, int n, bool typed) { return 100LL * (h + r + n) + (typed ? 1000 + h : 0); }

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Times {
  double open = 0, rows = 0, queueSum = 0, queueMax = 0, whole = 0;
  long marks = 0;
  void holder(Clock::time_point start, Clock::time_point typed, Clock::time_point marked) {
    rows += ms(typed - start);
    queueSum += ms(marked - typed);
    queueMax = std::max(queueMax, ms(marked - typed));
  }
  void report(benchmark::State& state) const {
    state.counters["open_ms"] = open;
    state.counters["rows_ms"] = rows;
    state.counters["queue_ms"] = queueSum / kHolders;
    state.counters["queue_max_ms"] = queueMax;
    state.counters["marks"] = static_cast<double>(marks);
  }
};
Times& kempaTimes() {
  static Times t;
  return t;
}

// ---- KEMPA ---------------------------------------------------------------------------------

using kempa::bench::catalogue;

tb::Table create(const std::string& name, const fs::path& file, const std::vector<kempa::install::Row>& rows) {
  const kempa::install::TableDef& def = *catalogue().find(name);
  tb::Table t = kempa::install::createTable(def, file);
  kempa::install::appendRows(t, def, rows);
  return t;
}

// The installed tables of the capture (variante and nomcol with their rows of variant 02),
// the correlations, the term index dfi02 and the batch lot0102 of 30,000 rows.
void prepareKempa() {
  fs::create_directories(dataDir());
  fs::create_directories(workDir());
  kempa::install::Catalogue c;
  for (const char* n : {"erori", "corel", "dfixx", "varx", "variante", "nomcol", "nomind", "nomopc", "nomform",
                        "nomtipi", "lot0000", "indlot", "actq"})
    c.add(*catalogue().find(n));
  std::ofstream log("/dev/null");
  kempa::install::installTables(c, workDir(), dataDir(), true, log);
  std::vector<kempa::install::Row> corel, terms, batch;
  for (int n = 1; n <= kCorrelations; ++n) {
    corel.push_back({"02", "21", kc::logText(n), "n"});
    int k = 0;
    for (int i : termsOf(n)) terms.push_back({"21", "21", "02", indicator(i), "1", " " + std::to_string(++k), kc::logText(n)});
  }
  for (int h = 0; h < kHolders; ++h)
    for (int r = 0; r < kRowsEach; ++r) {
      std::string code = indicator(rowIndicator(h, r));
      kempa::install::Row row = {"3", sectorOf(h), holderCode(h), "21", "02", code, code, "4", "0", ""};
      for (int n = 1; n <= kValues; ++n) row.push_back(Decimal::fromScaled(cents(h, r, n, false), 2).toString(2));
      batch.push_back(row);
    }
  create("corel", dataDir() / "corel.dbf", corel).close();
  create("dfixx", dataDir() / "dfi02.dbf", terms).close();
  create("lot0000", workDir() / "lot0102.dbf", batch).close();
}

// A second workstation holding a table open shared until released.
class SecondStation {
 public:
  explicit SecondStation(const fs::path& file) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      int rc = 0;
      try {
        tb::Table t = tb::Table::open(file);
        t.goTop();
        char b = 'r';
        if (::write(ready[1], &b, 1) != 1 || ::read(release[0], &b, 1) < 0) rc = 1;
      } catch (...) {
        rc = 2;
      }
      ::_exit(rc);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char b;
    opened_ = ::read(ready[0], &b, 1) == 1;
    ::close(ready[0]);
    release_ = release[1];
  }
  ~SecondStation() {
    ::close(release_);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  bool opened() const { return opened_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool opened_ = false;
};

long countMarks(tb::Table& pending) {
  long n = 0;
  for (pending.goTop(); !pending.eof(); pending.skip()) {
    std::string bits = pending.str("bitlog");
    n += std::count(bits.begin(), bits.end(), '1');
  }
  return n;
}

// Whether every row carries `octv` 1 and its typed values.
bool batchTaken(tb::Table& batch) {
  for (long i = 1; i <= batch.count(); ++i) {
    batch.go(i);
    int h = static_cast<int>((i - 1) / kRowsEach), r = static_cast<int>((i - 1) % kRowsEach);
    if (batch.num("octv").toLong() != 1 || batch.num("val04") != Decimal::fromScaled(cents(h, r, 4, true), 2))
      return false;
  }
  return true;
}

void BM_Capture300Holders(benchmark::State& state) {
  prepareKempa();
  kempa::ManualClock clock;
  kempa::screen::ScriptedTerminal term(clock);
  kempa::Run run;
  run.workdir = workDir();
  run.retea = "d";
  run.cale = dataDir().string() + "/";
  run.terminal = &term;
  run.clock = &clock;
  run.parol = kempa::Role::general_user;
  SecondStation other(dataDir() / "dfi02.dbf");
  if (!other.opened()) return state.SkipWithError("second station failed");
  Times& t = kempaTimes();
  for (auto _ : state) {
    Clock::time_point begin = Clock::now();
    kempa::batches::capture::Capture c(run, {});
    c.code_ = {"01", "02"};
    c.batchFile_ = "lot0102.dbf";
    if (!c.openTables()) return state.SkipWithError("opening failed");
    c.recover();
    c.forms_ = kempa::batches::actcol(c.variante_, c.nomcol_, "02");
    t.open = ms(Clock::now() - begin);
    for (int h = 0; h < kHolders; ++h) {
      Clock::time_point start = Clock::now();
      for (int r = 0; r < kRowsEach; ++r) {
        // As the walk opens a row's values: queued first, `octv` next, then each typed value.
        const long recno = static_cast<long>(h) * kRowsEach + r + 1;
        c.batch_.go(recno);
        c.queue({c.unitOf(), c.batch_.str("codform"), c.batch_.str("tipind"), c.batch_.str("codind")});
        c.batch_.go(recno);
        c.batch_.setNum("octv", Decimal(1));
        c.batch_.flush();
        for (int n = 1; n <= kValues; ++n) {
          c.batch_.setNum("val0" + std::to_string(n), Decimal::fromScaled(cents(h, r, n, true), 2));
          c.batch_.flush();
        }
      }
      Clock::time_point typed = Clock::now();
      c.actcor();
      t.holder(start, typed, Clock::now());
    }
    c.closeTables();
    t.whole = ms(Clock::now() - begin);
  }
  tb::Table pending = tb::Table::open(dataDir() / "var0102.dbf");
  t.marks = countMarks(pending);
  tb::Table batch = tb::Table::open(workDir() / "lot0102.dbf");
  if (!batchTaken(batch)) state.SkipWithError("batch rows not written");
  t.report(state);
}

// ---- SQLite --------------------------------------------------------------------------------

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
  return s;
}

// Resets `s` and binds its parameters from 1 on.
void bind(sqlite3_stmt* s, std::initializer_list<std::string_view> texts, std::initializer_list<long long> ints = {}) {
  sqlite3_reset(s);
  int i = 0;
  for (std::string_view v : texts) sqlite3_bind_text(s, ++i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  for (long long v : ints) sqlite3_bind_int64(s, ++i, v);
}

// Runs `s` once, bound as it stands.
void step(sqlite3_stmt* s) {
  if (sqlite3_step(s) != SQLITE_DONE) std::abort();
}

std::string column(sqlite3_stmt* s, int i) {
  const unsigned char* p = sqlite3_column_text(s, i);
  return p ? reinterpret_cast<const char*>(p) : "";
}

sqlite3* openSqlite(bool durable) {
  fs::path file = dataDir() / "capture.sqlite";
  fs::remove(file);
  fs::remove(file.string() + "-journal");
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  if (!durable) exec(db, "PRAGMA synchronous=OFF");
  exec(db, "CREATE TABLE batch(tipunt, codsect, codord, codform, tipind, codind, codsort, nrval INTEGER, "
           "octv INTEGER, val01 INTEGER, val02 INTEGER, val03 INTEGER, val04 INTEGER)");
  exec(db, "CREATE INDEX titind ON batch(tipunt, codsect, codord, codform, tipind, codind)");
  exec(db, "CREATE INDEX indtit ON batch(codform, tipind, codind, tipunt, codsect, codord)");
  exec(db, "CREATE INDEX k2 ON batch(tipunt, codsect, codord, codform, substr(codsort,3,2), substr(codsort,1,2), "
           "substr(codsort,5,10))");
  exec(db, "CREATE TABLE actq(lot, codunit, codform, tipind, codind)");
  exec(db, "CREATE TABLE corel(codvar, codform, log, tipbl, PRIMARY KEY(codvar, codform, log))");
  exec(db, "CREATE TABLE dfi(fd, ff, tipind, codind, coloana, pozitie, log)");
  exec(db, "CREATE INDEX find ON dfi(ff, tipind, codind)");
  exec(db, "CREATE INDEX flog ON dfi(fd, log)");
  exec(db, "CREATE TABLE var(codunit, fd, nrz, bitlog)");
  exec(db, "CREATE INDEX unitfz ON var(codunit, fd, nrz)");
  exec(db, "BEGIN");
  sqlite3_stmt* cor = prepare(db, "INSERT INTO corel VALUES('02', '21', ?, 'n')");
  sqlite3_stmt* term = prepare(db, "INSERT INTO dfi VALUES('21', '21', '02', ?, '1', ?, ?)");
  for (int n = 1; n <= kCorrelations; ++n) {
    std::string log = kc::logText(n);
    bind(cor, {log});
    step(cor);
    int k = 0;
    for (int i : termsOf(n)) {
      std::string code = indicator(i), pos = std::to_string(++k);
      bind(term, {code, pos, log});
      step(term);
    }
  }
  sqlite3_stmt* row = prepare(db, "INSERT INTO batch VALUES('3', ?, ?, '21', '02', ?, ?, 4, 0, ?, ?, ?, ?)");
  for (int h = 0; h < kHolders; ++h)
    for (int r = 0; r < kRowsEach; ++r) {
      std::string code = indicator(rowIndicator(h, r)), sect = sectorOf(h), ord = holderCode(h);
      bind(row, {sect, ord, code, code}, {cents(h, r, 1, false), cents(h, r, 2, false), cents(h, r, 3, false),
                                         cents(h, r, 4, false)});
      step(row);
    }
  for (sqlite3_stmt* s : {cor, term, row}) sqlite3_finalize(s);
  exec(db, "COMMIT");
  return db;
}

// The marking rule of `intcorLocked` in SQL: one exact look-up of the terms per code length,
// the correlation ("d" and missing passed over), the unit's row of the block set or added.
class SqliteMarking {
 public:
  explicit SqliteMarking(sqlite3* db)
      : terms_(prepare(db, "SELECT fd, log FROM dfi WHERE ff=? AND tipind=? AND codind=?")),
        cor_(prepare(db, "SELECT tipbl FROM corel WHERE codvar='02' AND codform=? AND log=?")),
        find_(prepare(db, "SELECT rowid, bitlog FROM var WHERE codunit=? AND fd=? AND nrz=?")),
        set_(prepare(db, "UPDATE var SET bitlog=? WHERE rowid=?")),
        add_(prepare(db, "INSERT INTO var VALUES(?, ?, ?, ?)")) {}
  ~SqliteMarking() {
    for (sqlite3_stmt* s : {terms_, cor_, find_, set_, add_}) sqlite3_finalize(s);
  }

  void mark(const kempa::batches::QueueEntry& e) {
    for (size_t len = 1; len <= std::min<size_t>(12, e.codind.size()); ++len) {
      bind(terms_, {e.codform, e.tipind, std::string_view(e.codind).substr(0, len)});
      while (sqlite3_step(terms_) == SQLITE_ROW) {
        std::string fd = column(terms_, 0), log = column(terms_, 1);
        bind(cor_, {fd, log});
        if (sqlite3_step(cor_) != SQLITE_ROW || column(cor_, 0) == "d") continue;
        kc::Block b = kc::blockOf(kc::logValue(log));
        std::string nrz = kc::nrzText(b.number);
        bind(find_, {e.codunit, fd, nrz});
        if (sqlite3_step(find_) == SQLITE_ROW) {
          std::string was = column(find_, 1), bits = kc::withMark(was, b.position, '1');
          if (bits == was) continue;
          bind(set_, {bits}, {sqlite3_column_int64(find_, 0)});
          step(set_);
        } else {
          bind(add_, {e.codunit, fd, nrz, kc::withMark("", b.position, '1')});
          step(add_);
        }
      }
    }
  }

 private:
  sqlite3_stmt *terms_, *cor_, *find_, *set_, *add_;
};

long sqliteMarks(sqlite3* db) {
  sqlite3_stmt* s = prepare(db, "SELECT bitlog FROM var");
  long n = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::string bits = column(s, 0);
    n += std::count(bits.begin(), bits.end(), '1');
  }
  sqlite3_finalize(s);
  return n;
}

void BM_Capture300Holders_Sqlite(benchmark::State& state) {
  sqlite3* db = openSqlite(state.range(0) != 0);
  Times t;
  for (auto _ : state) {
    Clock::time_point begin = Clock::now();
    sqlite3_stmt* queue = prepare(db, "INSERT INTO actq VALUES('lot0102', ?, ?, ?, ?)");
    sqlite3_stmt* open = prepare(db, "UPDATE batch SET octv=1 WHERE tipunt=? AND codsect=? AND codord=? AND "
                                     "codform=? AND tipind=? AND codind=? RETURNING rowid");
    std::vector<sqlite3_stmt*> value;
    for (int n = 1; n <= kValues; ++n)
      value.push_back(prepare(db, ("UPDATE batch SET val0" + std::to_string(n) + "=? WHERE rowid=?").c_str()));
    sqlite3_stmt* done = prepare(db, "DELETE FROM actq WHERE lot='lot0102'");
    std::vector<kempa::batches::QueueEntry> entries;
    {
      SqliteMarking marking(db);
      t.open = ms(Clock::now() - begin);
      for (int h = 0; h < kHolders; ++h) {
        Clock::time_point start = Clock::now();
        exec(db, "BEGIN");
        entries.clear();
        for (int r = 0; r < kRowsEach; ++r) {
          kempa::batches::QueueEntry e{unitOf(h), "21", "02", indicator(rowIndicator(h, r))};
          bind(queue, {e.codunit, e.codform, e.tipind, e.codind});
          step(queue);
          std::string ord = holderCode(h);
          bind(open, {"3", sectorOf(h), ord, e.codform, e.tipind, e.codind});
          if (sqlite3_step(open) != SQLITE_ROW) std::abort();
          long long rowid = sqlite3_column_int64(open, 0);
          sqlite3_reset(open);
          for (int n = 1; n <= kValues; ++n) {
            bind(value[static_cast<size_t>(n - 1)], {}, {cents(h, r, n, true), rowid});
            step(value[static_cast<size_t>(n - 1)]);
          }
          entries.push_back(e);
        }
        Clock::time_point typed = Clock::now();
        for (const auto& e : entries) marking.mark(e);
        bind(done, {});
        step(done);
        exec(db, "COMMIT");
        t.holder(start, typed, Clock::now());
      }
    }
    for (sqlite3_stmt* s : value) sqlite3_finalize(s);
    for (sqlite3_stmt* s : {queue, open, done}) sqlite3_finalize(s);
    t.whole = ms(Clock::now() - begin);
  }
  t.marks = sqliteMarks(db);
  sqlite3_close(db);
  const Times& k = kempaTimes();
  if (k.marks != t.marks) state.SkipWithError("the marks differ from KEMPA's");
  t.report(state);
  state.counters["ratio_queue"] = (k.queueSum / kHolders) / (t.queueSum / kHolders);
  state.counters["ratio_whole"] = k.whole / t.whole;
}

void BM_Cleanup(benchmark::State& state) {
  for (auto _ : state) fs::remove_all(dir());
}

}  // namespace

BENCHMARK(BM_Capture300Holders)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Capture300Holders_Sqlite)->ArgName("durable")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

BENCHMARK_MAIN();
