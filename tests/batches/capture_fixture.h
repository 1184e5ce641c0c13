// Scenario tests of the capture: batch lot0102 of two holders on forms 20 and 21, detail
// modes of two variants, the term index and the correlations of variant 02 made in code, and
// the keys that drive the capture's menus.
#pragma once

#include <string>
#include <vector>

#include "batches/act_sortds.h"
#include "fixture.h"

namespace kempa::batches::test {

inline const std::string kUnitA = "314221306   ";  // sector 1, form 20 rows 0702, 070201, 1102
inline const std::string kUnitB = "324262152   ";  // sector 2

class Capturing : public Batches {
 public:
  Capturing();

  // The reference tables, templates and working tables of the capture (shared ones under the
  // data path of the run as it stands).
  void makeTables();
  // The fixture batch: A has form 20 rows 0702 (01), 070201 (02), 1102 (01) and form 21 rows
  // 5102 (01), 510210 (10), 5102200103 (14) and 51020103 (03, outside the detail level); B has
  // form 20 row 0702 and form 21 row 5102. `extraB` rows of type 10 "5102" + 2 digits join B.
  void makeFixtureBatch(int extraB = 0);

  // -- Keys
  Capturing& chooseBatch() { term_.press(key::Enter); return *this; }
  // Opens the pop-up "Titulari/Indicatori" and chooses its choosable bar `n` (0 "Lot", 1
  // "Specificat", 2 "tit/indicator", 3 and 4 zeroing, 5 browse, 6 statistics).
  Capturing& bar(int n) {
    term_.type("T");
    term_.press(key::Down, n);
    term_.press(key::Enter);
    return *this;
  }
  // Leaves the pop-up, then the capture.
  Capturing& leave() { term_.type("s"); return quit(); }
  Capturing& quit() { term_.type("s"); term_.type("s"); return *this; }

  void run(const CaptureProbe& probe = {});

  // The positions marked in the pending row of `unit`, `fd`, block 1 ("1 3"); "none" when
  // there is no such row.
  std::string marks(const std::string& unit, const std::string& fd);
  // `octv` of the batch row of `unit`, `form`, `type`, `code`.
  std::string octv(const std::string& unit, const std::string& form, const std::string& type, const std::string& code);
  std::string field(const std::string& unit, const std::string& form, const std::string& type,
                    const std::string& code, const std::string& name);
};

}  // namespace kempa::batches::test
