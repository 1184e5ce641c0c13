// Public-institution totals: the budget holders summed per sector and group of holders (the
// first two characters of `codord`), then per sector. The group rows of an earlier run are
// purged first, and its sector sums (`tipunt` "3", blank `codord`) are left out of the input,
// so that a second run gives the same values. Runs compare the form too.
#include <algorithm>

#include "centralisation/consolidation.h"
#include "common/erori.h"

namespace kempa::centralisation {

namespace {

namespace tb = kempa::table;

constexpr const char* kTitle = "SFARSIT PRELUCRARE";
constexpr const char* kDone = "Sfarsit centralizare OPC  ";
constexpr const char* kWait = "Tastati ENTER ";
constexpr const char* kBaseK2 =
    "tipunt+codsect+SUBSTR(codord,1,2)+codform+tipind+SUBSTR(codind,5,10)+SUBSTR(codind,1,4)";
constexpr const char* kUfitotK3 = "tipunt+codsect+codform+tipind+SUBSTR(codind,5,10)+SUBSTR(codind,1,4)";

// A group row of an earlier run: exactly two characters once blanks are dropped.
bool groupRow(const KeyView& k) {
  return std::count_if(k.codord().begin(), k.codord().end(), [](char c) { return c != ' '; }) == 2;
}

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

void ceninst(Run& run, const WriteProbe& probe) {
  HandlerScope scope(run, erori, "ceninst");
  run.varer = 0;
  Step step(run);
  BaseWork base(run, step);
  if (!base.take() || !base.scratch("k2", kBaseK2)) return base.release();
  std::vector<ResultRow> all;
  bool ok = step.run("untforin", "ceninst", [&] {
    tb::Table ufitot = base.workTable("ufitot");
    tb::Table ufisect = base.workTable("ufisect");
    // The earlier group rows go in the purge of the write; they and the earlier sector sums
    // are no input.
    auto input = [](const KeyView& k) { return k.tipunt() == "3" && !groupRow(k) && !blank(k.codord()); };
    const BasePass groupPass = {
        {input,
         [](const KeyView& k) {
           return std::string(k.k.substr(0, 2)) + std::string(k.codord().substr(0, 2)) + std::string(k.k.substr(12));
         }},
        [](const KeyView& f) {
          return makeKey("3", f.codsect(), f.codord().substr(0, 2), f.codform(), f.tipind(), f.codind());
        },
        &ufitot};
    all = base.sumRuns({&groupPass, 1});
    ufitot.indexOn({"k3", kUfitotK3, ""});
    // The sector rows follow the group rows in place: there are never more of them.
    all.reserve(2 * all.size());
    sumRuns(
        ufitot,
        {[](const KeyView&) { return true; },
         [](const KeyView& k) { return std::string(k.k.substr(0, 2)) + std::string(k.k.substr(12)); }},
        [](const KeyView& f) { return makeKey("3", f.codsect(), "", f.codform(), f.tipind(), f.codind()); },
        &ufisect, all);
  });
  if (!ok || !base.write(std::move(all), 7, "k2", false, groupRow, probe)) return base.release();
  base.release();
  scope.remove();
  closingNotice(run, kDone, kWait, kTitle);
}

void ceninst(Run& run) { ceninst(run, {}); }

}  // namespace kempa::centralisation
