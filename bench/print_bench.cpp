// The print step against a plain scan: `edtsit` over a print list `l12` of 100,000 lines in 50
// situations (header layout per situation over `l14x`, the report rows into `l50`, the copy
// `tirox`, the text list and the page layout to a printer file as a print queue) against one
// pass over `l12` with the table engine that writes the same text list with stdio. Goal: within
// 5x, peak memory below 64 MiB. `edtcomds` over the same list (blocks of one title line and four
// indicator lines, a header per block) against the same scan.
//
// Each operation runs in a process of its own (bench/solo.h). Lines: KEMPA_BENCH_ROWS (default
// 100,000); files under KEMPA_BENCH_DIR.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "central_rows.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/files/files.h"
#include "platform/table/table.h"
#include "reports/output/output.h"
#include "reports/output/print.h"
#include "scripted_run.h"
#include "solo.h"

namespace {

namespace fs = std::filesystem;
using namespace kempa::table;
using namespace kempa::bench;

constexpr int kSituations = 50;

long rows() {
  const char* e = std::getenv("KEMPA_BENCH_ROWS");
  return e ? std::atol(e) : 100000;
}

fs::path dir() {
  static fs::path d = [] {
    fs::path p = benchDir("print");
    ::setenv("KEMPA_BENCH_DIR", p.c_str(), 1);
    return p;
  }();
  return d;
}

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }
std::string four(int i) { return std::string(4 - std::to_string(i).size(), '0') + std::to_string(i); }

void build() {
  kempa::install::Catalogue c;
  kempa::install::addOutputTables(c);
  kempa::install::addLayoutTables(c);
  kempa::install::addInstalledLayouts(c);
  for (const char* t : {"l50", "l14x", "l50.cdx", "l50.fpt", "tirox", "lista.txt", "lis1.txt"})
    fs::remove(dir() / (std::string(t).find('.') == std::string::npos ? std::string(t) + ".dbf" : std::string(t)));
  std::ostringstream log;
  kempa::install::installTables(c, dir(), dir(), false, log);
  kempa::install::TableDef d = *c.find("l12x");
  d.name = "l12";
  Table t = kempa::install::createTable(d, dir() / "l12.dbf");
  long n = rows();
  std::vector<int> sums;
  for (int k = 1; k <= 29; ++k) sums.push_back(t.field("suma" + two(k)));
  for (long i = 0; i < n; ++i) {
    t.appendBlank();
    int sit = static_cast<int>(i * kSituations / n) + 1;
    t.setStr("cod", std::to_string(100000 + i));
    t.setStr("text", "Linia de tiparit " + std::to_string(i));
    t.setStr("octs", i % 5 ? "0" : " ");
    t.setStr("sit", four(sit));
    t.setStr("cap", "001");
    t.setStr("ant", "001");
    for (int k = 0; k < 29; ++k) t.setNum(sums[static_cast<size_t>(k)], kempa::Decimal::parse(std::to_string(i % 1000 + k) + ".25"));
  }
}

// A printer that writes each job to a file and keeps nothing, as a print queue takes it.
class FilePrinter final : public kempa::report::Printer {
 public:
  std::vector<kempa::report::Destination> destinations() override { return {{"fisier", "", true}}; }
  void print(const kempa::report::PrintJob& job) override {
    std::FILE* f = std::fopen((dir() / "job.prn").c_str(), "w");
    std::fwrite(job.text.data(), 1, job.text.size(), f);
    std::fclose(f);
    ++jobs;
  }
  int jobs = 0;
};

// edtsit as the operator runs it: the date, the list "lista", "d", the print dialog.
long long kempaRun() {
  ScriptedRun s(dir(), 0);
  s.term.type("31 12 2024").press(kempa::screen::key::Enter);
  s.term.type("lista").press(kempa::screen::key::Enter).type("d");
  s.term.press(kempa::screen::key::Enter, 4);
  FilePrinter printer;
  s.run.printer = &printer;
  kempa::output::edtsit(s.run);
  if (printer.jobs != 1) return -1;
  Table l50 = Table::open(dir() / "l50", {Access::Shared, true});
  return l50.recordCount();
}

// edtcomds as the operator runs it: the date, the annex "12" and "d", the list, the dialog.
long long comdsRun() {
  ScriptedRun s(dir(), 0);
  s.term.type("31 12 2024").press(kempa::screen::key::Enter);
  s.term.type("12").press(kempa::screen::key::Enter).type("d");
  s.term.type("lista").press(kempa::screen::key::Enter).type("d");
  s.term.press(kempa::screen::key::Enter, 4);
  FilePrinter printer;
  s.run.printer = &printer;
  kempa::output::print(s.run, *kempa::output::printMember("edtcomds"));
  if (printer.jobs != 1) return -1;
  Table l50 = Table::open(dir() / "l50", {Access::Shared, true});
  return l50.recordCount();
}

// The plain scan: every line of l12 read once, the same list written with stdio.
long long plainRun() {
  Table t = Table::open(dir() / "l12", {Access::Exclusive});
  std::FILE* f = std::fopen((dir() / "plain.txt").c_str(), "w");
  int cod = t.field("cod"), text = t.field("text");
  std::vector<int> sums;
  for (int k = 1; k <= 8; ++k) sums.push_back(t.field("suma" + two(k)));
  std::fprintf(f, "%-14s %-54s", "cod", "text");
  for (int k = 1; k <= 8; ++k) std::fprintf(f, " %-17s", ("suma" + two(k)).c_str());
  std::fprintf(f, "\n");
  long long n = 0;
  for (t.goTop(); !t.eof(); t.skip(1), ++n) {
    std::fprintf(f, "%s %s", t.str(cod).c_str(), t.str(text).c_str());
    for (int s : sums) std::fprintf(f, " %17s", t.num(s).toString(2).c_str());
    std::fprintf(f, "\n");
  }
  std::fclose(f);
  return n;
}

const Op kOps[] = {
    {"edtsit/kempa", kempaRun},
    {"edtsit/plain", plainRun},
    {"edtcomds/kempa", comdsRun},
};

Figures figures;

void BM_Build(benchmark::State& state) {
  for (auto _ : state) build();
}
void BM_Edtsit(benchmark::State& s) { soloIterations(s, figures, "edtsit/kempa", rows(), dir() / "solo.txt"); }
void BM_Edtcomds(benchmark::State& s) { soloIterations(s, figures, "edtcomds/kempa", rows() - (rows() + 4) / 5, dir() / "solo.txt"); }
void BM_Plain(benchmark::State& s) { soloIterations(s, figures, "edtsit/plain", rows(), dir() / "solo.txt"); }

BENCHMARK(BM_Build)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edtsit)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edtcomds)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv, kOps, dir(), [] {
    std::printf("\nRatios of this run (%ld print lines; best time of each operation):\n", rows());
    figures.ratio("edtsit: print step / plain scan with stdio (goal within 5x)", "edtsit/kempa", "edtsit/plain");
    figures.ratio("edtcomds: print step / plain scan with stdio (goal within 5x)", "edtcomds/kempa", "edtsit/plain");
    std::printf("Peak memory, MiB (goal below 64):\n");
    figures.printPeaks();
    if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
  });
}
