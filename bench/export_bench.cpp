// The spreadsheet exports against their writers alone: the annex-24 worksheet of 100,000 print
// lines (`tiroxxls` emptied and filled from `l12`, `suma21` computed for situation "8889", the
// worksheet) against libxlsxwriter writing the same cells from memory (goal within 1.5x); the
// national bank's file of 100,000 data lines (`tirox`, `bnr` with the amounts in millions, its
// tag and the DBF) against `sheet::writeDbf` of the same rows already in `bnr` (goal within 5x).
// Peak memory below 64 MiB.
//
// Each operation runs in a process of its own (bench/solo.h). Lines: KEMPA_BENCH_ROWS (default
// 100,000); files under KEMPA_BENCH_DIR.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "central_rows.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/sheet/sheet.h"
#include "platform/table/table.h"
#include "reports/output/exports.h"
#include "scripted_run.h"
#include "solo.h"

namespace {

namespace fs = std::filesystem;
using namespace kempa::table;
using namespace kempa::bench;

long rows() {
  const char* e = std::getenv("KEMPA_BENCH_ROWS");
  return e ? std::atol(e) : 100000;
}

fs::path dir() {
  static fs::path d = [] {
    fs::path p = benchDir("export");
    ::setenv("KEMPA_BENCH_DIR", p.c_str(), 1);
    return p;
  }();
  return d;
}

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

std::string cod(long i) { return std::to_string(10 + i % 90) + std::to_string(100000 + i); }
std::string text(long i) { return "110Linia de tiparit " + std::to_string(i); }
std::string amount(long i, int k) { return std::to_string((i % 1000) * 1000 + k) + ".25"; }

// The print lines: every one a data line, situation "8889" last.
void build() {
  kempa::install::Catalogue c;
  kempa::install::addOutputTables(c);
  for (const char* t : {"tiroxxls", "bnr", "tirox", "l12"})
    for (const char* ext : {".dbf", ".cdx"}) fs::remove(dir() / (std::string(t) + ext));
  std::ostringstream log;
  kempa::install::installTables(c, dir(), dir(), false, log);
  kempa::install::TableDef d = *c.find("l12x");
  d.name = "l12";
  Table t = kempa::install::createTable(d, dir() / "l12.dbf");
  std::vector<int> sums;
  for (int k = 1; k <= 29; ++k) sums.push_back(t.field("suma" + two(k)));
  const long n = rows();
  for (long i = 0; i < n; ++i) {
    t.appendBlank();
    t.setStr("cod", cod(i));
    t.setStr("text", text(i));
    t.setStr("octs", "0");
    t.setStr("sit", i < n / 2 ? "0001" : "8889");
    t.setStr("cap", "001");
    t.setStr("ant", "001");
    for (int k = 0; k < 29; ++k) t.setNum(sums[static_cast<size_t>(k)], kempa::Decimal::parse(amount(i, k)));
  }
}

long long annex24() {
  ScriptedRun s(dir(), 0);
  Table l12 = Table::open(dir() / "l12", {Access::Exclusive});
  kempa::output::annex24Worksheet(s.run, l12, "anexa24");
  return static_cast<long long>(fs::file_size(dir() / "anexa24.xlsx") > 0 ? rows() : 0);
}

// The same cells from memory: the rows made as strings and numbers, then written.
long long annex24Peer() {
  const long n = rows();
  lxw_workbook_options opts{};
  opts.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt((dir() / "peer.xlsx").c_str(), &opts);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "tiroxxls");
  lxw_format* f = workbook_add_format(wb);
  format_set_num_format(f, "0.00");
  const char* heads[] = {"cod", "text", "sit", "cap", "ant", "codfisc"};
  for (int c = 0; c < 6; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), heads[c], nullptr);
  for (int k = 1; k <= 29; ++k) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(5 + k), ("suma" + two(k)).c_str(), nullptr);
  for (long i = 0; i < n; ++i) {
    auto r = static_cast<lxw_row_t>(i + 1);
    worksheet_write_string(ws, r, 0, cod(i).c_str(), nullptr);
    worksheet_write_string(ws, r, 1, text(i).c_str(), nullptr);
    worksheet_write_string(ws, r, 2, i < n / 2 ? "0001" : "8889", nullptr);
    worksheet_write_string(ws, r, 3, "001", nullptr);
    worksheet_write_string(ws, r, 4, "001", nullptr);
    for (int k = 0; k < 29; ++k) worksheet_write_number(ws, r, static_cast<lxw_col_t>(6 + k), std::stod(amount(i, k)), f);
  }
  return workbook_close(wb) == LXW_NO_ERROR ? n : -1;
}

long long bank() {
  ScriptedRun s(dir(), 0);
  {
    Table bnr = Table::open(dir() / "bnr", {Access::Exclusive});
    bnr.zap();
  }
  Table l12 = Table::open(dir() / "l12", {Access::Exclusive});
  fs::path written = kempa::output::bankFile(s.run, l12, "bnr01");
  Table out = Table::open(written, {Access::Shared, true});
  return out.recordCount();
}

// The rows the bank's run left in `bnr`, written again as the DBF alone.
long long bankPeer() {
  Table bnr = Table::open(dir() / "bnr", {Access::Exclusive});
  bnr.setOrder("k1");
  kempa::sheet::writeDbf(bnr, dir() / "peer.dbf");
  return bnr.recordCount();
}

const Op kOps[] = {
    {"annex24/kempa", annex24},
    {"annex24/libxlsxwriter", annex24Peer},
    {"bank/kempa", bank},
    {"bank/writeDbf", bankPeer},
};

Figures figures;

void BM_Build(benchmark::State& state) {
  for (auto _ : state) build();
}
void BM_Annex24(benchmark::State& s) { soloIterations(s, figures, "annex24/kempa", rows(), dir() / "solo.txt"); }
void BM_Annex24Peer(benchmark::State& s) {
  soloIterations(s, figures, "annex24/libxlsxwriter", rows(), dir() / "solo.txt");
}
void BM_Bank(benchmark::State& s) { soloIterations(s, figures, "bank/kempa", rows(), dir() / "solo.txt"); }
void BM_BankPeer(benchmark::State& s) { soloIterations(s, figures, "bank/writeDbf", rows(), dir() / "solo.txt"); }

BENCHMARK(BM_Build)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Annex24)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Annex24Peer)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bank)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BankPeer)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv, kOps, dir(), [] {
    std::printf("\nRatios of this run (%ld print lines; best time of each operation):\n", rows());
    figures.ratio("annex 24: export / libxlsxwriter from memory (goal within 1.5x)", "annex24/kempa",
                  "annex24/libxlsxwriter");
    figures.ratio("national bank: export / writeDbf of bnr (goal within 5x)", "bank/kempa", "bank/writeDbf");
    std::printf("Peak memory, MiB (goal below 64):\n");
    figures.printPeaks();
    if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
  });
}
