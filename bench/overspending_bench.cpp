// The overspending extraction and listing against plain work over the same rows: `extdep` over a
// 1,000,000-row central base (one row in twenty an overspent holder row of an expenditure
// chapter) against a plain scan that reads the same fields of every row (goal within 2x); and
// `edtden` over the 50,000 rows extracted, to a printer file, against the engine's
// report::writeList of them (goal within 3x). Peak memory below 64 MiB.
//
// Each operation runs in a process of its own (bench/solo.h). Rows: KEMPA_BENCH_ROWS (default
// 1,000,000); files under KEMPA_BENCH_DIR.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "central_rows.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/report/textlist.h"
#include "platform/table/table.h"
#include "reports/output/overspending.h"
#include "scripted_run.h"
#include "solo.h"

namespace {

namespace fs = std::filesystem;
using namespace kempa::table;
using namespace kempa::bench;

constexpr long kHolders = 2000;

fs::path dir() {
  static fs::path d = sharedBenchDir("overspending");
  return d;
}

long overspent() { return benchRows() / 20; }

// Row `i` of the base; every twentieth an overspent holder row of chapter 66 (type 01), the
// others within their provisions.
Row benchRow(long i, std::mt19937_64& rng) {
  Row r = makeCentralRow(i, kHolders, rng);
  long long plan = 100000 + static_cast<long long>(rng() % 100000);
  r.cents[0] = r.cents[1] = plan;
  r.cents[2] = plan - static_cast<long long>(rng() % 1000);
  if (i % 20 == 0) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "3%1ld%-10ld2101%-14s", 1 + (i / 20) % 7, 1000000 + (i / 20) % kHolders,
                  ("6602" + std::to_string(i % 1000000)).substr(0, 14).c_str());
    std::memcpy(r.key, buf, 30);
    r.cents[2] = plan + 100 + static_cast<long long>(rng() % 1000);
  }
  return r;
}

void build() {
  kempa::install::Catalogue c;
  kempa::install::addShellTables(c);
  kempa::install::addReferenceTables(c);
  kempa::install::addOutputTables(c);
  kempa::install::addLayoutTables(c);
  kempa::install::addOverspendingTables(c);
  kempa::install::addInstalledLayouts(c);
  std::ostringstream log;
  kempa::install::installTables(c, dir(), dir(), false, log);
  // The register knows every second holder.
  {
    Table opc = Table::open(dir() / "nomopc", {Access::Exclusive});
    for (long h = 0; h < kHolders; h += 2) {
      opc.appendBlank();
      opc.setStr("tipunt", "3");
      opc.setStr("codsect", std::to_string(1 + h % 7));
      opc.setStr("codord", std::to_string(1000000 + h));
      opc.setStr("codclas", std::to_string(10 + h % 90));
      opc.setStr("nrrd", "1");
      opc.setStr("texts", "TITULAR " + std::to_string(h));
      opc.setStr("textl", "TITULARUL " + std::to_string(h));
    }
  }
  Table t = Table::create(dir() / "untforin", fields(), tags());
  std::mt19937_64 rng(7);
  for (long i = 0; i < benchRows(); ++i) appendRow(t, benchRow(i, rng));
}

// A printer that writes each job to a file and keeps nothing, as a print queue takes it.
class FilePrinter final : public kempa::report::Printer {
 public:
  std::vector<kempa::report::Destination> destinations() override { return {{"fisier", "", true}}; }
  void print(const kempa::report::PrintJob& job) override {
    std::FILE* f = std::fopen((dir() / "job.prn").c_str(), "w");
    std::fwrite(job.text.data(), 1, job.text.size(), f);
    std::fclose(f);
  }
};

// extdep as the operator runs it: the quarter, "d".
long long extract() {
  ScriptedRun s(dir(), 1);
  s.term.type("d");
  kempa::output::extdep(s.run);
  if (s.run.varer != 0) return -1;
  return Table::open(dir() / "l21", {Access::Shared, true}).recordCount();
}

// The plain scan: the fields the extraction reads, of every row.
long long scan() {
  Table t = Table::open(dir() / "untforin", {Access::Shared, true});
  const int tipunt = t.field("tipunt"), sect = t.field("codsect"), ord = t.field("codord"),
            tipind = t.field("tipind"), codind = t.field("codind"), v1 = t.field("val01"), v2 = t.field("val02"),
            v3 = t.field("val03");
  long long n = 0;
  size_t bytes = 0;
  for (t.goTop(); !t.eof(); t.skip(1)) {
    bytes += t.str(tipunt).size() + t.str(sect).size() + t.str(ord).size() + t.str(tipind).size() +
             t.str(codind).size();
    if (t.num(v3) - t.num(v2) > t.num(v1)) ++n;
  }
  return bytes > 0 && n >= 0 ? benchRows() : -1;
}

// edtden over the last extraction, through the print dialog to the printer file.
long long list() {
  ScriptedRun s(dir(), 3);
  FilePrinter printer;
  s.run.printer = &printer;
  kempa::output::edtden(s.run);
  if (s.run.varer != 0) return -1;
  return Table::open(dir() / "l21", {Access::Shared, true}).recordCount();
}

// The engine's text list of the same rows.
long long writeList() {
  Table t = Table::open(dir() / "l21", {Access::Exclusive});
  return kempa::report::writeList(
      t, kempa::report::fieldColumns({"tipunt", "codsect", "codord", "codclas", "tipind", "codind", "dif"}),
      dir() / "l21.txt");
}

const Op kOps[] = {
    {"extdep/kempa", extract},
    {"extdep/scan", scan},
    {"edtden/kempa", list},
    {"edtden/writelist", writeList},
};

Figures figures;

void BM_Build(benchmark::State& state) {
  for (auto _ : state) build();
}
void BM_Extdep(benchmark::State& s) { soloIterations(s, figures, "extdep/kempa", overspent(), dir() / "solo.txt"); }
void BM_Scan(benchmark::State& s) { soloIterations(s, figures, "extdep/scan", benchRows(), dir() / "solo.txt"); }
void BM_Edtden(benchmark::State& s) { soloIterations(s, figures, "edtden/kempa", overspent(), dir() / "solo.txt"); }
void BM_WriteList(benchmark::State& s) {
  soloIterations(s, figures, "edtden/writelist", overspent(), dir() / "solo.txt");
}

BENCHMARK(BM_Build)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extdep)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edtden)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteList)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv, kOps, dir(), [] {
    std::printf("\nRatios of this run (%ld rows, %ld overspent; best time of each operation):\n", benchRows(),
                overspent());
    figures.ratio("extdep / plain scan of the base (goal within 2x)", "extdep/kempa", "extdep/scan");
    figures.ratio("edtden / writeList of l21 (goal within 3x)", "edtden/kempa", "edtden/writelist");
    figures.printPeaks();
    if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
  });
}
