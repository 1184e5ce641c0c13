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

#include "platform/table/table.h"

namespace {

namespace fs = std::filesystem;
using kempa::Decimal;
using namespace kempa::table;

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

struct Row {
  char key[31];
  long long cents[15];
};

Row makeRow(long i, std::mt19937_64& rng) {
  Row r{};
  long unit = i / 500;
  char buf[64];
  std::snprintf(buf, sizeof buf, "3%1ld%010ld%02ld%02ld%014llu", 1 + unit % 7, 1000000 + unit,
                20 + (i / 50) % 10, 1 + static_cast<long>(rng() % 20),
                static_cast<unsigned long long>(rng() % 100000000000000ULL));
  std::memcpy(r.key, buf, 30);
  for (int k = 0; k < 15; ++k) r.cents[k] = static_cast<long long>(rng() % 2000000000) - 1000000000;
  return r;
}

std::vector<Field> fields() {
  std::vector<Field> f = {Field::character("tipunt", 1), Field::character("codsect", 1),
                          Field::character("codord", 10), Field::character("codform", 2),
                          Field::character("tipind", 2), Field::character("codind", 14)};
  for (int i = 1; i <= 15; ++i) {
    char n[8];
    std::snprintf(n, sizeof n, "val%02d", i);
    f.push_back(Field::numeric(n, 17, 2));
  }
  return f;
}

const std::vector<TagSpec>& tags() {
  static const std::vector<TagSpec> t = {
      {"titind", "tipunt+codsect+codord+codform+tipind+codind", ""},
      {"indtit", "codform+tipind+codind+tipunt+codsect+codord", ""},
      {"k1", "tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+SUBSTR(codind,1,2)+tipind+SUBSTR(codind,5,10)", ""}};
  return t;
}

const int kWidths[6] = {1, 1, 10, 2, 2, 14};

void fill(Table& t, long from, long to, unsigned seed) {
  std::mt19937_64 rng(seed);
  for (long i = from; i < to; ++i) {
    Row r = makeRow(i, rng);
    t.appendBlank();
    int off = 0;
    for (int f = 0; f < 6; ++f) {
      t.setStr(f, std::string_view(r.key + off, kWidths[f]));
      off += kWidths[f];
    }
    for (int k = 0; k < 15; ++k) t.setNum(6 + k, Decimal::fromScaled(r.cents[k], 2));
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
