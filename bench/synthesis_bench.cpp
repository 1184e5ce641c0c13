// The article and alineat synthesis `vecart` over a selection `l11` of 100,000 rows (2,000
// holders, three situations, chapters of type 01 with their groups 09, titles 10, articles 13
// and alineats 14) against the engine's sort of the same `l11` into `l17` alone, in the same
// run: within 3x, peak memory under 64 MiB.
//
// Each operation runs in a process of its own (bench/solo.h). Rows: KEMPA_BENCH_ROWS (default
// 100,000); files under KEMPA_BENCH_DIR.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "central_rows.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"
#include "reports/output/output.h"
#include "scripted_run.h"
#include "solo.h"
#include "sqlite_peer.h"

namespace {

namespace fs = std::filesystem;
using namespace kempa::table;
using namespace kempa::bench;

constexpr int kHolders = 2000;

// Read from the environment at each call; text that is not a number counts as 0 and leaves l11
// empty.
long rows() {
  const char* e = std::getenv("KEMPA_BENCH_ROWS");
  return e ? std::atol(e) : 100000;
}

fs::path dir() {
  static fs::path d = sharedBenchDir("synthesis");
  return d;
}

// Pads 0 to 99 to two digits: 7 gives 07.
std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

// Row r: a holder, a situation, a chapter and one of its economic codes by type.
struct Code {
  const char* type;
  std::string code;
};
Code codeOf(long r) {
  // The code index moves on once in 2,000 * 3 = 6,000 rows, so a holder gets the same code in all
  // three situations. Row 12,345 gives 12345 / 2000 / 3 = 2, thus chapter 5103.
  int k = static_cast<int>(r / kHolders / 3);
  std::string chapter = std::to_string(5101 + k % 20);
  int e = k / 20;
  switch (e % 5) {
    case 0: return {"01", chapter};
    case 1: return {"09", chapter + "01"};
    case 2: return {"10", chapter + two(10 + e % 50)};
    case 3: return {"13", chapter + two(10 + e % 50) + two(1 + e % 30)};
    // The parts are appended two digits at a time: chapter 5101 with e = 4 gives 5101140505.
    default: return {"14", chapter + two(10 + e % 50) + two(1 + e % 30) + two(1 + e % 9)};
  }
}

void build() {
  kempa::install::Catalogue all = kempa::install::systemCatalogue();
  kempa::install::Catalogue c;
  for (const char* n : {"l11x", "l12x", "l15x", "nomind", "erori"}) {
    kempa::install::TableDef d = *all.find(n);
    d.where = kempa::install::Where::work;
    d.demo.clear();
    if (std::string(n) != "nomind") d.rows.clear();
    c.add(d);
  }
  std::ofstream log("/dev/null");
  kempa::install::installTables(c, dir(), dir(), false, log);
  // Takes its columns from l11x, so installTables must have run first.
  Table l11 = Table::create(dir() / "l11", Table::open(dir() / "l11x", {Access::Shared, true}).fields());
  Mix mix{29};
  for (long r = 0; r < rows(); ++r) {
    Code k = codeOf(r);
    l11.appendBlank();
    // Row 2,500 is holder 500 in the second situation: sit 0002 and tit 10000000 + 500 * 37 =
    // 10018500.
    l11.setStr("sit", "000" + std::to_string(1 + r / kHolders % 3));
    l11.setStr("cap", "001");
    l11.setStr("ant", "001");
    l11.setStr("tit", std::to_string(10000000 + (r % kHolders) * 37));
    l11.setStr("form", "21");
    l11.setStr("tipind", k.type);
    l11.setStr("ind", k.code);
    l11.setStr("linie", "01");
    l11.setStr("poz", two(1 + static_cast<int>(mix() % 3)));
    long long cents = static_cast<long long>(mix() % 100000000);
    // Built as text so that the cents stay exact: 5 becomes 0.05, and the largest amount is
    // 999999.99.
    l11.setNum("suma", kempa::Decimal::parse(std::to_string(cents / 100) + "." + two(static_cast<int>(cents % 100))));
    l11.setStr("inds", k.code);
  }
}

long long vecartRun() {
  ScriptedRun s(dir(), 0);
  kempa::output::vecart(s.run);
  if (s.run.varer != 0) std::exit(1);  // the parent skips the benchmark
  // The count goes back as the check but is not compared, since solo passes -1.
  return Table::open(dir() / "l12", {Access::Shared, true}).recordCount();
}

long long sortRun() {
  Table l11 = Table::open(dir() / "l11", {Access::Exclusive, true});
  const SortKey keys[] = {{"sit", false}, {"tit", false}, {"linie", false}, {"inds", false}, {"poz", false}};
  return sortTo(l11, dir() / "l17peer.dbf", keys);
}

// Lambdas without captures convert to the plain function pointer of Op. The names must match those
// in BM_Vecart, BM_Sort and the ratio in main.
const Op kOps[] = {
    {"vecart/kempa", [] { return vecartRun(); }},
    {"l11/sortTo", [] { return sortRun(); }},
};

Figures figures;

// No `before` step is passed, so the repetitions share the l11 that BM_Build made.
void solo(benchmark::State& state, const char* name) { soloIterations(state, figures, name, -1, dir() / "solo.txt"); }

void BM_Build(benchmark::State& state) {
  for (auto _ : state) build();
}
void BM_Vecart(benchmark::State& s) { solo(s, "vecart/kempa"); }
void BM_Sort(benchmark::State& s) { solo(s, "l11/sortTo"); }

// Must stay first, since the other two read its l11. It runs in the parent, so its memory does not
// count in their peaks.
BENCHMARK(BM_Build)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vecart)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Only the parent reaches the report, so a child does not remove the directory that later children
// need. The loop reads figures.best itself because printPeaks would print a second heading.
int main(int argc, char** argv) {
  return runBenchmarks(argc, argv, kOps, dir(), [] {
    std::printf("\nRatios of this run (%ld selection rows; best time of each operation):\n", rows());
    figures.ratio("vecart / sortTo of l11 (goal within 3x)", "vecart/kempa", "l11/sortTo");
    std::printf("Peak memory, MiB (each operation in a process of its own; goal below 64):\n");
    for (const auto& [name, s] : figures.best) std::printf("  %-20s %8.1f\n", name.c_str(), s.peakMiB);
    if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
  });
}
