// The form-40 file step against the text list: `editare73` over an `l50` of 100,000 rows (2,000
// holders in two situations, blocks of 25 rows headed by their memos) writing its 4,000 print
// files through the installed page layout CAP040, against `report::writeList` of the same rows
// and comparable columns to one file. Goal: within 3x, peak memory below 64 MiB.
//
// Each operation runs in a process of its own (bench/solo.h). Rows: KEMPA_BENCH_ROWS (default
// 100,000); files under KEMPA_BENCH_DIR.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "central_rows.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/base/decimal.h"
#include "platform/files/files.h"
#include "platform/report/textlist.h"
#include "platform/table/table.h"
#include "reports/output/form40.h"
#include "scripted_run.h"
#include "solo.h"

namespace {

namespace fs = std::filesystem;
using namespace kempa::table;
using namespace kempa::bench;

constexpr int kHolders = 2000;
constexpr int kBlock = 25;  // rows per holder and situation

long rows() {
  const char* e = std::getenv("KEMPA_BENCH_ROWS");
  return e ? std::atol(e) : 100000;
}

fs::path dir() {
  static fs::path d = sharedBenchDir("form40");
  return d;
}

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }
std::string four(int i) { return std::string(4 - std::to_string(i).size(), '0') + std::to_string(i); }

void removePrintFiles() {
  for (const std::string& f : kempa::files::listFiles(dir(), "a_*")) fs::remove(dir() / f);
}

// `l50` as `edtsit_tit_f40` leaves it: blocks of one holder and situation, memos on the first.
void build() {
  kempa::install::Catalogue c;
  kempa::install::addLayoutTables(c);
  kempa::install::addInstalledLayouts(c);
  for (const char* t : {"l50.dbf", "l50.cdx", "l50.fpt"}) fs::remove(dir() / t);
  removePrintFiles();
  std::ostringstream log;
  kempa::install::installTables(c, dir(), dir(), false, log);
  Table t = Table::open(dir() / "l50", {Access::Exclusive});
  std::vector<int> sums;
  for (int k = 1; k <= 15; ++k) sums.push_back(t.field("suma" + two(k)));
  const long n = rows();
  const long perSit = n / 2;
  for (long i = 0; i < n; ++i) {
    const long j = i % perSit;
    const int holder = static_cast<int>(j / kBlock * kHolders / (perSit / kBlock));
    t.appendBlank();
    t.setStr("sit", i < perSit ? "0073" : "0081");
    t.setStr("cap", "040");
    t.setStr("ant", "001");
    t.setStr("codfisc", "2" + four(holder));
    t.setStr("codi", "0000" + two(static_cast<int>(j % kBlock) + 1) + "00");
    t.setStr("texti", "TITULAR " + std::to_string(holder));
    if (j % kBlock == 0) {
      t.setMemo("textt", "\nTITULAR " + std::to_string(holder));
      t.setMemo("text1", "DIRECTIA GENERALA A FINANTELOR PUBLICE\nData: 31 12 2024");
    }
    for (int k = 0; k < 15; ++k)
      t.setNum(sums[static_cast<size_t>(k)], kempa::Decimal::parse(std::to_string(j % 1000 + k) + ".25"));
  }
  t.indexOn({"codfisc", "codfisc+sit", ""});
}

long long kempaRun() {
  ScriptedRun s(dir(), 0);
  kempa::output::writePrintFiles(s.run, *kempa::output::fileStep("editare73"));
  return static_cast<long long>(kempa::files::listFiles(dir(), "a_*").size());
}

// The peer: the same rows in the same order, as one text list of the fields the layout prints.
long long listRun() {
  Table t = Table::open(dir() / "l50", {Access::Exclusive});
  t.setOrder("codfisc");
  std::vector<kempa::report::ListColumn> cols = kempa::report::fieldColumns(
      {"sit", "codfisc", "codi", "texti", "textt", "text1", "suma01", "suma02", "suma03", "suma06", "suma07"});
  return kempa::report::writeList(t, cols, dir() / "lista.txt");
}

const Op kOps[] = {
    {"editare73/kempa", kempaRun},
    {"writeList/peer", listRun},
};

Figures figures;

void BM_Build(benchmark::State& state) {
  for (auto _ : state) build();
}
void BM_Editare73(benchmark::State& s) {
  soloIterations(s, figures, "editare73/kempa", 2 * kHolders, dir() / "solo.txt", removePrintFiles);
}
void BM_WriteList(benchmark::State& s) { soloIterations(s, figures, "writeList/peer", rows(), dir() / "solo.txt"); }

BENCHMARK(BM_Build)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Editare73)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteList)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv, kOps, dir(), [] {
    std::printf("\nRatios of this run (%ld rows of l50; best time of each operation):\n", rows());
    figures.ratio("editare73: print files / one text list (goal within 3x)", "editare73/kempa", "writeList/peer");
    figures.printPeaks();
    std::printf("Peak memory goal: below 64 MiB\n");
    if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
  });
}
