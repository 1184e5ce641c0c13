// The substantiation statements against the communications over one selection: `vecfun` then
// `edtobtds` (holders by class, chapter headings, the report rows in the installed order) against
// `vecobtds` then `edtcomds` (holders by their own names, the tag built after the walk) over the
// same `l11` of 100,000 rows (2,000 holders of sectors 1 to 7, 500 indicators of type "09" in 50
// chapters with their headings), each chain as the operator runs it: the date, the text list, the
// page layout to a printer file. Goal: within 1.5x, peak memory below 64 MiB.
//
// Each chain runs in a process of its own (bench/solo.h). Rows: KEMPA_BENCH_ROWS (default
// 100,000); files under KEMPA_BENCH_DIR.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "central_rows.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/report/printer.h"
#include "platform/table/table.h"
#include "reports/output/preparation.h"
#include "reports/output/print.h"
#include "scripted_run.h"
#include "solo.h"

namespace {

namespace fs = std::filesystem;
namespace key = kempa::screen::key;
using namespace kempa::table;
using namespace kempa::bench;

constexpr int kHolders = 2000, kChapters = 50, kPerChapter = 10;

long rows() {
  const char* e = std::getenv("KEMPA_BENCH_ROWS");
  return e ? std::atol(e) : 100000;
}

fs::path dir() {
  static fs::path d = sharedBenchDir("substantiation");
  return d;
}

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }
std::string sect(int h) { return std::string(1, static_cast<char>('1' + h % 7)); }
std::string ord(int h) { return std::to_string(4000000 + h * 37); }
std::string chapter(int c) { return std::to_string(5000 + c * 2); }
// Indicator i: its chapter followed by "0000" and two digits.
std::string sortCode(int i) { return chapter(i / kPerChapter) + "0000" + two(i % kPerChapter); }

void build() {
  kempa::install::Catalogue all = kempa::install::systemCatalogue();
  kempa::install::Catalogue c;
  for (const char* n : {"l11x", "l12x", "l13x", "nomind", "nomopc", "erori", "l50", "l14x"}) {
    kempa::install::TableDef d = *all.find(n);
    d.where = kempa::install::Where::work;
    d.demo.clear();
    if (std::string(n) != "l14x") d.rows.clear();
    c.add(d);
  }
  kempa::install::addInstalledLayouts(c);
  for (const char* t : {"l50.dbf", "l50.cdx", "l50.fpt", "nomind.dbf", "nomopc.dbf", "l11.dbf"}) fs::remove(dir() / t);
  std::ofstream log("/dev/null");
  kempa::install::installTables(c, dir(), dir(), false, log);
  {
    Table t = Table::open(dir() / "nomopc", {Access::Exclusive});
    for (int h = 0; h < kHolders; ++h)
      for (int l = 0; l < 1 + h % 3; ++l) {
        t.appendBlank();
        t.setStr("tipunt", "3");
        t.setStr("codsect", sect(h));
        t.setStr("codord", ord(h));
        t.setStr("codclas", std::to_string(1000 + h));
        t.setStr("nrrd", std::to_string(l + 1));
        t.setStr("textl", "Titularul " + std::to_string(h) + " linia " + std::to_string(l + 1));
      }
  }
  {
    Table t = Table::open(dir() / "nomind", {Access::Exclusive});
    auto add = [&](const std::string& type, const std::string& sort, const std::string& text) {
      t.appendBlank();
      t.setStr("tipind", type);
      t.setStr("codind", sort);
      t.setStr("codform", "21");
      t.setStr("codsort", sort);
      t.setStr("nrrd", "1");
      t.setStr("textl", text);
    };
    for (int k = 0; k < kChapters; ++k) add("01", chapter(k), "Capitolul " + std::to_string(k));
    for (int i = 0; i < kChapters * kPerChapter; ++i) add("09", sortCode(i), "Indicatorul " + std::to_string(i));
  }
  Table l11 = Table::create(dir() / "l11", Table::open(dir() / "l11x", {Access::Shared, true}).fields());
  for (long r = 0; r < rows(); ++r) {
    Mix mix{static_cast<unsigned long long>(r) * 7919 + 11};
    int h = static_cast<int>(r % kHolders);
    long group = r / kHolders;
    int i = static_cast<int>((group / 5 * 131 + h * 17) % (kChapters * kPerChapter));
    l11.appendBlank();
    l11.setStr("sit", "0001");
    l11.setStr("cap", "001");
    l11.setStr("ant", "001");
    l11.setStr("tit", sect(h) + ord(h));
    l11.setStr("form", "21");
    l11.setStr("tipind", "09");
    l11.setStr("ind", sortCode(i));
    l11.setStr("linie", "01");
    l11.setStr("poz", two(static_cast<int>(group % 5) + 1));
    l11.setNum("suma", kempa::Decimal::parse(std::to_string(mix() % 1000000) + ".25"));
    l11.setStr("inds", sortCode(i));
  }
}

// A printer that writes each job to a file, as a print queue takes it.
class FilePrinter final : public kempa::report::Printer {
 public:
  std::vector<kempa::report::Destination> destinations() override { return {{"fisier", "", true}}; }
  void print(const kempa::report::PrintJob& job) override {
    std::ofstream(dir() / "job.prn") << job.text;
    ++jobs;
  }
  int jobs = 0;
};

// A chain: the preparation, then the print with the date, `annex` when asked, the list "lista"
// and "d", its notice and the print dialog; the report rows written.
long long chain(const char* preparation, const char* printStep, bool annex) {
  ScriptedRun s(dir(), 0);
  kempa::output::prepare(s.run, *kempa::output::member(preparation));
  if (s.run.varer != 0) return -1;
  s.term.type("31 12 2024").press(key::Enter);
  if (annex) s.term.type("12").press(key::Enter).type("d");
  s.term.type("lista").press(key::Enter).type("d");
  s.term.press(key::Enter, 4);
  FilePrinter printer;
  s.run.printer = &printer;
  kempa::output::print(s.run, *kempa::output::printMember(printStep));
  if (printer.jobs != 1 || s.run.varer != 0) return -1;
  return Table::open(dir() / "l50", {Access::Shared, true}).recordCount();
}

const Op kOps[] = {
    {"vecfun+edtobtds", [] { return chain("vecfun", "edtobtds", false); }},
    {"vecobtds+edtcomds", [] { return chain("vecobtds", "edtcomds", true); }},
};

Figures figures;

void BM_Build(benchmark::State& state) {
  for (auto _ : state) build();
}
void BM_Fun(benchmark::State& s) { soloIterations(s, figures, "vecfun+edtobtds", -1, dir() / "solo.txt"); }
void BM_Comds(benchmark::State& s) { soloIterations(s, figures, "vecobtds+edtcomds", -1, dir() / "solo.txt"); }

BENCHMARK(BM_Build)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fun)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Comds)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv, kOps, dir(), [] {
    std::printf("\nRatios of this run (%ld selection rows; best time of each operation):\n", rows());
    figures.ratio("vecfun+edtobtds / vecobtds+edtcomds (goal within 1.5x)", "vecfun+edtobtds", "vecobtds+edtcomds");
    std::printf("Peak memory, MiB (goal below 64):\n");
    figures.printPeaks();
    if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
  });
}
