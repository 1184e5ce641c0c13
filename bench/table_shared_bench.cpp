// The cost of sharing: appends and random exact seeks on the central base's layout (value-row
// key, fifteen N(17,2) amounts, tags titind, indtit, k1) with the table opened exclusively,
// opened shared with no other process, and opened shared by two processes of which one works
// beside the measured one; SQLite in WAL mode with the same second process is the peer.
//
// Fair terms: neither side syncs (synchronous=OFF; the engine never syncs). SQLite commits one
// row a transaction, as a shared append publishes each row; its seeks are one statement each,
// so that each sees the other process's last commit, as the engine's shared seeks do. The
// second process's own throughput is reported as other/s.
//
// Rows: KEMPA_BENCH_ROWS (default 200,000); seeks: as many as rows. The ratios of the run are
// printed last.
//
// With KEMPA_BENCH_DIR on a file server (NFS, SMB, a FUSE mount such as the test file system),
// the engine's shared runs are made a second time on the local disk, and the file server road
// is weighed against them.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "central_rows.h"
#include "platform/table/table.h"
#include "solo.h"
#include "sqlite_peer.h"

namespace {

namespace fs = std::filesystem;
using kempa::Decimal;
using namespace kempa::table;
using namespace kempa::bench;

long rows() {
  const char* e = std::getenv("KEMPA_BENCH_ROWS");
  return e ? std::atol(e) : 200000;
}

fs::path dir() {
  static fs::path d = benchDir("shared");
  return d;
}

// A folder on the local disk beside a KEMPA_BENCH_DIR on a file server; removed at the end.
fs::path localDir() {
  static fs::path d = [] {
    fs::path p = fs::temp_directory_path() / ("kempa-shared-local-bench-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return d;
}

bool served() {
  static const bool s = onFileServer(dir());
  return s;
}

// Operations done by the second process, counted where the parent can read them.
std::atomic<long>* otherDone() {
  static auto* p = static_cast<std::atomic<long>*>(
      ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  return p;
}

void fill(Table& t, long from, long to) {
  for (long i = from; i < to; ++i) appendRow(t, makeRow(i));
  t.flush();
}

// ---- SQLite ---------------------------------------------------------------------------------

sqlite3* openSqlite(const fs::path& file) {
  sqlite3* db;
  sqlite3_open(file.c_str(), &db);
  sqlite3_busy_timeout(db, 60000);
  exec(db, "PRAGMA cache_size=-65536");
  exec(db, "PRAGMA journal_mode=WAL");
  exec(db, "PRAGMA synchronous=OFF");
  return db;
}

void createSqlite(const fs::path& file) {
  fs::remove(file);
  fs::remove(file.string() + "-wal");
  fs::remove(file.string() + "-shm");
  sqlite3* db = openSqlite(file);
  createSchema(db);
  sqlite3_close(db);
}

// What SQLite in WAL mode says in `where` when it cannot work there (its shared memory is a
// mapped file, which a file server may refuse); empty when it works.
std::string sqliteWalFault(const fs::path& where) {
  const fs::path file = where / "probe.sqlite";
  sqlite3* db = nullptr;
  std::string fault;
  char* err = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
      sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1)", nullptr, nullptr, &err) !=
          SQLITE_OK)
    fault = err ? err : sqlite3_errmsg(db);
  sqlite3_free(err);
  sqlite3_close(db);
  for (const char* end : {"", "-wal", "-shm"}) fs::remove(file.string() + end);
  return fault;
}

// A seek by `cols` leading key columns of titind; true when a row was found.
struct SqliteSeek {
  sqlite3_stmt* st = nullptr;
  int cols;
  SqliteSeek(sqlite3* db, int columns) : cols(columns) {
    std::string q = "SELECT val01 FROM untforin INDEXED BY titind WHERE tipunt=? AND codsect=? AND codord=?";
    if (cols == 6) q += " AND codform=? AND tipind=? AND codind=?";
    q += " ORDER BY tipunt,codsect,codord,codform,tipind,codind LIMIT 1";
    sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr);
  }
  ~SqliteSeek() { sqlite3_finalize(st); }
  bool operator()(const Row& r) {
    bindKey(st, r, cols, SQLITE_STATIC);
    bool found = sqlite3_step(st) == SQLITE_ROW;
    if (found) benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    return found;
  }
};

// ---- the second process ---------------------------------------------------------------------

enum class Other { None, EngineReader, EngineWriter, SqliteReader, SqliteWriter };

// Starts the second process on `file`: a reader seeks by a holder's key in tag order without
// end, a writer appends rows without end (the engine ten rows between flushes, SQLite one a
// commit). Returns once it has the table open.
pid_t companion(const fs::path& file, Other kind) {
  if (kind == Other::None) return 0;
  otherDone()->store(0);
  int p[2];
  if (::pipe(p) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the benchmark
    ::close(p[0]);
    char c = 'o';
    Mix rng{99};
    long i = 10000000;
    if (kind == Other::EngineReader || kind == Other::EngineWriter) {
      Table t = Table::open(file);
      t.setOrder("titind");
      if (::write(p[1], &c, 1) != 1) ::_exit(1);
      for (;;) {
        if (kind == Other::EngineWriter) {
          fill(t, i, i + 10);
          i += 10;
          otherDone()->fetch_add(10, std::memory_order_relaxed);
        } else {
          Row r = makeRow(static_cast<long>(rng() % 1000));
          t.seek(std::string_view(r.key, 12));
          otherDone()->fetch_add(1, std::memory_order_relaxed);
        }
      }
    }
    sqlite3* db = openSqlite(file);
    SqliteInsert insert(db);
    SqliteSeek seek(db, 3);
    if (::write(p[1], &c, 1) != 1) ::_exit(1);
    for (;;) {
      if (kind == Other::SqliteWriter) {
        insert(makeRow(i++));
      } else {
        seek(makeRow(static_cast<long>(rng() % 1000)));
      }
      otherDone()->fetch_add(1, std::memory_order_relaxed);
    }
  }
  ::close(p[1]);
  char c;
  if (::read(p[0], &c, 1) != 1) std::abort();
  ::close(p[0]);
  return pid;
}

void stop(pid_t pid) {
  if (!pid) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

Figures figures;

using Clock = std::chrono::steady_clock;

void record(benchmark::State& state, const char* name, double seconds, long others, const char* rate) {
  state.SetIterationTime(seconds);
  Solo s;
  s.seconds = seconds;
  s.check = others;
  figures.note(name, s);
  state.counters[rate] = benchmark::Counter(static_cast<double>(rows()), benchmark::Counter::kIsRate);
  if (others >= 0) state.counters["other/s"] = static_cast<double>(others) / seconds;
}

// ---- appends --------------------------------------------------------------------------------

// With `locked`, the rows are appended under the table lock, as a step that writes many rows of
// a shared table does.
void appendEngine(benchmark::State& state, const char* name, Access access, Other other,
                  const fs::path& where = dir(), bool locked = false) {
  long n = rows();
  fs::path file = where / "append";
  long got = n;
  for (auto _ : state) {
    Table::create(file, fields(), tags()).close();
    pid_t pid = companion(file, other);
    OpenOptions o;
    o.access = access;
    auto t0 = Clock::now();
    {
      Table t = Table::open(file, o);
      if (locked && !t.lockTable()) std::abort();
      fill(t, 0, n);
      if (locked) t.unlock();
      got = t.recordCount();
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    long others = otherDone()->load();
    stop(pid);
    record(state, name, s, pid ? others : -1, "rows/s");
  }
  if (got != n) state.SkipWithError("rows missing");
}

void appendSqlite(benchmark::State& state, const char* name, Other other) {
  if (std::string f = sqliteWalFault(dir()); !f.empty()) return state.SkipWithError(("SQLite WAL: " + f).c_str());
  long n = rows();
  fs::path file = dir() / "append.sqlite";
  for (auto _ : state) {
    createSqlite(file);
    pid_t pid = companion(file, other);
    auto t0 = Clock::now();
    {
      sqlite3* db = openSqlite(file);
      {
        SqliteInsert insert(db);
        for (long i = 0; i < n; ++i) insert(makeRow(i));
      }
      sqlite3_close(db);
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    long others = otherDone()->load();
    stop(pid);
    record(state, name, s, pid ? others : -1, "rows/s");
  }
}

// ---- seeks ----------------------------------------------------------------------------------

// The tables to seek in, made once; a writer's rows from an earlier run stay (they are not
// sought).
void seekTables(const fs::path& file, const fs::path& sqlite) {
  long n = rows();
  if (!fs::exists(file.string() + ".dbf")) {
    Table t = Table::create(file, fields(), tags());
    fill(t, 0, n);
  }
  if (!fs::exists(sqlite) && sqliteWalFault(sqlite.parent_path()).empty()) {
    createSqlite(sqlite);
    sqlite3* db = openSqlite(sqlite);
    exec(db, "BEGIN");
    {
      SqliteInsert insert(db);
      for (long i = 0; i < n; ++i) insert(makeRow(i));
    }
    exec(db, "COMMIT");
    sqlite3_close(db);
  }
}

void seekEngine(benchmark::State& state, const char* name, Access access, Other other,
                const fs::path& where = dir()) {
  long n = rows();
  fs::path file = where / "seek";
  seekTables(file, where / "seek.sqlite");
  long found = 0;
  for (auto _ : state) {
    pid_t pid = companion(file, other);
    OpenOptions o;
    o.access = access;
    auto t0 = Clock::now();
    {
      Table t = Table::open(file, o);
      t.setOrder("titind");
      for (long j = 0; j < n; ++j)
        found += t.seek(std::string_view(makeRow(shuffled(j, n)).key, 30), Match::Whole) ? 1 : 0;
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    long others = otherDone()->load();
    stop(pid);
    record(state, name, s, pid ? others : -1, "seeks/s");
  }
  if (found != n * static_cast<long>(state.iterations())) state.SkipWithError("a key was not found");
}

void seekSqlite(benchmark::State& state, const char* name, Other other) {
  if (std::string f = sqliteWalFault(dir()); !f.empty()) return state.SkipWithError(("SQLite WAL: " + f).c_str());
  long n = rows();
  fs::path file = dir() / "seek.sqlite";
  seekTables(dir() / "seek", file);
  long found = 0;
  for (auto _ : state) {
    pid_t pid = companion(file, other);
    auto t0 = Clock::now();
    {
      sqlite3* db = openSqlite(file);
      {
        SqliteSeek seek(db, 6);
        for (long j = 0; j < n; ++j) found += seek(makeRow(shuffled(j, n))) ? 1 : 0;
      }
      sqlite3_close(db);
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    long others = otherDone()->load();
    stop(pid);
    record(state, name, s, pid ? others : -1, "seeks/s");
  }
  if (found != n * static_cast<long>(state.iterations())) state.SkipWithError("a key was not found");
}

void BM_Append_Exclusive(benchmark::State& s) { appendEngine(s, "append/exclusive", Access::Exclusive, Other::None); }
void BM_Append_SharedAlone(benchmark::State& s) { appendEngine(s, "append/shared", Access::Shared, Other::None); }
void BM_Append_SharedLockedAlone(benchmark::State& s) {
  appendEngine(s, "append/shared locked", Access::Shared, Other::None, dir(), true);
}
void BM_Append_SharedWithAReader(benchmark::State& s) {
  appendEngine(s, "append/shared+reader", Access::Shared, Other::EngineReader);
}
void BM_Append_SqliteWalWithAReader(benchmark::State& s) { appendSqlite(s, "append/sqlite+reader", Other::SqliteReader); }
void BM_Seek_Exclusive(benchmark::State& s) { seekEngine(s, "seek/exclusive", Access::Exclusive, Other::None); }
void BM_Seek_SharedAlone(benchmark::State& s) { seekEngine(s, "seek/shared", Access::Shared, Other::None); }
void BM_Seek_SharedWithAWriter(benchmark::State& s) {
  seekEngine(s, "seek/shared+writer", Access::Shared, Other::EngineWriter);
}
void BM_Seek_SqliteWalWithAWriter(benchmark::State& s) { seekSqlite(s, "seek/sqlite+writer", Other::SqliteWriter); }
void BM_Append_SharedWithAReader_LocalDisk(benchmark::State& s) {
  if (!served()) return s.SkipWithError("KEMPA_BENCH_DIR is on the local disk already");
  appendEngine(s, "append/shared+reader@local", Access::Shared, Other::EngineReader, localDir());
}
void BM_Seek_SharedWithAWriter_LocalDisk(benchmark::State& s) {
  if (!served()) return s.SkipWithError("KEMPA_BENCH_DIR is on the local disk already");
  seekEngine(s, "seek/shared+writer@local", Access::Shared, Other::EngineWriter, localDir());
}
void BM_Cleanup(benchmark::State& state) {
  for (auto _ : state) {
  }
  fs::remove_all(dir());
  fs::remove_all(localDir());
}

BENCHMARK(BM_Append_Exclusive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append_SharedAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append_SharedLockedAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append_SharedWithAReader)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append_SqliteWalWithAReader)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_Exclusive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_SharedAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_SharedWithAWriter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_SqliteWalWithAWriter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append_SharedWithAReader_LocalDisk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_SharedWithAWriter_LocalDisk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

void printRatios() {
  std::printf("\nRatios of this run (%ld rows; best time of each operation):\n", rows());
  figures.ratio("shared append alone / exclusive append", "append/shared", "append/exclusive");
  figures.ratio("shared append under the table lock / exclusive append", "append/shared locked", "append/exclusive");
  figures.ratio("shared append with a reader / exclusive append", "append/shared+reader", "append/exclusive");
  figures.ratio("shared append with a reader / SQLite WAL with a reader", "append/shared+reader", "append/sqlite+reader");
  figures.ratio("shared seeks alone / exclusive seeks", "seek/shared", "seek/exclusive");
  figures.ratio("shared seeks with a writer / exclusive seeks", "seek/shared+writer", "seek/exclusive");
  figures.ratio("shared seeks with a writer / SQLite WAL with a writer", "seek/shared+writer", "seek/sqlite+writer");
  if (served()) {
    std::printf("The data directory on a file server (%s):\n", dir().c_str());
    figures.ratio("shared append with a reader / the same on the local disk", "append/shared+reader",
                  "append/shared+reader@local");
    figures.ratio("shared seeks with a writer / the same on the local disk", "seek/shared+writer",
                  "seek/shared+writer@local");
  }
  auto others = [](const char* label, const char* a, const char* b) {
    if (!figures.has(a) || !figures.has(b)) return;
    double ra = static_cast<double>(figures.best.at(a).check) / figures.seconds(a);
    double rb = static_cast<double>(figures.best.at(b).check) / figures.seconds(b);
    if (rb > 0) std::printf("  %-52s %6.2fx\n", label, ra / rb);
  };
  others("engine's reader seeks / SQLite's reader seeks, per second", "append/shared+reader", "append/sqlite+reader");
  others("engine's writer rows / SQLite's writer rows, per second", "seek/shared+writer", "seek/sqlite+writer");
}

}  // namespace

int main(int argc, char** argv) {
  otherDone();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printRatios();
  return 0;
}
