// The print-list preparation against SQLite: a selection `l11` of 100,000 rows (2,000 holders
// of sectors 1 to 7 with names of one to three lines, 500 indicators of forms 20 and 21 with
// texts of one to three lines, one to five positions a vector), prepared by `vecobt25` (holders,
// then their indicators) and `vecintds` (indicators, then their holders), `nomind` and `nomopc`
// opened shared. SQLite holds the same selection and names with indexes on the same keys and
// does the same work in one transaction: the stable sort, the fold into `l13` with its two
// indexes, the walk of one of them with the name look-ups (kept once found, as the engine
// keeps them), and the print lines into `l12`.
//
// Each operation runs in a process of its own (bench/solo.h), so that its peak memory is its
// alone. Rows: KEMPA_BENCH_ROWS (default 100,000); files under KEMPA_BENCH_DIR.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "central_rows.h"
#include "install/catalogue.h"
#include "install/installer.h"
#include "platform/table/table.h"
#include "reports/output/output.h"
#include "reports/output/preparation.h"
#include "scripted_run.h"
#include "solo.h"
#include "sqlite_peer.h"

namespace {

namespace fs = std::filesystem;
using namespace kempa::table;
using namespace kempa::bench;

constexpr int kHolders = 2000, kIndicators = 500;

// `atol` gives 0 for text that is no number. An empty selection then yields no print lines, and
// `solo` counts a result of zero as a failed run.
long rows() {
  const char* e = std::getenv("KEMPA_BENCH_ROWS");
  return e ? std::atol(e) : 100000;
}

fs::path dir() {
  static fs::path d = sharedBenchDir("preparation");
  return d;
}

// Pads one digit to two, so that text keys compare in number order and cents keep their place: 7
// gives "07", 29 gives "29".
std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

// Holder h: sector, fiscal code, class, name lines.
std::string sect(int h) { return std::string(1, static_cast<char>('1' + h % 7)); }
// Seven digits for each holder (4000000 to 4073963), so a sector and this code make a fixed key of
// eight characters that splits after the first. Holder 10 has sector "4", code "4000370" and class
// "1010".
std::string ord(int h) { return std::to_string(4000000 + h * 37); }
std::string clas(int h) { return std::to_string(1000 + h); }
int holderLines(int h) { return 1 + h % 3; }
// Indicator i: type, code, sort code, form, text lines.
std::string code(int i) { return std::to_string(5000 + i); }
// The form depends on the indicator alone, so the text lines of one code share a form, and the
// selection rows carry the same form as `nomind`.
std::string form(int i) { return i % 4 == 0 ? "20" : "21"; }
int indicatorLines(int i) { return 1 + i % 3; }

// The selection row r: holder, indicator, line, position and amount, made from r alone. Rows
// of one holder and indicator lie apart, as the base's order gives them.
struct SelRow {
  // Amounts are held as whole cents: the SQLite side stores them as they are, the engine side
  // through `amountText`.
  int h, i, line, poz;
  long long cents;
};
// Both builders call this with the same `r`, which is what makes the two selections equal;
// anything drawn from outside `r` would break the comparison.
SelRow selRow(long r) {
  Mix mix{static_cast<unsigned long long>(r) * 7919 + 11};
  SelRow s;
  s.h = static_cast<int>(r % kHolders);
  // One group is a pass over all holders. Five passes in a row keep a holder's indicator and step
  // the position from 1 to 5. Row 12003 is holder 3 in group 6: indicator (6 / 5 * 131 + 3 * 17) %
  // 500 = 182, position 2. The other rows of that vector are 10003, 14003, 16003 and 18003. The
  // integer division by 5 must come before the multiplication, or the indicator would change on
  // each pass.
  long group = r / kHolders;
  s.i = static_cast<int>((group / 5 * 131 + s.h * 17) % kIndicators);
  s.poz = static_cast<int>(group % 5) + 1;
  s.line = 1;
  s.cents = static_cast<long long>(mix() % 100000000);
  return s;
}

// Expects an amount that is not negative. The cents are padded, so 1205 becomes "12.05" and 1005
// becomes "10.05", not "10.5".
std::string amountText(long long cents) {
  return std::to_string(cents / 100) + "." + two(static_cast<int>(cents % 100));
}

// ---- Tables of both sides

void buildKempa() {
  // The definitions are copied out of the full catalogue and stripped of their rows, so the
  // installed tables hold nothing but what the loops below append. Each name in the list must
  // exist in the catalogue, since the result of `find` is dereferenced at once.
  kempa::install::Catalogue all = kempa::install::systemCatalogue();
  kempa::install::Catalogue c;
  for (const char* n : {"l11x", "l12x", "l13x", "nomind", "nomopc", "erori"}) {
    kempa::install::TableDef d = *all.find(n);
    d.where = kempa::install::Where::work;
    d.rows.clear();
    d.demo.clear();
    c.add(d);
  }
  std::ofstream log("/dev/null");
  kempa::install::installTables(c, dir(), dir(), false, log);
  {
    // The inner block ends the life of this exclusively opened table before the next one is opened
    // and before a run needs it shared.
    Table t = Table::open(dir() / "nomopc", {Access::Exclusive});
    for (int h = 0; h < kHolders; ++h)
      for (int l = 0; l < holderLines(h); ++l) {
        // Each record is appended blank and then filled field by field. The lines of a holder go
        // in by rising `nrrd`, so record order is also reading order.
        t.appendBlank();
        t.setStr("tipunt", "3");
        t.setStr("codsect", sect(h));
        t.setStr("codord", ord(h));
        t.setStr("codclas", clas(h));
        t.setStr("nrrd", std::to_string(l + 1));
        t.setStr("textl", "Titularul " + std::to_string(h) + " linia " + std::to_string(l + 1));
      }
  }
  {
    Table t = Table::open(dir() / "nomind", {Access::Exclusive});
    for (int i = 0; i < kIndicators; ++i)
      for (int l = 0; l < indicatorLines(i); ++l) {
        t.appendBlank();
        t.setStr("tipind", "01");
        t.setStr("codind", code(i));
        t.setStr("codform", form(i));
        t.setStr("codsort", code(i));
        t.setStr("nrrd", std::to_string(l + 1));
        t.setStr("textl", "Indicatorul " + std::to_string(i) + " linia " + std::to_string(l + 1));
      }
  }
  // `l11` takes its structure from the template `l11x`, so the engine finds the fields it expects
  // without a second list of them here.
  Table l11 = Table::create(dir() / "l11", Table::open(dir() / "l11x", {Access::Shared, true}).fields());
  for (long r = 0; r < rows(); ++r) {
    SelRow s = selRow(r);
    l11.appendBlank();
    l11.setStr("sit", "0001");
    l11.setStr("cap", "001");
    l11.setStr("ant", "001");
    // The holder's key in the selection is sector and code joined, "44000370" for holder 10. The
    // SQLite run cuts it apart again after the first character.
    l11.setStr("tit", sect(s.h) + ord(s.h));
    l11.setStr("form", form(s.i));
    l11.setStr("tipind", "01");
    l11.setStr("ind", code(s.i));
    l11.setStr("linie", two(s.line));
    l11.setStr("poz", two(s.poz));
    l11.setNum("suma", kempa::Decimal::parse(amountText(s.cents)));
    // The sort code equals the indicator code, here and in `nomind`, so sorting by `inds` is
    // sorting by indicator and a look-up by `codsort` finds its texts.
    l11.setStr("inds", code(s.i));
  }
}

fs::path sqliteFile() { return dir() / "preparation.sqlite"; }

// Starts from a deleted file, because the CREATE statements would fail on tables left by an
// earlier build.
void buildSqlite() {
  fs::remove(sqliteFile());
  sqlite3* db = nullptr;
  sqlite3_open(sqliteFile().c_str(), &db);
  // One transaction around all the inserts spares a commit for each row. With the journal off
  // there is no way back from a half-built file, which is acceptable as it can be built again.
  exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN");
  exec(db, "CREATE TABLE nomopc(codsect TEXT, codord TEXT, codclas TEXT, textl TEXT)");
  // Two ways into the names: by sector and code to turn a selection key into the holder's class,
  // and by sector and class to fetch the name lines afterwards.
  exec(db, "CREATE INDEX opc_cheie1 ON nomopc(codsect, codord)");
  exec(db, "CREATE INDEX opc_codclas ON nomopc(codsect, codclas)");
  exec(db, "CREATE TABLE nomind(codsort TEXT, codform TEXT, textl TEXT)");
  exec(db, "CREATE INDEX ind_codsort ON nomind(codsort)");
  // Columns without a type keep values as bound, so "0001" and "01" stay text with their leading
  // zeros. `suma` holds cents.
  exec(db, "CREATE TABLE l11(sit, cap, ant, tit, form, tipind, ind, linie, poz, suma INTEGER, inds)");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO nomopc VALUES(?,?,?,?)", -1, &st, nullptr);
  for (int h = 0; h < kHolders; ++h)
    for (int l = 0; l < holderLines(h); ++l) {
      std::string t = "Titularul " + std::to_string(h) + " linia " + std::to_string(l + 1);
      // The strings are temporaries that die at the end of the statement, before the step, so
      // SQLite must take its own copy; SQLITE_STATIC would leave it a dangling pointer.
      sqlite3_bind_text(st, 1, sect(h).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, ord(h).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, clas(h).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 4, t.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "INSERT INTO nomind VALUES(?,?,?)", -1, &st, nullptr);
  for (int i = 0; i < kIndicators; ++i)
    for (int l = 0; l < indicatorLines(i); ++l) {
      std::string t = "Indicatorul " + std::to_string(i) + " linia " + std::to_string(l + 1);
      sqlite3_bind_text(st, 1, code(i).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, form(i).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, t.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
  sqlite3_finalize(st);
  // The indicator code is bound twice, as parameter 3 for `ind` and parameter 7 for `inds`.
  sqlite3_prepare_v2(db, "INSERT INTO l11 VALUES('0001','001','001',?,?,'01',?,?,?,?,?)", -1, &st, nullptr);
  for (long r = 0; r < rows(); ++r) {
    SelRow s = selRow(r);
    std::string tit = sect(s.h) + ord(s.h), c = code(s.i), f = form(s.i), line = two(s.line), poz = two(s.poz);
    sqlite3_bind_text(st, 1, tit.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, f.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, c.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, line.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, poz.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 6, s.cents);
    sqlite3_bind_text(st, 7, c.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db, "COMMIT");
  sqlite3_close(db);
}

// ---- The two sides' runs; each returns the print lines written

long long kempaRun(void (*member)(kempa::Run&)) {
  // Runs one engine member on the built directory and returns the record count of `l12`. An error
  // left in `varer` gives -1, which `solo` reports as a failure instead of a time.
  ScriptedRun s(dir(), 0);
  member(s.run);
  if (s.run.varer != 0) return -1;
  return Table::open(dir() / "l12", {Access::Shared, true}).recordCount();
}

// Owns the connection for one run. Statements are not owned: each must be finalized before this
// object goes, because `sqlite3_close` refuses to close a connection that still has some.
struct Sqlite {
  sqlite3* db = nullptr;
  Sqlite() { sqlite3_open(sqliteFile().c_str(), &db); }
  ~Sqlite() { sqlite3_close(db); }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    // A statement that does not compile ends the process, so a faulty query cannot pass for a fast
    // run.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
      std::abort();
    }
    return st;
  }
};

// Copies the text at once, since SQLite's pointer is good only until the statement moves on or is
// reset. NULL becomes an empty string.
std::string col(sqlite3_stmt* st, int c) {
  const unsigned char* t = sqlite3_column_text(st, c);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// The same preparation in SQLite. `byHolder`: vecobt25's sort, run and walk; otherwise
// vecintds' (the form in the sort and the run, the indicator first). `communication`: vecobtds'
// (the holder first in the sort, its key kept in the vector, its own name lines by its whole
// key, the first form's text lines).
// One print line into `l12`: the walked vector's situation and `codfisc`, its amounts when
// `amounts`, else zeros.
void putLine(sqlite3_stmt* put12, sqlite3_stmt* walk, const std::string& cod, const std::string& text,
             const char* kind, bool amounts) {
  // Parameters follow the columns of `l12`: 1 to 3 are the code, text and `octs`, 4 to 6 the
  // situation columns, 7 `codfisc`, 8 to 36 the 29 amounts. `walk` must stand on a row of `l13`,
  // whose columns are read by position: 0 to 2, 4, and 9 onwards.
  sqlite3_bind_text(put12, 1, cod.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(put12, 2, text.c_str(), -1, SQLITE_TRANSIENT);
  // No copy is needed here, because the callers pass string literals.
  sqlite3_bind_text(put12, 3, kind, -1, SQLITE_STATIC);
  for (int k = 0; k < 3; ++k) sqlite3_bind_value(put12, 4 + k, sqlite3_column_value(walk, k));
  sqlite3_bind_value(put12, 7, sqlite3_column_value(walk, 4));
  for (int k = 0; k < 29; ++k) {
    // Values are handed over as SQLite holds them, without a trip through text or a C++ integer.
    if (amounts) sqlite3_bind_value(put12, 8 + k, sqlite3_column_value(walk, 9 + k));
    else sqlite3_bind_int64(put12, 8 + k, 0);
  }
  sqlite3_step(put12);
  sqlite3_reset(put12);
}

// The transaction begun, `l13` (index `titind`, and `indtit` when asked) and `l12` made anew.
void freshTables(sqlite3* db, bool indtit) {
  exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN");
  // Each iteration works on the same file, so what the last one left is dropped first.
  exec(db, "DROP TABLE IF EXISTS l13; DROP TABLE IF EXISTS l12");
  std::string sums;
  // Names run from `suma01` to `suma29`. The same list serves both tables, which keeps their
  // amounts in step for `putLine`.
  for (int i = 1; i <= 29; ++i) sums += ", suma" + two(i) + " INTEGER";
  exec(db, ("CREATE TABLE l13(sit, cap, ant, tit, codfisc, ind, tipind, linie, poz" + sums + ")").c_str());
  // The indexes are made before the fold inserts anything, so the cost of keeping them up row by
  // row falls inside the measured work.
  exec(db, "CREATE INDEX titind ON l13(sit, tit, linie, ind)");
  if (indtit) exec(db, "CREATE INDEX indtit ON l13(sit, ind, linie, tit)");
  exec(db, ("CREATE TABLE l12(cod, text, octs, sit, cap, ant, codfisc" + sums + ")").c_str());
}

// Works in two passes: the sorted selection is folded into one `l13` row per vector, then `l13` is
// walked in index order to write the lines of `l12`. Returns the number of lines written.
long long sqliteRun(bool byHolder, bool communication = false) {
  Sqlite q;
  sqlite3* db = q.db;
  freshTables(db, true);

  // The three queries select the same columns in the same order, so the loop below reads them by
  // one set of numbers. In each, the fields that make a run sort ahead of `poz`, so the rows of a
  // vector arrive together. The closing `rowid` keeps equal rows in insertion order, which makes
  // the sort stable.
  sqlite3_stmt* sorted = q.prepare(communication ? "SELECT sit, cap, ant, tit, form, tipind, linie, poz, suma, inds FROM l11 "
                                                   "ORDER BY tit, sit, linie, inds, poz, rowid"
                                   : byHolder ? "SELECT sit, cap, ant, tit, form, tipind, linie, poz, suma, inds FROM l11 "
                                              "ORDER BY sit, tit, linie, inds, poz, rowid"
                                            : "SELECT sit, cap, ant, tit, form, tipind, linie, poz, suma, inds FROM l11 "
                                              "ORDER BY sit, form, linie, inds, tit, poz, rowid");
  std::string ins13 = "INSERT INTO l13 VALUES(?,?,?,?,?,?,?,?,?";
  for (int i = 0; i < 29; ++i) ins13 += ",?";
  sqlite3_stmt* put13 = q.prepare((ins13 + ")").c_str());
  // One row is enough: the name lines of a holder all repeat its class and code.
  sqlite3_stmt* holderKey = q.prepare("SELECT codsect || codclas, codord FROM nomopc WHERE codsect = ? AND codord = ? "
                                      "ORDER BY codsect, codord, rowid LIMIT 1");
  // From the selection's holder key to the pair written into `l13`: the key under which names are
  // looked up later, and `codfisc`.
  std::unordered_map<std::string, std::pair<std::string, std::string>> keys;
  std::string previous;
  std::array<long long, 29> sum{};
  std::array<std::string, 9> head;
  int poz = 0;
  // False until the first row arrives, so an empty selection writes no vector.
  bool open = false;
  // Writes the vector gathered so far. `poz` is that of the last row read, which is the highest of
  // the run because positions sort upwards: rows at 1, 2 and 5 give "05", with zeros in slots 3
  // and 4.
  auto flush = [&] {
    if (!open) return;
    for (int k = 0; k < 9; ++k) sqlite3_bind_text(put13, k + 1, head[k].c_str(), -1, SQLITE_TRANSIENT);
    std::string p = two(poz);
    sqlite3_bind_text(put13, 9, p.c_str(), -1, SQLITE_TRANSIENT);
    for (int k = 0; k < 29; ++k) sqlite3_bind_int64(put13, 10 + k, sum[k]);
    sqlite3_step(put13);
    sqlite3_reset(put13);
  };
  while (sqlite3_step(sorted) == SQLITE_ROW) {
    std::string sit = col(sorted, 0), tit = col(sorted, 3), inds = col(sorted, 9), linie = col(sorted, 6);
    std::string run = sit + "|" + tit + "|" + inds + "|" + linie + (byHolder ? "" : "|" + col(sorted, 4));
    if (!open || run != previous) {
      // The finished vector must go out before its head and amounts are overwritten by the new
      // one.
      flush();
      open = true;
      previous = run;
      sum.fill(0);
      auto it = keys.find(tit);
      // In this mode the selection key itself is kept and `codfisc` stays empty. The entry made
      // here also skips the look-up below.
      if (communication && it == keys.end()) it = keys.emplace(tit, std::make_pair(tit, std::string())).first;
      if (it == keys.end()) {
        // "44000370" is asked for as sector "4" and code "4000370", and comes back as key "41010"
        // with `codfisc` "4000370".
        sqlite3_bind_text(holderKey, 1, tit.substr(0, 1).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(holderKey, 2, tit.substr(1).c_str(), -1, SQLITE_TRANSIENT);
        // The pair used when no holder is found: a marked key and the bare code. It is cached like
        // a found one, so a missing holder is searched for once.
        std::pair<std::string, std::string> k{"** " + tit, tit.substr(1)};
        if (sqlite3_step(holderKey) == SQLITE_ROW) k = {col(holderKey, 0), col(holderKey, 1)};
        // A statement that has returned a row must be reset before it can be bound again for the
        // next holder.
        sqlite3_reset(holderKey);
        it = keys.emplace(tit, k).first;
      }
      // Follows the column order of `l13`. The last element is a place-holder: `flush` binds the
      // position over it.
      head = {sit, col(sorted, 1), col(sorted, 2), it->second.first, it->second.second, inds, col(sorted, 5), linie, ""};
    }
    // Positions count from 1 and the array from 0, so `poz` must lie between 1 and 29;
    // `std::array` does not check the index.
    poz = std::atoi(col(sorted, 7).c_str());
    sum[static_cast<size_t>(poz - 1)] = sqlite3_column_int64(sorted, 8);
  }
  // No later row announces the end of the last vector, so it is written here.
  flush();
  sqlite3_finalize(sorted);
  sqlite3_finalize(put13);
  sqlite3_finalize(holderKey);

  // The texts: the tag walked, the names looked up once each.
  sqlite3_stmt* walk = q.prepare(byHolder ? "SELECT * FROM l13 INDEXED BY titind ORDER BY sit, tit, linie, ind"
                                          : "SELECT * FROM l13 INDEXED BY indtit ORDER BY sit, ind, linie, tit");
  // One bound key serves both conditions. "41010" reads as sector "4" and class "1010"; in the
  // communication mode the key is the longer one, split into sector and code.
  sqlite3_stmt* holderNames =
      q.prepare(communication ? "SELECT codclas, textl FROM nomopc WHERE codsect = substr(?1, 1, 1) AND codord = substr(?1, 2) "
                                "ORDER BY codsect, codord, rowid"
                              : "SELECT codclas, textl FROM nomopc WHERE codsect = substr(?1, 1, 1) AND codclas = substr(?1, 2) "
                                "ORDER BY codsect, codclas, rowid");
  sqlite3_stmt* indicatorNames = q.prepare("SELECT codform, textl FROM nomind WHERE codsort = ? ORDER BY rowid");
  std::string ins12 = "INSERT INTO l12 VALUES(?,?,?,?,?,?,?";
  for (int i = 0; i < 29; ++i) ins12 += ",?";
  sqlite3_stmt* put12 = q.prepare((ins12 + ")").c_str());
  // Two caches, because a holder key and an indicator code are separate name spaces.
  std::unordered_map<std::string, std::vector<std::string>> holders, indicators;
  // Returns the text lines of a key, reading them on first use. The reference stays good while the
  // cache grows, since `unordered_map` does not move its elements. A key without lines is kept as
  // an empty list and prints nothing.
  auto names = [&](std::unordered_map<std::string, std::vector<std::string>>& cache, sqlite3_stmt* st,
                   const std::string& key, bool sameForm) -> const std::vector<std::string>& {
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    std::vector<std::string> lines;
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    std::string first;
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string f = col(st, 0);
      // The first row sets the form. With `sameForm`, reading stops at the first row of another
      // form.
      if (lines.empty()) first = f;
      else if (sameForm && f != first) break;
      lines.push_back(col(st, 1));
    }
    // Also needed after the early break, which leaves the statement in the middle of its rows.
    sqlite3_reset(st);
    return cache.emplace(key, std::move(lines)).first->second;
  };
  long long written = 0;
  auto line = [&](const std::string& cod, const std::string& text, const char* kind, bool amounts) {
    putLine(put12, walk, cod, text, kind, amounts);
    ++written;
  };
  previous.clear();
  bool first = true;
  while (sqlite3_step(walk) == SQLITE_ROW) {
    std::string tit = col(walk, 3), ind = col(walk, 5);
    // The leading part of the walked index: situation with holder, or situation with indicator. A
    // change in it starts a new heading.
    std::string lead = col(walk, 0) + "|" + (byHolder ? tit : ind);
    bool starts = first || lead != previous;
    first = false;
    previous = lead;
    const auto& h = names(holders, holderNames, tit, false);
    // The texts are limited to the first form except in the plain holder mode, which takes the
    // lines of every form.
    const auto& i = names(indicators, indicatorNames, ind, !byHolder || communication);
    // The code stands on the first line only and the amounts on the last, so a name of three lines
    // prints its figures once, beside its end. `octs` is blank for the heading side and "0" for
    // the detail side; `indicatorLines` mirrors this.
    auto holderLines = [&](bool amounts) {
      for (size_t k = 0; k < h.size(); ++k) line(k ? "" : tit, h[k], byHolder ? " " : "0", amounts && k + 1 == h.size());
    };
    auto indicatorLines = [&](bool amounts) {
      for (size_t k = 0; k < i.size(); ++k) line(k ? "" : ind, i[k], byHolder ? "0" : " ", amounts && k + 1 == i.size());
    };
    // The heading is printed once per group and the detail for each vector. A holder of two name
    // lines with indicators of one and three text lines gives 2 + 1 + 3 = 6 lines.
    if (byHolder) {
      if (starts) holderLines(false);
      indicatorLines(true);
    } else {
      if (starts) indicatorLines(false);
      holderLines(true);
    }
  }
  for (sqlite3_stmt* st : {walk, holderNames, indicatorNames, put12}) sqlite3_finalize(st);
  exec(db, "COMMIT");
  return written;
}

// The regrouped continuous table in SQLite: the fold into holder heads and output-line vectors,
// the walk of `titind` with the holder names (kept once found), the print lines, then the
// index `cod` on them and the rewrite of the texts of each holder's lines after its title.
long long sqliteSplTit() {
  // Works in three passes: the fold into `l13`, the walk that writes `l12`, and a regrouping that
  // carries each holder's title to its lines. The return value counts the inserted lines; the
  // rewritten texts add nothing to it.
  Sqlite q;
  sqlite3* db = q.db;
  freshTables(db, false);
  // The indicator is absent from the sort, because a vector here is a holder's output line across
  // all its indicators.
  sqlite3_stmt* sorted =
      q.prepare("SELECT sit, cap, ant, tit, tipind, linie, poz, suma FROM l11 ORDER BY sit, tit, linie, poz, rowid");
  // `ind` and `linie` are written as empty text, so the seven elements of `head` take parameters 1
  // to 7 and the amounts begin at 8.
  std::string ins13 = "INSERT INTO l13 VALUES(?,?,?,?,?,'',?,'',?";
  for (int i = 0; i < 29; ++i) ins13 += ",?";
  sqlite3_stmt* put13 = q.prepare((ins13 + ")").c_str());
  sqlite3_stmt* holderKey = q.prepare("SELECT codsect || codclas FROM nomopc WHERE codsect = ? AND codord = ? "
                                      "ORDER BY codsect, codord, rowid LIMIT 1");
  std::unordered_map<std::string, std::string> keys;
  std::array<long long, 29> sum{};
  std::array<std::string, 7> head;  // sit cap ant tit codfisc tipind poz
  bool open = false;
  // Closes the vector after writing it. The holder's head is flushed as soon as it is made, and
  // the flush for the new line right after it would otherwise write it a second time.
  auto flush = [&] {
    if (!open) return;
    for (int k = 0; k < 7; ++k) sqlite3_bind_text(put13, k + 1, head[k].c_str(), -1, SQLITE_TRANSIENT);
    for (int k = 0; k < 29; ++k) sqlite3_bind_int64(put13, 8 + k, sum[k]);
    sqlite3_step(put13);
    sqlite3_reset(put13);
    open = false;
  };
  std::string holder, line, codfisc;
  while (sqlite3_step(sorted) == SQLITE_ROW) {
    std::string sit = col(sorted, 0), tit = col(sorted, 3), linie = col(sorted, 5);
    bool newHolder = sit + "|" + tit != holder;
    if (newHolder) {
      flush();
      holder = sit + "|" + tit;
      auto it = keys.find(tit);
      if (it == keys.end()) {
        sqlite3_bind_text(holderKey, 1, tit.substr(0, 1).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(holderKey, 2, tit.substr(1).c_str(), -1, SQLITE_TRANSIENT);
        std::string k = "** " + tit;
        if (sqlite3_step(holderKey) == SQLITE_ROW) k = col(holderKey, 0);
        sqlite3_reset(holderKey);
        it = keys.emplace(tit, k).first;
      }
      codfisc = it->second;
      // The holder's own row: its name key as both `tit` and `codfisc`, position "01" and no
      // amounts. The shared `codfisc` is what later ties the output lines to it.
      head = {sit, col(sorted, 1), col(sorted, 2), it->second, codfisc, col(sorted, 4), "01"};
      sum.fill(0);
      open = true;
      flush();
    }
    // A new holder starts a new line vector even when its line number equals the last one of the
    // holder before.
    if (newHolder || linie != line) {
      flush();
      line = linie;
      // Line "01" gets the key "00000100". Holder sectors start at 1, so this key matches no name
      // and sorts ahead of the keys of known holders in `titind`.
      head = {sit, col(sorted, 1), col(sorted, 2), "0000" + linie + "00", codfisc, "", ""};
      sum.fill(0);
      open = true;
    }
    int poz = std::atoi(col(sorted, 6).c_str());
    // Assigned, not added: of several rows at one position the one with the highest `rowid` stays,
    // as the sort ends with it.
    sum[static_cast<size_t>(poz - 1)] = sqlite3_column_int64(sorted, 7);
    // Overwritten by each row, so the vector ends with its highest position.
    head[6] = two(poz);
  }
  flush();
  for (sqlite3_stmt* st : {sorted, put13, holderKey}) sqlite3_finalize(st);

  sqlite3_stmt* walk = q.prepare("SELECT * FROM l13 INDEXED BY titind ORDER BY sit, tit, linie, ind");
  sqlite3_stmt* names = q.prepare("SELECT codclas, textl FROM nomopc WHERE codsect = substr(?1, 1, 1) AND "
                                  "codclas = substr(?1, 2) ORDER BY codsect, codclas, rowid");
  std::string ins12 = "INSERT INTO l12 VALUES(?,?,?,?,?,?,?";
  for (int i = 0; i < 29; ++i) ins12 += ",?";
  sqlite3_stmt* put12 = q.prepare((ins12 + ")").c_str());
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> cache;
  long long written = 0;
  auto put = [&](const std::string& cod, const std::string& text, const char* kind, bool amounts) {
    putLine(put12, walk, cod, text, kind, amounts);
    ++written;
  };
  while (sqlite3_step(walk) == SQLITE_ROW) {
    std::string tit = col(walk, 3);
    auto it = cache.find(tit);
    if (it == cache.end()) {
      std::vector<std::pair<std::string, std::string>> lines;
      sqlite3_bind_text(names, 1, tit.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(names) == SQLITE_ROW) lines.emplace_back(col(names, 0), col(names, 1));
      sqlite3_reset(names);
      it = cache.emplace(tit, std::move(lines)).first;
    }
    const auto& h = it->second;
    // No names means an output line: its key and amounts go out with an empty text and `octs` "1".
    if (h.empty()) put(tit, "", "1", true);
    // A holder of three name lines gets `octs` " ", " " and "0". The "0" marks the last line,
    // which becomes the title below.
    for (size_t k = 0; k < h.size(); ++k) put(k ? "" : h[k].first, h[k].second, k + 1 == h.size() ? "0" : " ", k + 1 == h.size());
  }
  for (sqlite3_stmt* st : {walk, names, put12}) sqlite3_finalize(st);
  // scr_denum
  exec(db, "CREATE INDEX cod ON l12(sit, codfisc, octs, cod)");
  // The walk above left output lines and holders apart; this index brings them together by
  // `codfisc`. Within a group `octs` sorts " ", "0", "1", so the title is read before the lines
  // that need it. Updating `text` cannot disturb the walk, as it is not part of the index.
  sqlite3_stmt* regroup = q.prepare("SELECT rowid, sit || '|' || codfisc, octs, text FROM l12 INDEXED BY cod "
                                    "ORDER BY sit, codfisc, octs, cod");
  sqlite3_stmt* setText = q.prepare("UPDATE l12 SET text = ? WHERE rowid = ?");
  std::string group, title;
  // Cleared at each new group, so that a group without a title line keeps its own texts and does
  // not take the title of the group before.
  bool titled = false;
  while (sqlite3_step(regroup) == SQLITE_ROW) {
    std::string g = col(regroup, 1);
    if (g != group) {
      group = g;
      titled = false;
    }
    if (col(regroup, 2) == "0") {
      title = col(regroup, 3);
      titled = true;
    } else if (titled) {
      sqlite3_bind_text(setText, 1, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(setText, 2, sqlite3_column_int64(regroup, 0));
      sqlite3_step(setText);
      sqlite3_reset(setText);
    }
  }
  for (sqlite3_stmt* st : {regroup, setText}) sqlite3_finalize(st);
  exec(db, "COMMIT");
  return written;
}

// ---- Operations, each in a process of its own

const Op kOps[] = {
    {"vecobt25/kempa", [] { return kempaRun(kempa::output::vecobt25); }},
    {"vecobt25/sqlite", [] { return sqliteRun(true); }},
    {"vecintds/kempa", [] { return kempaRun(kempa::output::vecintds); }},
    {"vecintds/sqlite", [] { return sqliteRun(false); }},
    {"vecobtds/kempa", [] { return kempaRun([](kempa::Run& r) { kempa::output::prepare(r, *kempa::output::member("vecobtds")); }); }},
    {"vecobtds/sqlite", [] { return sqliteRun(true, true); }},
    {"vecspl_tit/kempa", [] { return kempaRun(kempa::output::vecspl_tit); }},
    {"vecspl_tit/sqlite", [] { return sqliteSplTit(); }},
};

// Filled by `solo` after each run and read by `printRatios` once all are done.
Figures figures;

// Starts the named operation in a child process and reports the child's own time. A negative time
// or a count of zero lines or fewer stops the benchmark with an error, so that a failed run gives
// no figure.
void solo(benchmark::State& state, const char* name) {
  for (auto _ : state) {
    Solo s = runSolo(name, dir() / "solo.txt");
    if (s.seconds < 0 || s.check <= 0) {
      state.SkipWithError("the child failed");
      return;
    }
    state.SetIterationTime(s.seconds);
    state.counters["l12 lines"] = static_cast<double>(s.check);
    // Keeps the highest peak over the iterations; a counter not yet set counts as zero.
    state.counters["peak_MiB"] = std::max(state.counters["peak_MiB"].value, s.peakMiB);
    figures.note(name, s);
  }
}

void BM_Build(benchmark::State& state) {
  for (auto _ : state) {
    buildKempa();
    buildSqlite();
  }
}
void BM_Vecobt25_Kempa(benchmark::State& s) { solo(s, "vecobt25/kempa"); }
void BM_Vecobt25_Sqlite(benchmark::State& s) { solo(s, "vecobt25/sqlite"); }
void BM_Vecintds_Kempa(benchmark::State& s) { solo(s, "vecintds/kempa"); }
void BM_Vecintds_Sqlite(benchmark::State& s) { solo(s, "vecintds/sqlite"); }
void BM_Vecobtds_Kempa(benchmark::State& s) { solo(s, "vecobtds/kempa"); }
void BM_Vecobtds_Sqlite(benchmark::State& s) { solo(s, "vecobtds/sqlite"); }
void BM_VecsplTit_Kempa(benchmark::State& s) { solo(s, "vecspl_tit/kempa"); }
void BM_VecsplTit_Sqlite(benchmark::State& s) { solo(s, "vecspl_tit/sqlite"); }

// Registered first, since benchmarks run in order of registration and the others read the files
// built here. One iteration is enough.
BENCHMARK(BM_Build)->Iterations(1)->Unit(benchmark::kMillisecond);
// Manual time makes the library take the seconds set by `solo`, leaving out the cost of starting
// the child.
BENCHMARK(BM_Vecobt25_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vecobt25_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vecintds_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vecintds_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vecobtds_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vecobtds_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VecsplTit_Kempa)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VecsplTit_Sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void printRatios() {
  std::printf("\nRatios of this run (%ld selection rows; best time of each operation):\n", rows());
  figures.ratio("vecobt25: engine / SQLite", "vecobt25/kempa", "vecobt25/sqlite");
  figures.ratio("vecintds: engine / SQLite", "vecintds/kempa", "vecintds/sqlite");
  figures.ratio("vecobtds: engine / SQLite", "vecobtds/kempa", "vecobtds/sqlite");
  figures.ratio("vecspl_tit with scr_denum: engine / SQLite", "vecspl_tit/kempa", "vecspl_tit/sqlite");
  std::printf("Peak memory, MiB (each operation in a process of its own; goal below 64):\n");
  for (const auto& [name, s] : figures.best) std::printf("  %-20s %8.1f\n", name.c_str(), s.peakMiB);
}

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv, kOps, dir(), [] {
    printRatios();
    // Comes after the ratios are printed. Setting the variable to any value, even an empty one,
    // keeps the files for a look afterwards.
    if (!std::getenv("KEMPA_BENCH_KEEP")) fs::remove_all(dir());
  });
}
