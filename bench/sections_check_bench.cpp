// The section check of expenditure `verif_f_d_ch_ds` over three saved copies of 100,000 rows
// each (functioning, development and total, one key per row; the total holds 1,000 subchapter
// rows that the check removes and differs from the sections on one key in a hundred). Peers
// measured in the same run:
//  - sections/kempa: the module through a scripted run, from the tags of the copies through the
//    total copy's purge, the comparison table with its tag and the sorted copy `SS_FUNCT` to the
//    listing (the print dialog cancelled);
//  - sections/sqlite: SQLite doing the same in one transaction: the indexes on the copies, the
//    deletion from the total, the comparison table by key from the functioning rows, the
//    development and total amounts joined in or appended, the update of `suma03` and `dif`,
//    and the filtered ordered select into `ss_funct`.
// Every operation runs in a process of its own. Goal: faster than SQLite, peak memory < 64 MiB.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "central_rows.h"
#include "install/installer.h"
#include "platform/table/table.h"
#include "scripted_run.h"
#include "solo.h"
#include "sqlite_peer.h"
#include "transfers/batch_checks.h"

namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
namespace kb = kempa::bench;
namespace ki = kempa::install;
namespace kt = kempa::transfers;

constexpr long kRows = 100000, kDetail = 1000;
constexpr long kDiffering = kRows / 100;

fs::path dir() {
  static fs::path d = kb::sharedBenchDir("sections");
  return d;
}

// Row `i` of every copy: tit, tipind, ind, poz and the amounts of F, D and T in cents.
struct Line {
  std::string tit, type, ind, poz;
  long long f, d, t;
};

Line line(long i) {
  char ind[16];
  std::snprintf(ind, sizeof ind, "%02ld%06ld", 51 + i % 40, i);
  const long long f = (i % 1000 + 1) * 100, d = (i % 7 + 1) * 100;
  return {"1" + std::to_string(1000000 + i / 200), "01", ind, i % 2 ? "02" : "01", f, d,
          f + d + (i % 100 == 0 ? 100 : 0)};
}

// The total's subchapter row `j`: removed by the check.
Line detail(long j) {
  Line l = line(j);
  l.type = "02";
  l.ind += "01";
  return l;
}

void makeCopy(const fs::path& file, int which) {
  const ki::TableDef& def = *kb::catalogue().find("l11x");
  tb::Table t = ki::createTable(def, file);
  std::vector<ki::Row> rows;
  const auto add = [&](const Line& l) {
    const long long c = which == 0 ? l.f : which == 1 ? l.d : l.t;
    rows.push_back({"0001", "001", "001", l.tit, "21", l.type, l.ind, "01", l.poz,
                    std::to_string(c / 100) + "." + (c % 100 < 10 ? "0" : "") + std::to_string(c % 100), ""});
  };
  for (long i = 0; i < kRows - (which == 2 ? kDetail : 0); ++i) add(line(i));
  if (which == 2)
    for (long j = 0; j < kDetail; ++j) add(detail(j));
  ki::appendRows(t, def, rows);
}

void makeFixtures() {
  const fs::path p = dir() / "pristine";
  if (fs::exists(p / "l11t_c.dbf")) return;
  fs::create_directories(p);
  const char* names[] = {"l11f_c", "l11d_c", "l11t_c"};
  for (int w = 0; w < 3; ++w) makeCopy(p / (std::string(names[w]) + ".dbf"), w);
  tb::Table c = ki::createTable(*kb::catalogue().find("functdez_c"), p / "functdez_c.dbf");
  c.close();
  for (const ki::LayoutDef& l : kb::catalogue().layouts())
    if (l.name == "capfd_dsc") {
      FILE* f = std::fopen((p / "capfd_dsc.lay").c_str(), "w");
      std::fputs(l.text.c_str(), f);
      std::fclose(f);
    }
  sqlite3* db = nullptr;
  sqlite3_open((p / "sections.sqlite").c_str(), &db);
  kb::exec(db, "PRAGMA journal_mode=OFF");
  kb::exec(db, "BEGIN");
  for (int w = 0; w < 3; ++w) {
    const std::string t = names[w];
    kb::exec(db, ("CREATE TABLE " + t + "(tit TEXT, tipind TEXT, ind TEXT, poz TEXT, suma INTEGER)").c_str());
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("INSERT INTO " + t + " VALUES(?,?,?,?,?)").c_str(), -1, &st, nullptr);
    const auto add = [&](const Line& l) {
      for (int c = 0; c < 4; ++c) {
        const std::string* v[] = {&l.tit, &l.type, &l.ind, &l.poz};
        sqlite3_bind_text(st, c + 1, v[c]->c_str(), -1, SQLITE_TRANSIENT);
      }
      sqlite3_bind_int64(st, 5, w == 0 ? l.f : w == 1 ? l.d : l.t);
      sqlite3_step(st);
      sqlite3_reset(st);
    };
    for (long i = 0; i < kRows - (w == 2 ? kDetail : 0); ++i) add(line(i));
    if (w == 2)
      for (long j = 0; j < kDetail; ++j) add(detail(j));
    sqlite3_finalize(st);
  }
  kb::exec(db, "COMMIT");
  sqlite3_close(db);
}

void restore() {
  for (const auto& e : fs::directory_iterator(dir()))
    if (e.is_regular_file() && e.path().filename() != "solo.txt") fs::remove(e.path());
  for (const auto& e : fs::directory_iterator(dir() / "pristine"))
    fs::copy_file(e.path(), dir() / e.path().filename(), fs::copy_options::overwrite_existing);
}

long long sectionsKempa() {
  kb::ScriptedRun sr(dir(), 0);
  sr.term.press(kempa::screen::key::Esc);  // the print dialog
  kt::verif_f_d_ch_ds(sr.run);
  tb::Table t = tb::Table::open(dir() / "ss_funct.dbf", {tb::Access::Shared, true});
  return t.recordCount();
}

long long sectionsSqlite() {
  sqlite3* db = nullptr;
  sqlite3_open((dir() / "sections.sqlite").c_str(), &db);
  kb::exec(db, "PRAGMA cache_size=-65536");
  kb::exec(db, "PRAGMA synchronous=OFF");
  kb::exec(db, "BEGIN");
  for (const char* t : {"l11f_c", "l11d_c", "l11t_c"})
    kb::exec(db, (std::string("CREATE INDEX ") + t + "_k ON " + t + "(tit, ind, poz)").c_str());
  kb::exec(db, "DELETE FROM l11t_c WHERE tipind IN ('02','03') AND substr(ind,1,2) >= '50'");
  kb::exec(db, "CREATE TABLE functdez_c(tit TEXT, tipind TEXT, ind TEXT, poz TEXT, suma INTEGER, suma01 INTEGER, "
               "suma02 INTEGER, suma03 INTEGER, dif INTEGER, PRIMARY KEY(tit, ind, poz))");
  kb::exec(db, "INSERT OR IGNORE INTO functdez_c SELECT tit, tipind, ind, poz, suma, 0, 0, 0, 0 FROM l11f_c ORDER BY rowid");
  for (const auto& [t, col] : {std::pair{"l11d_c", "suma01"}, std::pair{"l11t_c", "suma02"}}) {
    kb::exec(db, (std::string("INSERT INTO functdez_c(tit, tipind, ind, poz, suma, suma01, suma02, suma03, dif) "
                              "SELECT tit, tipind, ind, poz, 0, 0, 0, 0, 0 FROM ") +
                  t + " WHERE true ON CONFLICT(tit, ind, poz) DO NOTHING")
                     .c_str());
    kb::exec(db, (std::string("UPDATE functdez_c SET ") + col + " = c.suma FROM " + t +
                  " c WHERE c.tit = functdez_c.tit AND c.ind = functdez_c.ind AND c.poz = functdez_c.poz")
                     .c_str());
  }
  kb::exec(db, "UPDATE functdez_c SET suma03 = suma + suma01, dif = suma02 - suma - suma01");
  kb::exec(db, "CREATE TABLE ss_funct AS SELECT * FROM functdez_c WHERE tipind <> '30' AND dif <> 0 AND "
               "substr(ind,1,2) NOT IN ('98','99') ORDER BY tit, poz, ind");
  kb::exec(db, "COMMIT");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM ss_funct", -1, &st, nullptr);
  sqlite3_step(st);
  const long long n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

const kb::Op kOps[] = {{"sections/kempa", sectionsKempa}, {"sections/sqlite", sectionsSqlite}};

kb::Figures figures;

// The differing keys, and the removed subchapters' keys now missing from the total.
constexpr long kPrinted = kDiffering - kDetail / 100 + kDetail;

void solo(benchmark::State& state, const char* name) {
  makeFixtures();
  kb::soloIterations(state, figures, name, kPrinted, dir() / "solo.txt", restore);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(3 * kRows), benchmark::Counter::kIsRate);
}

void BM_Sections_Kempa(benchmark::State& s) { solo(s, "sections/kempa"); }
void BM_Sections_Sqlite(benchmark::State& s) { solo(s, "sections/sqlite"); }

void BM_Cleanup(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
}

BENCHMARK(BM_Sections_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sections_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return kb::runBenchmarks(argc, argv, kOps, dir(), [] {
    std::printf("\nRatios of this run (three copies of %ld rows; best time of each):\n", kRows);
    figures.ratio("verif_f_d_ch_ds: engine / SQLite", "sections/kempa", "sections/sqlite");
    figures.printPeaks();
  });
}
