// The detail calculation behind the calculations submenu's bar E, which is never open: the
// form-21 holder rows extracted, summed per holder into chapter "5000" and per sector into "5002",
// in working tables only.
#include "centralisation/consolidation.h"
#include "common/erori.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"

namespace kempa::centralisation {

namespace {

namespace tb = kempa::table;

constexpr const char* kWaitDetail = "Asteptati! Se calculeaza detalierea !!!";
constexpr const char* kDetailDone = "S-a terminat calculul! Tastati ENTER";
constexpr const char* kTotdetK2 =
    "tipunt+codsect+codord+codform+SUBSTR(codind,5,6)+tipind+SUBSTR(codind,3,2)+SUBSTR(codind,1,2)";
constexpr const char* kUfititK = "tipunt+codsect+codform+tipind+SUBSTR(codind,5,10)+codord";

std::string s(std::string_view v) { return std::string(v); }

}  // namespace

void totdet_ch_l(Run& run) {
  HandlerScope scope(run, erori, "totdet_ch_l");
  run.varer = 0;
  waitingLine(run, kWaitDetail);
  Step step(run);
  BaseWork base(run, step);
  if (!base.take() || !base.order("k2", kTotdetK2)) return base.release();
  step.run("untforin", "totdet_ch_l", [&] {
    tb::Table ufim = workTable(run, base.table(), "ufim");
    tb::Table ufitit = workTable(run, base.table(), "ufitit");
    tb::Table ufitotl = workTable(run, base.table(), "ufitotl");
    RowLayout lb(base.table()), lm(ufim);
    for (base.table().goTop(); !base.table().eof(); base.table().skip()) {
      std::string key = lb.key(base.table());
      KeyView k{key};
      bool take = k.tipunt() == "3" && k.codform() == "21" && k.ind(1, 4) != "5000" && k.ind(1, 4) != "5050" &&
                  k.tipind() != "30" && !(k.ind(1, 2) == "50" && k.tipind() != "50");
      if (!take) continue;
      ufim.appendBlank();
      lm.set(ufim, key, lb.cents(base.table()));
    }
    ufim.setOrder("k2");
    auto types = [](const KeyView& k) {
      for (const char* t : {"09", "10", "13", "14", "50"})
        if (k.tipind() == t) return true;
      return false;
    };
    sumRuns(
        ufim, {types, [](const KeyView& k) { return s(k.codsect()) + s(k.codord()) + s(k.codform()) + s(k.ind(5)); }},
        [](const KeyView& f) { return makeKey("3", f.codsect(), f.codord(), f.codform(), f.tipind(), "5000" + s(f.ind(5))); },
        &ufitit);
    ufitit.indexOn({"k5", kUfititK, ""});
    sumRuns(
        ufitit, {[](const KeyView&) { return true; }, [](const KeyView& k) { return s(k.codsect()) + s(k.codform()) + s(k.ind(5)); }},
        [](const KeyView& f) { return makeKey("1", f.codsect(), "", f.codform(), f.tipind(), "5002" + s(f.ind(5))); },
        &ufitotl);
  });
  base.release();
  if (run.varer) return;
  scope.remove();
  screen::MessageBox(*run.terminal, {kDetailDone}).prompt("").waitKey();
  run.terminal->screen().clear();
}

}  // namespace kempa::centralisation
