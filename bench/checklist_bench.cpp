// The check list on the central base: the temporary tag on 1,000,000 rows beside the engine's
// build of one permanent tag and SQLite's CREATE INDEX of the same key, and the gatherings of
// mode t (20 holders, every chapter of the form) and mode i (5 chapters) under their tags.
// KEMPA_BENCH_ROWS changes the number of rows, KEMPA_BENCH_DIR where the tables lie.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>
#include <string>

#include "central_rows.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "reports/definitions/liste_gather.h"
#include "platform/table/table.h"

namespace kempa::bench {
namespace {

namespace fs = std::filesystem;
namespace tb = kempa::table;
using definitions::Gathering;

long rows() { return benchRows(); }

fs::path dir() {
  // The static makes benchDir run on the first call alone; later calls get the same folder, so the
  // setup and the benchmarks work on the same files.
  static fs::path d = benchDir("checklist");
  return d;
}

// Creates the table under its own name in the benchmark's folder, from a catalogue filled for this
// one call. The name must be one the catalogue holds, as the result of find is dereferenced at
// once.
tb::Table fromCatalogue(const std::string& name) {
  install::Catalogue c;
  install::addReferenceTables(c);
  install::addLayoutTables(c);
  return install::createTable(*c.find(name), dir() / (name + ".dbf"));
}

// The base and SQLite's copy of it, made once.
struct Base {
  std::vector<std::string> holders;   // codsect + codord of 20 holders
  std::vector<std::string> chapters;  // the first four characters of the codes of one form
  // One pass writes each generated row to both stores, so the engine and SQLite index the same
  // keys, and picks the holders and chapters that gatherBench asks for.
  Base() {
    tb::Table t = tb::Table::create(dir() / "untforin.dbf", fields(), tags());
    sqlite3* db;
    sqlite3_open((dir() / "untforin.sqlite").c_str(), &db);
    // The BEGIN puts all the inserts in one transaction, ended by the COMMIT after the loop.
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE untforin(tipunt, codsect, "
                 "codord, codform, tipind, codind); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT INTO untforin VALUES(?,?,?,?,?,?)", -1, &st, nullptr);
    std::set<std::string> chap;
    for (long i = 0; i < rows(); ++i) {
      Row r = makeRow(i);
      appendRow(t, r);
      int off = 0;
      // The key is one run of characters without separators, so `off` moves on by each field's
      // width. SQLite numbers its parameters from 1, hence f + 1.
      for (int f = 0; f < 6; ++f) {
        sqlite3_bind_text(st, f + 1, r.key + off, kKeyWidths[f], SQLITE_TRANSIENT);
        off += kKeyWidths[f];
      }
      sqlite3_step(st);
      sqlite3_reset(st);
      // Offset 1 skips tipunt; the next 11 characters are codsect and codord. As 25,000 is a
      // multiple of 500, the last test decides: rows 0, 25,000 and so on to 475,000 give the 20
      // holders, and a smaller base gives fewer.
      if (i % 500 == 0 && holders.size() < 20 && i % 25000 == 0) holders.push_back(std::string(r.key + 1, 11));
      // codform stands at offset 12 and codind at 16. The set drops repeated chapters and keeps
      // them sorted.
      if (std::string(r.key + 12, 2) == "20") chap.insert(std::string(r.key + 16, 4));
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    chapters.assign(chap.begin(), chap.end());
    fromCatalogue("nomind").close();
    fromCatalogue("nomopc").close();
    fromCatalogue("temp").close();
  }
};

// The first call builds everything, so each benchmark calls it before its timed loop.
const Base& base() {
  static Base b;
  return b;
}

void TempTag(benchmark::State& state) {
  base();
  tb::Table t = tb::Table::open(dir() / "untforin.dbf", {tb::Access::Exclusive});
  for (auto _ : state) {
    // The drop is timed with the build; it frees the tag name for the next iteration.
    t.indexOn({"untind", "codsect+codord+codform+codind", {}});
    t.dropTag("untind");
  }
}
BENCHMARK(TempTag)->Unit(benchmark::kMillisecond)->Iterations(3);

void EngineTag(benchmark::State& state) {
  base();
  tb::Table t = tb::Table::open(dir() / "untforin.dbf", {tb::Access::Exclusive});
  for (auto _ : state) {
    t.indexOn({"x1", "tipunt+codsect+codord+codform+tipind+codind", {}});
    t.dropTag("x1");
  }
}
BENCHMARK(EngineTag)->Unit(benchmark::kMillisecond)->Iterations(3);

void SqliteIndex(benchmark::State& state) {
  base();
  sqlite3* db;
  sqlite3_open((dir() / "untforin.sqlite").c_str(), &db);
  for (auto _ : state) {
    // The same four columns as the `untind` tag of TempTag, again with the drop inside the timing.
    sqlite3_exec(db, "CREATE INDEX untind ON untforin(codsect, codord, codform, codind)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "DROP INDEX untind", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
}
BENCHMARK(SqliteIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

void gatherBench(benchmark::State& state, bool byIndicator) {
  const Base& b = base();
  tb::Table src = tb::Table::open(dir() / "untforin.dbf", {tb::Access::Exclusive});
  tb::Table nomind = tb::Table::open(dir() / "nomind.dbf"), nomopc = tb::Table::open(dir() / "nomopc.dbf");
  tb::Table temp = tb::Table::open(dir() / "temp.dbf", {tb::Access::Exclusive});
  Gathering g;
  g.twin = &definitions::kListe;
  g.byIndicator = byIndicator;
  g.form = "20";
  g.columns = {{"01", "Coloana 01"}, {"03", "Coloana 03"}};
  // Splits the 11 characters kept by Base: the first is codsect, the other ten codord.
  for (const std::string& h : b.holders) g.holders.push_back({"", h.substr(0, 1), "01", h.substr(1), "Titular"});
  // Mode i takes the first five chapters, or all of them when the base has fewer.
  size_t n = byIndicator ? std::min<size_t>(5, b.chapters.size()) : b.chapters.size();
  for (size_t i = 0; i < n; ++i) g.chapters.push_back({b.chapters[i], "Capitol"});
  long taken = 0;
  for (auto _ : state) {
    definitions::gather(src, nomind, nomopc, temp, g);
    taken = temp.recordCount();
  }
  state.counters["temp_rows"] = static_cast<double>(taken);
}

void GatherModeT(benchmark::State& state) { gatherBench(state, false); }
void GatherModeI(benchmark::State& state) { gatherBench(state, true); }
BENCHMARK(GatherModeT)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GatherModeI)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kempa::bench

BENCHMARK_MAIN();
