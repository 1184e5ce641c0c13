// Small central bases, variants and batches made in code for the central update's tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "batches/central_update.h"
#include "testkit/testkit.h"

namespace kempa::test {

// One row of a batch or of the central base: key parts and the first values (in whole units).
struct ValueRow {
  std::string sect;
  std::string ord;  // blank: a sector total
  std::string form = "20";
  std::string type = "01";
  std::string ind = "0702";
  std::vector<long> vals;
  int nrval = 3;
  int octv = 1;
  std::string tipunt = "3";
  std::string key() const;  // the 30-character titind key
};

// A variante row: variant, form, collot, colufi, nrval.
struct VarRow {
  std::string var, form, collot, colufi;
  int nrval;
};

class CentralFixture : public RunFixture {
 protected:
  CentralFixture();
  void reset();  // empties the working and data directories
  // Installs `lx`, an empty `untforin` and `variante` (the given rows) under the data path.
  void install(const std::vector<VarRow>& variante);
  void installDefault();  // variant 02: forms 20 (3 values) and 21 (4 values), columns in order
  void makeBatch(const std::string& name, const std::vector<ValueRow>& rows,
                 const std::filesystem::path& dir = {});
  void addBase(const std::vector<ValueRow>& rows);
  // Central-base row by key: its fifteen values in cents; empty when missing.
  std::vector<long long> base(const ValueRow& r) const;
  long long baseVal(const ValueRow& r, int col) const;  // cents of one column; -1 missing
  // Every central-base row as "key|v1|v2|..." (cents), in titind order.
  std::vector<std::string> baseRows() const;
  int marks(const std::string& batch) const;  // batch rows whose octv is not 0
  long l1Rows() const;                        // rows of l1 not marked deleted
  // Whether every total row equals the sums of its sector's, all and sectors 1-2 unit rows;
  // the first mismatch in `why`.
  bool totalsMatch(std::string* why = nullptr) const;
};

// Runs `fn` in a child process that dies at once (SIGKILL) when the probe reaches `at` for the
// `n`-th time; returns whether it died there.
bool killedAt(batches::TakeOverPoint at, long n, const std::function<void(const batches::TakeOverProbe&)>& fn);

ValueRow total(const std::string& sect, std::vector<long> vals, std::string form = "20",
               std::string type = "01", std::string ind = "0702");

}  // namespace kempa::test
