// The check of the central base's sector totals against the previous year's closing balances:
// it runs on the central base from the maintenance menu, not on a batch in the verification,
// so it opens and closes its own tables.
#include <algorithm>

#include "batches/batch.h"
#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/text.h"
#include "platform/screen/screen.h"
#include "verification/balance.h"

namespace kempa::verification::balance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kSinTitle = "  VERIFICARE SOLDURI BILANT,PLATI RESTANTE,ACIVE/DATORII-sold an. precedent  ";
constexpr const char* kSinLayout = "DIFSOLDsin";

// The column of a sector total compared with its column 15, by form; 0 for a form not examined.
int sectorColumn(const std::string& form) {
  static const std::vector<std::string> onCol01 = {"01", "05", "17", "18", "19", "25", "40", "41", "42",
                                                   "43", "44", "45", "46", "47", "48", "49", "50"};
  if (std::find(onCol01.begin(), onCol01.end(), form) != onCol01.end()) return 1;
  if (form == "26") return 3;
  if (form == "27") return 9;
  if (form == "28") return 4;
  return 0;
}

}  // namespace

void veribil_tr1sin(Run& run, const Probe& probe) {
  HandlerScope scope(run, erori, "veribil_tr1sin");
  run.varer = 0;
  sc::Surface& s = run.terminal->screen();
  s.clear();
  s.put(0, 0, kSinTitle);
  Step step(run);
  tb::Table base, nomopc, ll70;
  const tb::OpenOptions reading{tb::Access::Shared, true};
  // ll70 is emptied only once every table is in hand: a refused open leaves its rows.
  const bool opened =
      step.open("untforin", "use " + run.cale + "untforin", [&] {
        base = tb::Table::open(run.shared("untforin.dbf"), reading);
        base.setOrder("titind");
      }) &&
      step.open("nomopc", "use " + run.cale + "nomopc", [&] {
        nomopc = tb::Table::open(run.shared("nomopc.dbf"), reading);
        nomopc.setOrder("cheie1");
      }) &&
      step.open("ll70", "use ll70 exclusive", [&] {
        ll70 = tb::Table::open(run.local("ll70.dbf"), {tb::Access::Exclusive});
        ll70.zap();
      });
  if (opened) {
    // The total rows come first in `titind` order, sector by sector: the walk ends at the first
    // row past sector 6 and never reads a holder row.
    bool walked = step.run("untforin", "scan for tipunt='1'", [&] {
      const int fu = base.field("tipunt"), fs = base.field("codsect"), fo = base.field("codord"),
                ff = base.field("codform"), ft = base.field("tipind"), fc = base.field("codind"),
                f15 = base.field("val15");
      long n = 0;
      for (base.seek("1"); !base.eof(); base.skip()) {
        if (base.str(fu) != "1") break;
        const std::string sect = base.str(fs);
        if (sect > "6") break;
        if (sect < "0") continue;
        const std::string form = base.str(ff);
        const int col = sectorColumn(form);
        if (col == 0) continue;
        const Decimal current = base.num(batches::valField(col)), previous = base.num(f15);
        if (current == previous) continue;
        const std::string ord = base.str(fo);
        Difference d{"1", sect, base.str(ft), base.str(fc), form, ord, "**", "**", current, previous,
                     batches::valField(col).substr(3) + "/15"};
        if (nomopc.seek(padTo(sect, 1) + padTo(ord, 10), tb::Match::Whole)) {
          d.codclas = nomopc.str("codclas");
          d.numeo = nomopc.str("texts");
        }
        scrLis(ll70, d, Split::bySign);
        if (probe) probe(++n);
      }
    });
    sc::Field(s, s.rows() - 1, 0, sc::kPressAnyKey, 1).endWhenFull().read();  // any key, Esc too
    s.clear();
    if (walked)
      step.run("ll70", "listare " + std::string(kSinLayout), [&] {
        checks::listdif(run, ll70, kSinLayout, checks::Listing::printer, kK10, kK10SectorsKey);
      });
  }
  for (tb::Table* t : {&base, &nomopc, &ll70})
    if (t->isOpen()) step.run("", "use", [&] { t->close(); });
  s.clear();
}

void registerBalance(Registry& r) {
  r.add("veribil_tr1sin", [](Run& run) { veribil_tr1sin(run); });
}

}  // namespace kempa::verification::balance
