// The literal rows of the central base (bar WH): the rows of forms 01 to 04 and 17 to 19 whose
// row number (characters 3-5 of `codind`) is a heading row of the form get 0.01 in column 01, so
// that the selection for printing reaches them. The base is taken for this workstation alone and
// replaced whole; no row is created.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "centralisation/consolidation.h"
#include "common/erori.h"
#include "common/guard.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "transfers/balances.h"

namespace kempa::transfers {

namespace {

namespace tb = kempa::table;
namespace cz = kempa::centralisation;

constexpr const char* kTitle = "Introduce o suma fictiva in untforin pentru  RD literale FF: 01,02,03,04,17,18,19";
constexpr const char* kDone = "S-au introdus";
constexpr const char* kDoneRest = " randurile LITERALE";
constexpr long long kToken = 1;  // 0.01, in cents

// The literal rows by form: their row numbers.
const std::map<std::string, std::set<std::string>>& literalRowNumbers() {
  static const std::map<std::string, std::set<std::string>> rows = {
      {"01", {"022", "023", "041"}},
      {"02", {"001", "007", "014", "019", "022", "027", "030"}},
      {"03", {"001", "005", "009"}},
      {"04", {"001", "005", "009"}},
      {"17", {"001", "002", "006", "007", "013", "021", "024", "032", "033", "039", "041", "048",
              "060", "061", "075", "089", "090", "091", "096", "101", "106", "109", "110", "116",
              "123", "124", "125", "128", "130", "137", "144", "145", "154", "163", "164", "171"}},
      {"18", {"001", "002", "010", "016", "024", "027", "035", "036", "042", "044", "051",
              "063", "064", "065", "070", "075", "079", "080", "086", "105", "106", "107",
              "110", "112", "118", "124", "125", "134", "143", "144", "151"}},
      {"19", {"001", "002", "006", "012", "018", "021", "023", "028", "029", "043", "057", "058",
              "059", "064", "069", "072", "073", "079", "085", "086", "087", "090", "092", "098",
              "104", "105", "114", "123", "124", "131"}},
  };
  return rows;
}

bool literalRow(const cz::KeyView& k) {
  const auto& all = literalRowNumbers();
  const auto it = all.find(std::string(k.codform()));
  return it != all.end() && it->second.count(std::string(k.ind(3, 3)));
}

}  // namespace

bool literalRows(Run& run, const BalanceProbe& probe) {
  HandlerScope scope(run, erori, "rd0_lit");
  screen::Surface& s = run.terminal->screen();
  s.clear();
  s.put(1, 0, kTitle);
  run.varer = 0;
  Step step(run);
  cz::BaseWork base(run, step);
  if (!base.take()) return base.release(), false;
  std::vector<cz::ResultRow> rows;
  bool ok = step.run("untforin", "replace val01 with 0.01", [&] {
    tb::Table& t = base.table();
    const cz::RowLayout l(t);
    t.setOrder("");
    for (t.goTop(); !t.eof(); t.skip()) {
      const std::string key = l.key(t);
      if (t.deleted() || !literalRow(cz::KeyView{key})) continue;
      cz::ResultRow r{key, {}};
      r.v[0] = kToken;
      rows.push_back(std::move(r));
    }
  });
  ok = ok && base.write(rows, cz::WriteColumns{{1}, {}}, "", true, {}, probe);
  base.release();
  if (!ok || run.varer) return false;
  screen::MessageBox(*run.terminal, {std::string(kDone) + kDoneRest}).prompt("").waitKey();
  s.clear();
  return true;
}

void rd0_lit(Run& run) { literalRows(run); }

}  // namespace kempa::transfers
