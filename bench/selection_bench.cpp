// The selection against SQLite: a central base of 1,000,000 rows (forms 20 and 21, 2,000
// holders of sectors 1 to 7 and the sector totals, real chapter prefixes, the three permanent
// tags), one situation of 10 plain and 2 starred selection rows, run for all holders and for a
// group of 50 members. SQLite holds the same rows with the same keys as indexes and runs the
// same reads with prepared statements, writing its `l11` in one transaction.
//
// Rows of the base: KEMPA_BENCH_ROWS (default 1,000,000). Files go under KEMPA_BENCH_DIR (default a
// folder in /tmp) and are removed at the end. The bases are built in child processes, so that
// the peak memory reported is that of the selection runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "central_rows.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/table/bulk.h"
#include "platform/table/table.h"
#include "reports/definitions/parel.h"
#include "reports/definitions/selection.h"

namespace {

namespace fs = std::filesystem;
namespace def = kempa::definitions;
using namespace kempa::table;
using namespace kempa::bench;

// members() takes its holder numbers below this limit, and both bases are generated with it.
constexpr long kHolders = 2000;

long rows() { return kempa::bench::benchRows(); }

// The path is fixed at the first call; a forked child inherits it and writes where the parent will
// read.
fs::path dir() {
  static fs::path d = kempa::bench::benchDir("selection");
  return d;
}

// The selection rows: codform, tipind, indsel, untsel, parel.
struct SelRow {
  const char* form;
  const char* tip;
  // A prefix of codind, with "" taking every code. After "****" the first four characters are free
  // and the rest is compared from the fifth.
  const char* indsel;
  // The unit type, then the sector: "32" is type 3 in sector 2.
  const char* untsel;
  // A run of groups, split by readRun; each group names an amount column and the line and position
  // it is written to.
  const char* parel;
};
// This one list fills `paspar` and drives the SQLite reads, so both engines select by the same
// rows.
const std::vector<SelRow>& selRows() {
  static const std::vector<SelRow> r = {
      {"20", "01", "", "11", "010101020201"},      {"20", "01", "07", "31", "010102"},
      {"20", "02", "1101", "32", "010103030203"},  {"21", "01", "51", "31", "010104"},
      {"21", "01", "6502", "32", "010105020205"},  {"21", "02", "65", "33", "010106"},
      {"21", "03", "680101", "34", "010107"},      {"21", "06", "", "35", "010108040208"},
      {"21", "07", "7401", "31", "010109"},        {"21", "13", "8002", "36", "010110"},
      {"21", "10", "****01", "31", "010111020211"}, {"21", "14", "****0102", "32", "010112"},
  };
  return r;
}

// The group: 48 holders spread over the base and two sector totals.
std::vector<std::string> members() {
  std::vector<std::string> m;
  for (long i = 0; i < 48; ++i) {
    // The largest product is 47 * 41 = 1927, below 2000, so the 48 holders are distinct. For i =
    // 1, h is 41 and 41 % 7 is 6, which gives sector 7 and "71000041" padded to 11 characters: one
    // for the sector, ten for the holder.
    long h = i * 41 % kHolders;
    m.push_back(std::string(1, static_cast<char>('1' + h % 7)) + std::to_string(1000000 + h) + "   ");
  }
  // Ten spaces in place of a holder mark the total of a sector.
  m.push_back("1          ");
  m.push_back("2          ");
  return m;
}

// Runs `fn` in a forked process and waits for it, so the base is finished on return and the memory
// used to build it does not count in the parent's RUSAGE_SELF.
void inChild(const std::function<void()>& fn) {
  pid_t pid = fork();
  if (pid == 0) {
    try {
      fn();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      _exit(1);
    }
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
    // which would otherwise print their contents twice.
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
}

void buildKempa() {
  inChild([] {
    {
      Table t = Table::create(dir() / "untforin", fields(), tags());
      // buildSqlite uses the same seed and order, so the two bases hold the same rows.
      std::mt19937_64 rng(42);
      for (long i = 0; i < rows(); ++i) appendRow(t, makeCentralRow(i, kHolders, rng));
      t.close();
    }
    kempa::install::Catalogue all = kempa::install::systemCatalogue();
    kempa::install::Catalogue c;
    for (const char* n : {"pasdef", "paspar", "lucrare", "unitsel", "l11x", "nomind"}) {
      // A copy of the definition is changed: its own rows and demo rows are dropped, and only the
      // rows set below are installed. `l11x` gets none.
      kempa::install::TableDef d = *all.find(n);
      d.where = kempa::install::Where::data;
      d.rows.clear();
      d.demo.clear();
      if (std::string(n) == "pasdef") d.rows = {{"0001", "001", "001", "Bench"}};
      if (std::string(n) == "lucrare") d.rows = {{"01", "Bench", "0001"}};
      if (std::string(n) == "paspar")
        for (const SelRow& r : selRows()) d.rows.push_back({"0001", r.form, r.tip, r.indsel, r.untsel, r.parel});
      // A blank second character means a sector total, written as type 1; the others are type 3.
      // "50" is the group that BM_KempaGroup50 asks for.
      if (std::string(n) == "unitsel")
        for (const auto& m : members())
          d.rows.push_back({"50", "Grup", m.substr(1, 1) == " " ? "1" : "3", m.substr(0, 1), m.substr(1), ""});
      if (std::string(n) == "nomind") d.rows = {{"01", "5101", "21", "01", "", "A", "A", "1", "S5101"}};
      c.add(d);
    }
    std::ofstream log("/dev/null");
    kempa::install::installTables(c, dir(), dir(), false, log);
  });
}

// Remaking `l11` and closing it are part of the timed call, as the DELETE and the COMMIT are in
// Sqlite::run. The group "**" stands for all holders.
def::SelectionCount runKempa(const std::string& group) {
  def::remakeL11(dir() / "l11x", dir() / "l11.dbf");
  def::SelectionFiles t;
  def::openSelection(t, [](const std::string& n) { return dir() / n; }, dir() / "l11");
  def::SelectionCount c = def::selectare(t.view(), "01", group, def::Zeros::skip);
  t.l11.close();
  return c;
}

// Linux gives ru_maxrss in KiB. It is a high-water mark, so a later benchmark reports at least the
// peak of the earlier ones.
long peakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void report(benchmark::State& state, long read, long written) {
  state.counters["l11 rows"] = static_cast<double>(written);
  // A run that wrote nothing reports 0 instead of dividing by zero.
  state.counters["read/written"] = written ? static_cast<double>(read) / static_cast<double>(written) : 0;
  state.counters["peak MiB"] = static_cast<double>(peakKiB()) / 1024.0;
}

void BM_KempaAllHolders(benchmark::State& state) {
  buildKempa();
  def::SelectionCount c;
  for (auto _ : state) c = runKempa("**");
  report(state, c.read, c.written);
}

// Reads the base that BM_KempaAllHolders built, so it must run after it in the same process.
void BM_KempaGroup50(benchmark::State& state) {
  def::SelectionCount c;
  for (auto _ : state) c = runKempa("50");
  report(state, c.read, c.written);
}

// ---- SQLite

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err);
    std::abort();
  }
}

fs::path sqliteFile() { return dir() / "untforin.sqlite"; }

void buildSqlite() {
  inChild([] {
    sqlite3* h;
    fs::remove(sqliteFile());
    sqlite3_open(sqliteFile().c_str(), &h);
    // These settings last only for this connection: they speed up the build, while the measured
    // runs open the file with SQLite's defaults.
    exec(h, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    std::string create = "CREATE TABLE untforin(tipunt TEXT, codsect TEXT, codord TEXT, codform TEXT, tipind TEXT, codind TEXT";
    for (int i = 1; i <= 15; ++i) create += std::string(", val") + (i < 10 ? "0" : "") + std::to_string(i) + " INTEGER";
    exec(h, (create + ")").c_str());
    exec(h, "BEGIN");
    sqlite3_stmt* st;
    sqlite3_prepare_v2(h, "INSERT INTO untforin VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    std::mt19937_64 rng(42);
    for (long i = 0; i < rows(); ++i) {
      Row r = makeCentralRow(i, kHolders, rng);
      int off = 0;
      for (int f = 0; f < 6; ++f) {
        // The fields lie end to end in the key without terminators, so each is bound by its width.
        // Trailing spaces are kept, which is why the `nomind` code below is padded to 14
        // characters.
        sqlite3_bind_text(st, f + 1, r.key + off, kKeyWidths[f], SQLITE_TRANSIENT);
        off += kKeyWidths[f];
      }
      for (int k = 0; k < 15; ++k) sqlite3_bind_int64(st, 7 + k, r.cents[k]);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(h, "COMMIT");
    // Building the indexes after the load costs less than updating them at every insert.
    exec(h, "CREATE INDEX titind ON untforin(tipunt, codsect, codord, codform, tipind, codind)");
    exec(h, "CREATE INDEX indtit ON untforin(codform, tipind, codind, tipunt, codsect, codord)");
    exec(h, "CREATE INDEX k1 ON untforin(tipunt, codsect, codord, codform, substr(codind,3,2), substr(codind,1,2), "
            "tipind, substr(codind,5,10))");
    exec(h, "CREATE TABLE nomind(tipind TEXT, codind TEXT, codsort TEXT)");
    exec(h, "CREATE INDEX cheie1 ON nomind(tipind, codind)");
    exec(h, "INSERT INTO nomind VALUES('01', '5101          ', 'S5101')");
    exec(h, "CREATE TABLE l11(sit, cap, ant, tit, form, tipind, ind, linie, poz, suma INTEGER, inds)");
    sqlite3_close(h);
  });
}

// One connection with its six statements, prepared once and reused by every run. The sort codes
// found are kept for the life of the object, so later runs take them from memory.
struct Sqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt *plainAll, *starAll, *plainMember, *starMember, *insert, *sort;
  std::unordered_map<std::string, std::string> sorts;
  long read = 0, written = 0;

  Sqlite() {
    sqlite3_open(sqliteFile().c_str(), &db);
    // take() reads these columns by number: tipind is 4, codind is 5 and val01 is 6.
    const char* cols = "SELECT tipunt, codsect, codord, codform, tipind, codind, val01, val02, val03, val04, val05, "
                       "val06, val07, val08, val09, val10, val11, val12, val13, val14, val15 FROM untforin ";
    // '~' sorts after digits, letters and the space, so "07" to "07~" spans the codes that begin
    // with 07, and an empty prefix spans them all. INDEXED BY makes the prepare fail rather than
    // fall back to another plan.
    prepare(&plainAll, std::string(cols) +
                           "INDEXED BY indtit WHERE codform=?1 AND tipind=?2 AND codind>=?3 AND codind<?3||'~' AND "
                           "tipunt=?4 AND codsect=?5 ORDER BY codform, tipind, codind, tipunt, codsect, codord");
    // For "****0102" parameter 5 is "0102", and code 68010102 matches from its fifth character.
    // The free start leaves the index only form and type to search by, so the other conditions are
    // tested row by row.
    prepare(&starAll, std::string(cols) +
                          "INDEXED BY indtit WHERE codform=?1 AND tipind=?2 AND tipunt=?3 AND codsect=?4 AND "
                          "substr(trim(substr(codind,5,6)),1,length(?5))=?5 "
                          "ORDER BY codform, tipind, codind, tipunt, codsect, codord");
    // The holder, form and type are all fixed, so the code prefix is one short range at the end of
    // `titind`.
    prepare(&plainMember, std::string(cols) +
                              "INDEXED BY titind WHERE tipunt=?1 AND codsect=?2 AND codord=?3 AND codform=?4 AND "
                              "tipind=?5 AND codind>=?6 AND codind<?6||'~' "
                              "ORDER BY tipunt, codsect, codord, codform, tipind, codind");
    prepare(&starMember, std::string(cols) +
                             "INDEXED BY titind WHERE tipunt IN ('1','3') AND codsect=?1 AND codord=?2 AND "
                             "codform=?3 AND tipind=?4 AND substr(trim(substr(codind,5,6)),1,length(?5))=?5 "
                             "ORDER BY tipunt, codsect, codord, codform, tipind, codind");
    prepare(&insert, "INSERT INTO l11 VALUES(?,?,?,?,?,?,?,?,?,?,?)");
    prepare(&sort, "SELECT codsort FROM nomind WHERE tipind=? AND codind=?");
  }
  ~Sqlite() {
    // sqlite3_close refuses to close a connection that still has unfinalized statements. prepare()
    // aborts on failure, so all six pointers are set here.
    for (sqlite3_stmt* s : {plainAll, starAll, plainMember, starMember, insert, sort}) sqlite3_finalize(s);
    sqlite3_close(db);
  }
  void prepare(sqlite3_stmt** st, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
      std::abort();
    }
  }
  static std::string text(sqlite3_stmt* st, int c) {
    // The text is copied because SQLite's pointer holds only until the next step or reset; the
    // byte count keeps the trailing spaces.
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), static_cast<size_t>(sqlite3_column_bytes(st, c)));
  }
  std::string sortCode(const std::string& tip, const std::string& ind) {
    auto it = sorts.find(tip + ind);
    if (it != sorts.end()) return it->second;
    sqlite3_bind_text(sort, 1, tip.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(sort, 2, ind.c_str(), -1, SQLITE_TRANSIENT);
    // Codes without a `nomind` row get the engine's own substitute, and that is cached too, so a
    // pair is looked up once.
    std::string code = sqlite3_step(sort) == SQLITE_ROW ? text(sort, 0) : def::missingSortCode(tip, ind);
    sqlite3_reset(sort);
    sorts.emplace(tip + ind, code);
    return code;
  }
  // Writes the groups of every row `st` gives.
  void take(sqlite3_stmt* st, const std::vector<def::Group>& groups) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++read;
      for (const def::Group& g : groups) {
        int c = std::atoi(g.col.c_str());
        // Column "02" gives c = 2 and reads result column 7, val02. A column outside 1 to 15 would
        // read a key field or nothing.
        if (c < 1 || c > 15) continue;
        long long v = sqlite3_column_int64(st, 5 + c);
        // Zero amounts are not written, to match Zeros::skip in runKempa.
        if (v == 0) continue;
        std::string tip = text(st, 4), ind = text(st, 5);
        std::string vals[] = {"0001", "001", "001", text(st, 1) + text(st, 2), text(st, 3), tip, ind, g.line, g.pos};
        for (int i = 0; i < 9; ++i) sqlite3_bind_text(insert, i + 1, vals[i].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 10, v);
        std::string inds = sortCode(tip, ind);
        sqlite3_bind_text(insert, 11, inds.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        ++written;
      }
    }
    // Without the reset the next bind on `st` would fail, as run() uses the same statement for
    // several selection rows.
    sqlite3_reset(st);
  }
  static void bind(sqlite3_stmt* st, int i, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because callers pass
    // temporaries such as substr results.
    sqlite3_bind_text(st, i, s.c_str(), -1, SQLITE_TRANSIENT);
  }

  void run(bool group) {
    // The counters start again at each run, so the report shows the last run and not the sum of
    // three.
    read = written = 0;
    exec(db, "BEGIN");
    exec(db, "DELETE FROM l11");
    for (const SelRow& r : selRows()) {
      std::vector<def::Group> groups = def::readRun(r.parel);
      std::string indsel = r.indsel, untsel = r.untsel;
      bool starred = indsel.rfind("****", 0) == 0;
      std::string part = starred ? indsel.substr(4) : "";
      if (!group) {
        // The two statements number their parameters differently: the third is the unit type for a
        // starred row and the code prefix for a plain one.
        sqlite3_stmt* st = starred ? starAll : plainAll;
        bind(st, 1, r.form);
        bind(st, 2, r.tip);
        if (starred) {
          bind(st, 3, untsel.substr(0, 1));
          bind(st, 4, untsel.substr(1, 1));
          bind(st, 5, part);
        } else {
          bind(st, 3, indsel);
          bind(st, 4, untsel.substr(0, 1));
          bind(st, 5, untsel.substr(1, 1));
        }
        take(st, groups);
        continue;
      }
      // In a group run the members replace the sector of `untsel`: each selection row is read once
      // per member.
      for (const std::string& m : members()) {
        std::string sect = m.substr(0, 1), ord = m.substr(1);
        if (starred) {
          if (untsel[0] != '3') continue;
          bind(starMember, 1, sect);
          bind(starMember, 2, ord);
          bind(starMember, 3, r.form);
          bind(starMember, 4, r.tip);
          bind(starMember, 5, part);
          take(starMember, groups);
        } else {
          // A sector total is stored as type 1 and a holder as type 3, the same rule as in the
          // `unitsel` rows.
          bind(plainMember, 1, ord == std::string(10, ' ') ? "1" : "3");
          bind(plainMember, 2, sect);
          bind(plainMember, 3, ord);
          bind(plainMember, 4, r.form);
          bind(plainMember, 5, r.tip);
          bind(plainMember, 6, indsel);
          take(plainMember, groups);
        }
      }
    }
    exec(db, "COMMIT");
  }
};

void BM_SqliteAllHolders(benchmark::State& state) {
  // The child must finish before the connection opens, because the constructor prepares against
  // the tables and indexes it creates.
  buildSqlite();
  Sqlite s;
  for (auto _ : state) s.run(false);
  report(state, s.read, s.written);
}

void BM_SqliteGroup50(benchmark::State& state) {
  Sqlite s;
  for (auto _ : state) s.run(true);
  report(state, s.read, s.written);
}

// Benchmarks run in the order registered: the one that builds a base comes before the one that
// reuses it, and the Kempa pair runs before SQLite can raise the memory mark.
BENCHMARK(BM_KempaAllHolders)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KempaGroup50)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteAllHolders)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteGroup50)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  dir();  // named here, before the children that build the bases
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // With an error code, a failed removal does not throw and the results already printed stand.
  std::error_code ec;
  fs::remove_all(dir(), ec);
  return 0;
}
