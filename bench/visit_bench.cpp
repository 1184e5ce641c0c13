// The visit of a 1,000,000-row central base (eight sectors with their totals): its start copy and
// its copy back against copying the data and index files whole, and the consolidation of forms
// 01, 02 and 25 against a plain scan of the same base, in the same binary. The counter "peakMiB"
// is the process's high-water mark of resident memory after the benchmark.
//
// Files go under KEMPA_BENCH_DIR (default a folder in /tmp) and are removed at the end.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "catalogue_tables.h"
#include "central_rows.h"
#include "install/installer.h"
#include "platform/files/files.h"
#include "platform/table/table.h"
#include "reports/output/consolidated.h"
#include "scripted_run.h"
#include "solo.h"

namespace {

namespace fs = std::filesystem;
using namespace kempa::table;
namespace out = kempa::output;

constexpr long kHolders = 2000;

fs::path dir() {
  static const fs::path d = kempa::bench::benchDirWithData("visit");
  return d;
}

// A station of the network mode over the benchmark's directory, `enters` prompts answered.
struct Station : kempa::bench::NetworkStation {
  explicit Station(int enters = 0) : NetworkStation(dir(), enters) {}
};

// Sectors 1 to 8 in turn, with total rows of forms 01, 02, 25 among them.
void ensureBase() {
  static bool made = [] {
    const fs::path data = dir() / "data";
    const auto& cat = kempa::bench::catalogue();
    kempa::install::createTable(*cat.find("erori"), data / "erori.dbf").close();
    Table nm = kempa::install::createTable(*cat.find("nomind"), data / "nomind.dbf");
    kempa::install::appendRows(nm, *cat.find("nomind"),
                               {{"25", "01086", "01", "", "", "", "", "1", "01086"},
                                {"25", "02016", "02", "", "", "", "", "1", "02016"},
                                {"25", "25018", "25", "", "", "", "", "1", "25018"}});
    nm.close();
    Table t = kempa::install::createTable(*cat.find("untforin"), data / "untforin.dbf");
    std::mt19937_64 rng(7);
    const char* forms[] = {"01", "02", "25"};
    const char* codes[] = {"01085", "02015", "25017"};
    for (long i = 0; i < kempa::bench::benchRows(); ++i) {
      kempa::bench::Row r = kempa::bench::makeCentralRow(i, kHolders, rng);
      r.key[1] = static_cast<char>('1' + i % 8);
      if (i % 1000 == 0) {  // a total row of a pair
        const int k = static_cast<int>((i / 1000) % 3);
        std::string key = std::string("1") + r.key[1] + std::string(10, ' ') + forms[k] + "25" + codes[k];
        key.resize(30, ' ');
        std::copy(key.begin(), key.end(), r.key);
      }
      kempa::bench::appendRow(t, r);
    }
    t.close();
    return true;
  }();
  (void)made;
}

void peak(benchmark::State& state) { state.counters["peakMiB"] = kempa::bench::peakKiB() / 1024.0; }

void BM_VisitCopyAndCopyBack(benchmark::State& state) {
  ensureBase();
  for (auto _ : state) {
    Station s;
    out::Visit v(s.run, "bench");
    if (!v.begin({"ufiinitial"}) || !v.change("ufiinitial") || !v.restore("ufiinitial"))
      state.SkipWithError("visit failed");
    v.end();
  }
  peak(state);
}

// The peer: the data and index files copied whole, there and back.
void BM_CopyFilesThereAndBack(benchmark::State& state) {
  ensureBase();
  const fs::path data = dir() / "data";
  for (auto _ : state) {
    for (const char* ext : {".dbf", ".cdx"}) {
      kempa::files::copyFile(data / (std::string("untforin") + ext), data / (std::string("peer") + ext));
      kempa::files::copyFile(data / (std::string("peer") + ext), data / (std::string("peer2") + ext));
    }
  }
  peak(state);
}

void BM_Uficalc(benchmark::State& state) {
  ensureBase();
  for (auto _ : state) {
    Station s;
    if (!out::uficalc_ff01_02(s.run)) state.SkipWithError("uficalc failed");
  }
  peak(state);
}

// The peer: every row of the base read in its titind order.
void BM_PlainScan(benchmark::State& state) {
  ensureBase();
  for (auto _ : state) benchmark::DoNotOptimize(kempa::bench::scanByTitind(dir() / "data" / "untforin.dbf"));
  peak(state);
}

BENCHMARK(BM_VisitCopyAndCopyBack)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CopyFilesThereAndBack)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Uficalc)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
