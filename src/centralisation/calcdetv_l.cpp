// The revenue calculation behind the calculations submenu's bar E, which is never open: the
// form-20 holder rows of the functional types summed over the sources, per holder and per
// sector, in working tables only.
#include "centralisation/consolidation.h"
#include "common/erori.h"
#include "platform/table/bulk.h"

namespace kempa::centralisation {

namespace {

namespace tb = kempa::table;

// Sums in two stages: the base rows go into `ufititv` per holder, and `ufititv`, indexed anew,
// goes into `ufitotlv` per sector. The row lists that the sums return are not kept and no write to
// the base follows, so the base serves as input only. The base is released before the outcome is
// looked at.
constexpr const char* kWaitRevenue = "Asteptati! Se calculeaza total venituri !!!";
constexpr const char* kRevenueDone = "S-a terminat Calculul ";
constexpr const char* kEnter = "Tastati ENTER ";
// Characters 3 and 4 of `codind`, the source, are missing from this order and from the run name,
// so the sources of one indicator add up together.
constexpr const char* kCalcdetvK2 =
    "tipunt+codsect+codord+codform+tipind+SUBSTR(codind,1,2)+SUBSTR(codind,5,2)+SUBSTR(codind,7,2)";
constexpr const char* kUfititvK = "tipunt+codsect+codform+tipind+codind+codord";

std::string s(std::string_view v) { return std::string(v); }

}  // namespace

void calcdetv_l(Run& run) {
  HandlerScope scope(run, erori, "calcdetv_l");
  run.varer = 0;
  waitingLine(run, kWaitRevenue);
  Step step(run);
  BaseWork base(run, step);
  if (!base.take() || !base.order("k2", kCalcdetvK2)) return base.release();
  step.run("untforin", "calcdetv_l", [&] {
    tb::Table ufititv = workTable(run, base.table(), "ufititv");
    tb::Table ufitotlv = workTable(run, base.table(), "ufitotlv");
    auto input = [](const KeyView& k) {
      return k.tipunt() == "3" && k.codform() == "20" && (k.tipind() == "01" || k.tipind() == "02" || k.tipind() == "03");
    };
    sumRuns(
        base.table(), {input, [](const KeyView& k) { return s(k.k.substr(0, 14)) + s(k.tipind()) + s(k.ind(1, 2)) + s(k.ind(5, 4)); }},
        [](const KeyView& f) {
          // The summed source is marked "99": 33020801 and 33100801 both end in 33990801.
          return makeKey(f.tipunt(), f.codsect(), f.codord(), f.codform(), f.tipind(), s(f.ind(1, 2)) + "99" + s(f.ind(5, 4)));
        },
        &ufititv);
    // `codord` comes last, which puts the holders of one sector and indicator side by side for the
    // second sum.
    ufititv.indexOn({"k5", kUfititvK, ""});
    sumRuns(
        ufititv, {[](const KeyView&) { return true; }, [](const KeyView& k) { return s(k.codsect()) + s(k.codform()) + s(k.tipind()) + s(k.codind()); }},
        [](const KeyView& f) {
          // The sector row carries "02" where the holder rows had "99", so 33990801 becomes
          // 33020801, with an empty holder.
          return makeKey("1", f.codsect(), "", f.codform(), f.tipind(), s(f.ind(1, 2)) + "02" + s(f.ind(5, 6)));
        },
        &ufitotlv);
  });
  base.release();
  // The result of `step.run` is not kept; `run.varer`, set to 0 at the start, decides whether the
  // closing notice appears.
  if (run.varer) return;
  scope.remove();
  closingNotice(run, kRevenueDone, kEnter);
}

}  // namespace kempa::centralisation
