// The treasury print list `vectrz` over an `l23` of 100,000 rows (500 holders of sector 1, 68
// treasuries, 300 indicators of one to three name lines, with the holder totals and the sector
// block as the fusion writes them) against a plain scan of `l23` in record order that reads
// every field the list reads, in the same run: within 3x, peak memory below 64 MiB.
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
#include "platform/table/table.h"
#include "reports/output/output.h"
#include "scripted_run.h"
#include "solo.h"
#include "sqlite_peer.h"

namespace {

namespace fs = std::filesystem;
using namespace kempa::table;
using namespace kempa::bench;

constexpr int kHolders = 500, kTreasuries = 68, kIndicators = 300;

long rows() {
  const char* e = std::getenv("KEMPA_BENCH_ROWS");
  return e ? std::atol(e) : 100000;
}

fs::path dir() {
  static fs::path d = sharedBenchDir("treasury_list");
  return d;
}

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }
std::string ord(int h) { return std::to_string(4000000 + h * 37); }
std::string code(int i) { return std::to_string(5000 + i); }

void build() {
  kempa::install::Catalogue all = kempa::install::systemCatalogue();
  kempa::install::Catalogue c;
  for (const char* n : {"l12x", "l23", "nomind", "nomopc", "erori"}) {
    kempa::install::TableDef d = *all.find(n);
    d.where = kempa::install::Where::work;
    d.rows.clear();
    d.demo.clear();
    d.demoOnly = false;
    c.add(d);
  }
  std::ofstream log("/dev/null");
  kempa::install::installTables(c, dir(), dir(), false, log);
  {
    Table t = Table::open(dir() / "nomopc", {Access::Exclusive});
    auto unit = [&](const std::string& sect, const std::string& o, const std::string& clas, const std::string& text) {
      t.appendBlank();
      t.setStr("codsect", sect);
      t.setStr("codord", o);
      t.setStr("codclas", clas);
      t.setStr("textl", text);
    };
    unit("1", "", "", "TOTAL SECTOR DE STAT");
    for (int h = 0; h < kHolders; ++h) unit("1", ord(h), std::to_string(100 + h), "Titularul " + std::to_string(h));
    for (int n = 1; n <= kTreasuries; ++n) unit("2", two(n) + "12345", two(n), "JUDETUL " + std::to_string(n));
  }
  {
    Table t = Table::open(dir() / "nomind", {Access::Exclusive});
    for (int i = 0; i < kIndicators; ++i)
      for (int l = 0; l <= i % 3; ++l) {
        t.appendBlank();
        t.setStr("tipind", "01");
        t.setStr("codind", code(i));
        t.setStr("codsort", code(i));
        t.setStr("textl", "Indicatorul " + std::to_string(i) + " linia " + std::to_string(l + 1));
      }
  }
  // Per holder and indicator: the holder total and its treasuries; per indicator, the sector
  // block. About one row in six of a holder's indicators is reported, so that the rows come to
  // the count asked.
  Table t = Table::open(dir() / "l23", {Access::Exclusive});
  long written = 0;
  auto put = [&](const std::string& o, int i, long long cents) {
    t.appendBlank();
    t.setStr("tipunt", "3");
    t.setStr("codsect", "1");
    t.setStr("codord", o);
    t.setStr("codform", "21");
    t.setStr("tipind", "01");
    t.setStr("codind", code(i));
    t.setNum("nrval", kempa::Decimal(2));
    t.setNum("val01", kempa::Decimal::parse(std::to_string(cents / 100) + "." + two(static_cast<int>(cents % 100))));
    t.setNum("val02", kempa::Decimal::parse(std::to_string(cents / 200) + ".00"));
    ++written;
  };
  for (int i = 0; i < kIndicators && written < rows(); ++i) {
    put("", i, 1000000);
    for (int n = 1; n <= kTreasuries && written < rows(); n += 17) put("        " + two(n), i, 250000);
  }
  Mix mix{17};
  for (long k = 0; written < rows(); ++k) {
    int h = static_cast<int>(k % kHolders), i = static_cast<int>((k / kHolders * 7 + h) % kIndicators);
    std::string o = ord(h) + " ";
    put(o + "  ", i, static_cast<long long>(mix() % 10000000));
    int n = 1 + static_cast<int>(mix() % kTreasuries);
    put(o + two(n), i, static_cast<long long>(mix() % 10000000));
    if (written < rows()) put(o + two(1 + (n + 30) % kTreasuries), i, static_cast<long long>(mix() % 10000000));
  }
}

long long vectrzRun() {
  ScriptedRun s(dir(), 0);
  kempa::output::vectrz(s.run);
  if (s.run.varer != 0) std::exit(1);  // the parent skips the benchmark
  return Table::open(dir() / "l12", {Access::Shared, true}).recordCount();
}

// The peer: every row of `l23` read in record order with the fields the list reads.
long long scanRun() {
  Table t = Table::open(dir() / "l23", {Access::Exclusive, true});
  int f[] = {t.field("codsect"), t.field("codord"), t.field("tipind"), t.field("codind"), t.field("nrval"),
             t.field("val01"), t.field("val02")};
  long long n = 0;
  size_t bytes = 0;
  for (t.goTop(); !t.eof(); t.skip(1)) {
    for (int k = 0; k < 4; ++k) bytes += t.str(f[k]).size();
    for (int k = 4; k < 7; ++k) bytes += t.num(f[k]).isZero() ? 0 : 1;
    ++n;
  }
  return bytes > 0 ? n : -1;
}

const Op kOps[] = {
    {"vectrz/kempa", [] { return vectrzRun(); }},
    {"l23/scan", [] { return scanRun(); }},
};

Figures figures;

void solo(benchmark::State& state, const char* name) { soloIterations(state, figures, name, -1, dir() / "solo.txt"); }

void BM_Build(benchmark::State& state) {
  for (auto _ : state) build();
}
void BM_Vectrz(benchmark::State& s) { solo(s, "vectrz/kempa"); }
void BM_Scan(benchmark::State& s) { solo(s, "l23/scan"); }

BENCHMARK(BM_Build)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vectrz)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv, kOps, dir(), [] {
    std::printf("\nRatios of this run (%ld l23 rows; best time of each operation):\n", rows());
    figures.ratio("vectrz / scan of l23 (goal within 3x)", "vectrz/kempa", "l23/scan");
    std::printf("Peak memory, MiB (each operation in a process of its own; goal below 64):\n");
    for (const auto& [name, s] : figures.best) std::printf("  %-20s %8.1f\n", name.c_str(), s.peakMiB);
    if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
  });
}
