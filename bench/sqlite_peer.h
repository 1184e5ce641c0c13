// SQLite as the peer of the table benchmarks: the central base's layout as one table with the
// same three keys as indexes, amounts as exact integer cents, prepared statements.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "central_rows.h"

namespace kempa::bench {

inline void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err);
    std::abort();
  }
}

// The table untforin and its indexes titind, indtit and k1.
inline void createSchema(sqlite3* db) {
  std::string cols = "tipunt TEXT, codsect TEXT, codord TEXT, codform TEXT, tipind TEXT, codind TEXT";
  for (int i = 1; i <= 15; ++i) cols += ", val" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " INTEGER";
  exec(db, ("CREATE TABLE untforin(" + cols + ")").c_str());
  exec(db, "CREATE INDEX titind ON untforin(tipunt,codsect,codord,codform,tipind,codind)");
  exec(db, "CREATE INDEX indtit ON untforin(codform,tipind,codind,tipunt,codsect,codord)");
  exec(db, "CREATE INDEX k1 ON untforin(tipunt,codsect,codord,codform,substr(codind,3,2),"
           "substr(codind,1,2),tipind,substr(codind,5,10))");
}

// A table `name` of the batch layout (`cols`) with the batch's indexes titind and indtit, and
// k1 and k2 when `allTags`.
inline void createBatchTable(sqlite3* db, const std::string& name, const std::string& cols, bool allTags) {
  exec(db, ("CREATE TABLE " + name + "(" + cols + ")").c_str());
  const std::string p = "CREATE INDEX " + name;
  exec(db, (p + "_titind ON " + name + "(tipunt,codsect,codord,codform,tipind,codind)").c_str());
  exec(db, (p + "_indtit ON " + name + "(codform,tipind,codind,tipunt,codsect,codord)").c_str());
  if (!allTags) return;
  exec(db, (p + "_k1 ON " + name + "(tipunt,codsect,codord,codform,substr(codind,3,2),substr(codind,1,2),tipind,"
            "substr(codind,5,10))").c_str());
  exec(db, (p + "_k2 ON " + name + "(tipunt,codsect,codord,codform,substr(codsort,3,2),substr(codsort,1,2),"
            "substr(codsort,5,10))").c_str());
}

// Binds the key's six columns to parameters 1-6 of `st`.
inline void bindKey(sqlite3_stmt* st, const Row& r, int columns, sqlite3_destructor_type how) {
  int off = 0;
  for (int f = 0; f < columns; ++f) {
    sqlite3_bind_text(st, f + 1, r.key + off, kKeyWidths[f], how);
    off += kKeyWidths[f];
  }
}

// Inserts rows through one prepared statement (`db` must outlive it).
struct SqliteInsert {
  sqlite3_stmt* st = nullptr;
  explicit SqliteInsert(sqlite3* db) {
    sqlite3_prepare_v2(db, "INSERT INTO untforin VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  }
  ~SqliteInsert() { sqlite3_finalize(st); }
  SqliteInsert(const SqliteInsert&) = delete;
  SqliteInsert& operator=(const SqliteInsert&) = delete;
  void operator()(const Row& r) {
    bindKey(st, r, 6, SQLITE_TRANSIENT);
    for (int k = 0; k < 15; ++k) sqlite3_bind_int64(st, 7 + k, r.cents[k]);
    if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    sqlite3_reset(st);
  }
};

}  // namespace kempa::bench
