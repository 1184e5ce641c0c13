// The fixed consolidations of a 1,000,000-row central base (`calcdetj`, `cencap`, `ceninst`),
// each against re-indexing one tag of the same base plus a full scan of it, in the same binary;
// and `cendet` over 68 treasury batches of 5,000 rows.
//
// Files go under KEMPA_BENCH_DIR (default a folder in /tmp) and are removed at the end, unless
// KEMPA_BENCH_KEEP is set. The ratios of the three consolidations to the peer are printed at the
// end, each with the peak memory of the process while it ran.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "catalogue_tables.h"
#include "central_rows.h"
#include "centralisation/consolidation.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/base/clock.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"

namespace {

namespace fs = std::filesystem;
using namespace kempa::table;
namespace kc = kempa::centralisation;
namespace key = kempa::screen::key;

constexpr long kBaseRows = 1000000;
constexpr long kHolders = 2000;
constexpr int kTreasuries = 68;
constexpr long kTreasuryRows = 5000;

fs::path dir() {
  static const fs::path d = kempa::bench::benchDirWithData("consol");
  return d;
}

using kempa::bench::catalogue;

// The best time of each benchmark, in seconds, for the ratios.
std::map<std::string, double>& best() {
  static std::map<std::string, double> b;
  return b;
}

// Times one iteration of the benchmark `name`.
struct Timed {
  std::string name;
  std::chrono::steady_clock::time_point from = std::chrono::steady_clock::now();
  ~Timed() {
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    auto [it, added] = best().try_emplace(name, s);
    if (!added) it->second = std::min(it->second, s);
  }
};

// The largest peak resident memory of each benchmark, in MiB.
std::map<std::string, double>& peaks() {
  static std::map<std::string, double> p;
  return p;
}

// Measures the peak resident memory of the process from its construction on: the peak of the
// kernel is reset to what is resident now, so what the base's making took is not counted.
struct Peak {
  std::string name;
  explicit Peak(std::string n) : name(std::move(n)) { std::ofstream("/proc/self/clear_refs") << "5"; }
  ~Peak() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) {
        double mib = std::atof(line.c_str() + 6) / 1024;
        double& p = peaks()[name];
        p = std::max(p, mib);
      }
  }
};

Table make(const std::string& name, const fs::path& file) {
  return kempa::install::createTable(*catalogue().find(name), file);
}

struct Station {
  kempa::ManualClock clock;
  kempa::screen::ScriptedTerminal term{clock};
  kempa::Run run;
  Station() {
    run.workdir = dir();
    run.terminal = &term;
    run.clock = &clock;
    run.parol = kempa::Role::administrator;
    run.retea = "d";
    run.cale = (dir() / "data").string() + "/";
  }
};

// The base of 1,000,000 rows, made once.
void ensureBase() {
  static bool made = [] {
    fs::path data = dir() / "data";
    make("erori", data / "erori.dbf").close();
    Table nd = make("nomdet", data / "nomdet.dbf");
    kempa::install::appendRows(nd, *catalogue().find("nomdet"), {{"10", "20", "10", "02"}});
    nd.close();
    make("lot0000", data / "lot0000.dbf").close();
    make("l3x", dir() / "l3x.dbf").close();
    Table t = make("untforin", data / "untforin.dbf");
    std::mt19937_64 rng(7);
    for (long i = 0; i < kBaseRows; ++i) kempa::bench::appendRow(t, kempa::bench::makeCentralRow(i, kHolders, rng));
    t.close();
    return true;
  }();
  (void)made;
}

void calcdetj(kempa::Run& r) { kc::calcdetj(r); }
void cencap(kempa::Run& r) { kc::cencap(r); }
void ceninst(kempa::Run& r) { kc::ceninst(r); }

template <void (*M)(kempa::Run&)>
void BM_Module(benchmark::State& state) {
  ensureBase();
  for (auto _ : state) {
    const char* name = M == &calcdetj ? "Calcdetj" : M == &cencap ? "Cencap" : "Ceninst";
    Peak peak{name};
    Timed timed{name};
    Station s;
    s.term.press(key::Enter);
    M(s.run);
    if (s.run.varer) state.SkipWithError("module failed");
  }
}

// The peer: one tag of the base rebuilt on an exclusive open, then every row read.
void BM_ReindexAndScan(benchmark::State& state) {
  ensureBase();
  for (auto _ : state) {
    Timed timed{"peer"};
    Table t = Table::open(dir() / "data" / "untforin.dbf", {Access::Exclusive});
    t.indexOn({"k2", "tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+tipind+SUBSTR(codind,5,6)", ""});
    long n = 0;
    for (t.goTop(); !t.eof(); t.skip()) n += t.record()[1] == '3';
    benchmark::DoNotOptimize(n);
    t.dropTag("k2");
    t.close();
  }
}

void BM_Cendet68Batches(benchmark::State& state) {
  ensureBase();
  static bool made = [] {
    std::mt19937_64 rng(11);
    for (int nn = 1; nn <= kTreasuries; ++nn) {
      char name[16];
      std::snprintf(name, sizeof name, "lot%02d10.dbf", nn);
      Table t = make("lot0000", dir() / name);
      for (long i = 0; i < kTreasuryRows; ++i) {
        kempa::bench::Row r = kempa::bench::makeCentralRow(i, kHolders, rng);
        r.key[1] = '1';
        t.appendBlank();
        int off = 0;
        for (int f = 0; f < 6; ++f) {
          t.setStr(f, std::string_view(r.key + off, kempa::bench::kKeyWidths[f]));
          off += kempa::bench::kKeyWidths[f];
        }
        t.setNum("nrval", kempa::Decimal::fromScaled(4, 0));
        for (int k = 0; k < 4; ++k) t.setNum(10 + k, kempa::Decimal::fromScaled(r.cents[k], 2));
      }
      t.close();
    }
    return true;
  }();
  (void)made;
  for (auto _ : state) {
    Station s;
    s.term.type("10").press(key::Enter).press(key::Enter);
    kc::cendet(s.run);
    if (s.run.varer) state.SkipWithError("cendet failed");
  }
}

BENCHMARK(BM_ReindexAndScan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Module<calcdetj>)->Name("BM_Calcdetj")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Module<cencap>)->Name("BM_Cencap")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Module<ceninst>)->Name("BM_Ceninst")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Cendet68Batches)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (auto peer = best().find("peer"); peer != best().end())
    for (const char* m : {"Calcdetj", "Cencap", "Ceninst"})
      if (auto it = best().find(m); it != best().end())
        std::printf("%s / re-index + scan: %.2fx, peak %.1f MiB\n", m, it->second / peer->second, peaks()[m]);
  if (std::getenv("KEMPA_BENCH_KEEP")) return 0;
  std::error_code ec;
  fs::remove_all(dir(), ec);
  return 0;
}
