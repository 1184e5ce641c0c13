// The period checks over a 100,000-row batch (1,000 holders of 100 rows, forms 20 and 21, one
// row in a hundred differing), beside a plain scan of the same batch reading the same columns:
//  - Check/veriftrt_m: the treasury check through its pages and prompts (a scripted terminal
//    answering every prompt) and its listing into a test printer;
//  - Correct/corecttot: the total-column correction of every form-20 and form-21 row;
//  - PlainScan: every row in `titind` order, its key and the compared columns read.
//  - Check/verif85: the title-85 check, ten tests a row, over a batch of the same size whose
//    rows are all title-85 alineats of form 21, one in a hundred with col09 not zero;
//  - PlainScan85: that batch scanned as PlainScan, the ten tests' columns read and compared.
// Compare each check with its plain scan.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "central_rows.h"
#include "scripted_run.h"
#include "common/run.h"
#include "install/installer.h"
#include "platform/base/clock.h"
#include "platform/report/printer.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"
#include "verification/checks.h"
#include "verification/verification.h"

namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
namespace kv = kempa::verification;
using kempa::Decimal;

constexpr int kUnits = 1000, kRowsEach = 100;
constexpr long kRows = static_cast<long>(kUnits) * kRowsEach;

fs::path dir() {
  static fs::path d = kempa::bench::benchDir("check");
  return d;
}

tb::Table make(const std::string& name, const std::string& as) {
  return kempa::install::createTable(*kempa::bench::catalogue().find(name), dir() / (as + ".dbf"));
}

std::string ord(int u) { return std::to_string(1000000 + u); }

// Row `i`: half revenue rows (chapter 07, source 02), half expenditure rows (chapter 51, source
// 01), all of type 01; every hundredth differs from the treasury by 1.25.
void fill(tb::Table& lot, int u, int i) {
  const bool revenue = i % 2 == 0;
  const long n = static_cast<long>(u) * kRowsEach + i;
  lot.appendBlank();
  lot.setStr("tipunt", "3");
  lot.setStr("codsect", "1");
  lot.setStr("codord", ord(u));
  lot.setStr("codform", revenue ? "20" : "21");
  lot.setStr("tipind", "01");
  lot.setStr("codind", (revenue ? "0702" : "5101") + std::to_string(100000 + i));
  lot.setNum("nrval", Decimal(15));
  const Decimal real(1000 + n % 997);
  const Decimal treasury = n % 100 == 37 ? real - Decimal::parse("1.25") : real;
  lot.setNum("val04", real);
  lot.setNum("val05", Decimal(7));
  lot.setNum("val06", revenue ? real : real + Decimal(50));
  lot.setNum("val07", real);
  lot.setNum("val13", treasury);
}

// Row `i` of the title-85 batch: an alineat of title 85 (form 21, type 14) whose columns 05 to
// 07 agree and columns 01 to 06 are not positive; every hundredth has col09 1.
void fill85(tb::Table& lot, int u, int i) {
  const long n = static_cast<long>(u) * kRowsEach + i;
  lot.appendBlank();
  lot.setStr("tipunt", "3");
  lot.setStr("codsect", "1");
  lot.setStr("codord", ord(u));
  lot.setStr("codform", "21");
  lot.setStr("tipind", "14");
  lot.setStr("codind", "510185" + std::to_string(1000 + i));
  lot.setNum("nrval", Decimal(15));
  const Decimal paid(-(1000 + n % 997));
  for (const char* c : {"val01", "val02", "val04"}) lot.setNum(c, paid);
  for (const char* c : {"val05", "val06", "val07"}) lot.setNum(c, paid);
  lot.setNum("val09", Decimal(n % 100 == 37 ? 1 : 0));
}

// The batches (kept as pristine copies for the correction), the holders' register and the
// units, the difference table and the layouts: made once.
void makeAll() {
  static bool made = false;
  if (made) return;
  made = true;
  {
    tb::Table lot = make("lot0000", "pristine"), lot85 = make("lot0000", "lot0185"), opc = make("nomopc", "nomopc");
    const std::vector<tb::Field> units = {{"codsect", tb::FieldType::Character, 1, 0},
                                          {"codclas", tb::FieldType::Character, 4, 0},
                                          {"codord", tb::FieldType::Character, 10, 0},
                                          {"texts", tb::FieldType::Character, 30, 0}};
    tb::Table lopc = tb::Table::create(dir() / "lopc.dbf", units);
    for (int u = 0; u < kUnits; ++u) {
      opc.appendBlank();
      opc.setStr("tipunt", "3");
      opc.setStr("codsect", "1");
      opc.setStr("codord", ord(u));
      opc.setStr("codclas", "1001");
      opc.setStr("texts", "UNITATE " + std::to_string(u));
      opc.setStr("nrrd", "1");
      lopc.appendBlank();
      lopc.setStr("codsect", "1");
      lopc.setStr("codord", ord(u));
      lopc.setStr("codclas", "1001");
      lopc.setStr("texts", "UNITATE " + std::to_string(u));
      for (int i = 0; i < kRowsEach; ++i) {
        fill(lot, u, i);
        fill85(lot85, u, i);
      }
    }
  }
  make("ll2", "ll2");
  for (const kempa::install::LayoutDef& l : kempa::bench::catalogue().layouts()) {
    std::ofstream out(dir() / (l.name + ".lay"), std::ios::binary);
    out << l.text;
  }
  fs::copy_file(dir() / "pristine.dbf", dir() / "lot0102.dbf", fs::copy_options::overwrite_existing);
  fs::copy_file(dir() / "pristine.cdx", dir() / "lot0102.cdx", fs::copy_options::overwrite_existing);
}

void check(benchmark::State& state, const std::string& name, const std::string& batch = "lot0102") {
  makeAll();
  const kv::checks::Check* rule = kv::checks::findCheck(name);
  long findings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kempa::bench::ScriptedRun sr(dir(), 4 * kUnits);  // more than every page and unit prompt
    kempa::Run& run = sr.run;
    kempa::report::SinkPrinter& printer = sr.printer;
    kv::Open o;
    o.nl = "01";
    o.lu = "02";
    o.batch = tb::Table::open(dir() / (batch + ".dbf"), {tb::Access::Exclusive});
    o.batch.setOrder("titind");
    o.nomopc = tb::Table::open(dir() / "nomopc.dbf", {tb::Access::Shared, true});
    o.nomopc.setOrder("cheie1");
    o.lopc = tb::Table::open(dir() / "lopc.dbf", {tb::Access::Exclusive});
    o.forms.entries = {{"20", 15}, {"21", 15}};
    state.ResumeTiming();
    if (kv::checks::runCheck(run, o, *rule) != kv::checks::Ended::done || printer.jobs().size() != 1)
      state.SkipWithError("the check did not end with its listing");
    state.PauseTiming();
    findings = o.ll2.isOpen() ? o.ll2.count() : 0;
    state.ResumeTiming();
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Check_Treasury(benchmark::State& state) { check(state, "veriftrt_m"); }
void BM_Check_Title85(benchmark::State& state) { check(state, "verif85", "lot0185"); }

void BM_Correct_Corecttot(benchmark::State& state) {
  makeAll();
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(dir() / "pristine.dbf", dir() / "work.dbf", fs::copy_options::overwrite_existing);
    fs::copy_file(dir() / "pristine.cdx", dir() / "work.cdx", fs::copy_options::overwrite_existing);
    tb::Table b = tb::Table::open(dir() / "work.dbf", {tb::Access::Exclusive});
    b.setOrder("titind");
    state.ResumeTiming();
    kv::checks::corecttot(b);
    b.close();
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainScan(benchmark::State& state) {
  makeAll();
  for (auto _ : state) {
    tb::Table t = tb::Table::open(dir() / "lot0102.dbf", {tb::Access::Exclusive});
    t.setOrder("titind");
    const int form = t.field("codform"), type = t.field("tipind"), code = t.field("codind");
    const int a = t.field("val07"), b = t.field("val13");
    long differing = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
      benchmark::DoNotOptimize(t.str(form) + t.str(type) + t.str(code));
      if (t.num(a) != t.num(b)) ++differing;
    }
    benchmark::DoNotOptimize(differing);
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

// The ten tests of the title-85 check written out over the title-85 batch.
void BM_PlainScan85(benchmark::State& state) {
  makeAll();
  for (auto _ : state) {
    tb::Table t = tb::Table::open(dir() / "lot0185.dbf", {tb::Access::Exclusive});
    t.setOrder("titind");
    const int form = t.field("codform"), type = t.field("tipind"), code = t.field("codind");
    int v[10];
    for (int c = 1; c <= 9; ++c) v[c] = t.field("val0" + std::to_string(c));
    long findings = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
      const std::string f = t.str(form), ty = t.str(type), cd = t.str(code);
      if (f == "21" && (ty == "10" || ty == "14") && cd.compare(4, 2, "85") == 0) {
        const Decimal c5 = t.num(v[5]), c6 = t.num(v[6]), c7 = t.num(v[7]);
        findings += (c5 != c6) + (c5 != c7) + (c6 != c7) + !t.num(v[9]).isZero();
        for (int c = 1; c <= 6; ++c) findings += t.num(v[c]).sign() > 0;
      }
    }
    benchmark::DoNotOptimize(findings);
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScan85)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check_Treasury)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check_Title85)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Correct_Corecttot)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
