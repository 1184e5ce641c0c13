// The save of a correlation from the editor (`act_cor`): the row of `corel`, the rows of the
// variant's term index "Dfi" + variant, and the pending marks of every listed pending table of
// the variant, kept in step. Every hold and lock is taken before the first write, each lock
// tried three times before "Fisier blocat de alta statie" / "Reluati d,n:" is asked; the writes
// follow in an order that a killed save cannot turn into an expression paired with other terms.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run.h"
#include "correlations/comp_cor.h"
#include "platform/table/table.h"

namespace kempa::correlations {

enum class Operation { add = 1, modify = 2, remove = 3 };

// The editor's current correlation.
struct Correlation {
  std::string codvar;   // 2 digits
  std::string codform;  // 2 digits; "80" to "99" a group
  std::string log;      // 4 digits, "0001" to "9999"
  std::string tipbl = "n";
  std::string sector;
  std::string tipc;
  int nrsecv = 1;
  int dif = 0;          // 0 to 9999
  std::array<std::string, kSourceLines> lines;
  int nrlin = 0;
  // A successful compile's results (add and modify).
  std::string textc;
  int pozstg = 0;
  std::vector<Term> terms;
};

struct SaveResult {
  enum class Status {
    saved,      // every write done (pending tables passed over are listed below)
    refused,    // the values are not a saveable correlation: a message, nothing written
    duplicate,  // an add whose key exists: nothing written
    missing,    // a modify or delete of a key that does not exist: nothing written
    declined,   // "n" at the lock of `corel` or of the term index: nothing written
    stopped,    // a failure went to the error handler (before the first write: nothing written)
  };
  Status status = Status::stopped;
  std::vector<std::string> marked;      // pending tables whose marks were written
  std::vector<std::string> passedOver;  // pending tables left unmarked ("n", failed open, no tag)
};

// Called after each write of a save with its name ("terms deleted", "corel", "term 3",
// "marks var0102"), for tests that interrupt a save there.
using WritePoint = std::function<void(const std::string& point)>;

// Saves `c` with `op`. `corel` is the editor's open of `corel` (under the data path), held by
// this workstation alone (an exclusive open, needed for a delete's purge); it is left open.
// The pending tables are listed again from the data path at each save (the editor's `vard`
// is its own list, not read here). Pending tables
// passed over are named in a closing notice that points to re-queuing. Needs run.terminal.
SaveResult act_cor(Run& run, Operation op, const Correlation& c, table::Table& corel,
                   const WritePoint& after = {});

// The `codind` of a term's row in the term index: the first 12 characters of the written code;
// a form-row term (type 25) of a correlation within one form: its form + the row's first 10.
std::string termIndexCode(const Term& t, std::string_view correlationForm);

// The term index "Dfi" + `variant` under the data path, created from `Dfixx` when missing
// (structure, then the tags `flog` and `find` from the template's first and second tag), once,
// under the whole-table lock of `Dfixx` (the caller must not hold it through another open).
// Throws the engine's error when it cannot be made.
void ensureTermIndex(Run& run, std::string_view variant);

}  // namespace kempa::correlations
