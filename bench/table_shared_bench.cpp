// The cost of sharing: appends and random exact seeks on the central base's layout (value-row
// key, fifteen N(17,2) amounts, tags titind, indtit, k1) with the table opened exclusively, and
// opened shared by two processes of which one writes. Compare the pairs: shared / exclusive.
//
// Rows: KEMPA_BENCH_ROWS (default 200,000); seeks: as many as rows.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "central_rows.h"
#include "platform/table/table.h"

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
  static fs::path d = [] {
    fs::path p = fs::temp_directory_path() / ("kempa-shared-bench-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return d;
}


void fill(Table& t, long from, long to, unsigned seed) {
  std::mt19937_64 rng(seed);
  for (long i = from; i < to; ++i) {
    Row r = makeRow(i, rng);
    appendRow(t, r);
  }
  t.flush();
}

// A second process on the table: `writing` appends rows without end, else it seeks without end.
pid_t companion(const fs::path& file, bool writing) {
  int p[2];
  if (::pipe(p) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the benchmark
    ::close(p[0]);
    Table t = Table::open(file);
    char c = 'o';
    if (::write(p[1], &c, 1) != 1) ::_exit(1);
    std::mt19937_64 rng(99);
    long i = 10000000;
    t.setOrder("titind");
    for (;;) {
      if (writing) {
        fill(t, i, i + 10, static_cast<unsigned>(i));
        i += 10;
      } else {
        Row r = makeRow(static_cast<long>(rng() % 1000), rng);
        t.seek(std::string_view(r.key, 12));
      }
    }
  }
  ::close(p[1]);
  char c;
  if (::read(p[0], &c, 1) != 1) std::abort();
  ::close(p[0]);
  return pid;
}

void stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

void append(benchmark::State& state, bool shared) {
  long n = rows();
  fs::path file = dir() / (shared ? "shared" : "alone");
  for (auto _ : state) {
    state.PauseTiming();
    Table::create(file, fields(), tags()).close();
    pid_t other = shared ? companion(file, false) : 0;
    OpenOptions o;
    o.access = shared ? Access::Shared : Access::Exclusive;
    state.ResumeTiming();
    {
      Table t = Table::open(file, o);
      fill(t, 0, n, 42);
    }
    state.PauseTiming();
    if (other) stop(other);
    state.ResumeTiming();
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

void seek(benchmark::State& state, bool shared) {
  long n = rows();
  fs::path file = dir() / "seek";
  if (!fs::exists(file.string() + ".dbf")) {
    Table t = Table::create(file, fields(), tags());
    fill(t, 0, n, 42);
  }
  std::vector<Row> keys;
  std::mt19937_64 rng(42);
  for (long i = 0; i < n; ++i) keys.push_back(makeRow(i, rng));
  std::shuffle(keys.begin(), keys.end(), std::mt19937_64(7));
  long found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pid_t other = shared ? companion(file, true) : 0;
    OpenOptions o;
    o.access = shared ? Access::Shared : Access::Exclusive;
    state.ResumeTiming();
    {
      Table t = Table::open(file, o);
      t.setOrder("titind");
      for (const Row& r : keys) found += t.seek(std::string_view(r.key, 30), Match::Whole) ? 1 : 0;
    }
    state.PauseTiming();
    if (other) stop(other);
    state.ResumeTiming();
  }
  if (found != n * static_cast<long>(state.iterations())) state.SkipWithError("a key was not found");
  state.counters["seeks/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

void BM_Append_Exclusive(benchmark::State& s) { append(s, false); }
void BM_Append_SharedWithAReader(benchmark::State& s) { append(s, true); }
void BM_Seek_Exclusive(benchmark::State& s) { seek(s, false); }
void BM_Seek_SharedWithAWriter(benchmark::State& s) { seek(s, true); }
void BM_Cleanup(benchmark::State& state) {
  for (auto _ : state) {
  }
  fs::remove_all(dir());
}

BENCHMARK(BM_Append_Exclusive)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append_SharedWithAReader)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_Exclusive)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_SharedWithAWriter)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
