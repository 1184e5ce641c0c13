// Title details into chapter 50: the article and alineat rows at chapter level of a fixed list
// of titles, summed over every chapter but 50, per holder, per sector and over all sectors.
// Runs compare the form too, so that two forms' rows of equal code never mix at a boundary.
#include <algorithm>
#include <array>
#include <iterator>

#include "centralisation/consolidation.h"
#include "common/erori.h"

namespace kempa::centralisation {

namespace {

namespace tb = kempa::table;

// Rolls the rows up from the base into holder sums in `uficalc`, then reads `uficalc` twice, once
// for the sector sums and once for the sums over all sectors. A sum covers a run of neighbouring
// rows with the same name, so each reading needs an index that brings the rows of a run together.
// The three result lists are joined in memory and handed to the base in one write after the last
// sum.
constexpr const char* kDone = "S-a terminat Calculul ";
constexpr const char* kWait = "Tastati ENTER ";
// The chapter stands last, so rows that differ only in it are neighbours: with equal tails,
// indicators starting 650210 and 660210 make one run, and its sum is keyed 500210.
constexpr const char* kBaseK2 =
    "tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+tipind+SUBSTR(codind,5,6)+SUBSTR(codind,1,2)";
constexpr const char* kUficalcK2 =
    "tipunt+codsect+codform+SUBSTR(codind,3,2)+tipind+SUBSTR(codind,5,6)+SUBSTR(codind,1,2)+codord";
constexpr const char* kUficalcK5 =
    "tipunt+codform+SUBSTR(codind,3,2)+tipind+SUBSTR(codind,5,6)+SUBSTR(codind,1,2)+codord";
constexpr std::array<std::string_view, 22> kTitles = {"10", "20", "30", "40", "50", "51", "55", "56",
                                                      "57", "58", "59", "60", "61", "65", "71", "72",
                                                      "75", "80", "81", "82", "85", "91"};

// Chapter 50 is refused because the totals are written there, and reading it would add an earlier
// run's totals to the new ones. The title is characters 5 and 6 of `codind`: 650210 passes, 650211
// does not, as 11 is not in `kTitles`.
bool input(const KeyView& k) {
  return k.tipunt() == "3" && (k.tipind() == "13" || k.tipind() == "14") && k.ind(1, 2) != "50" &&
         std::find(kTitles.begin(), kTitles.end(), k.ind(5, 2)) != kTitles.end();
}

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

}  // namespace

void calcdetj(Run& run, const WriteProbe& probe) {
  HandlerScope scope(run, erori, "calcdetj");
  run.varer = 0;
  Step step(run);
  BaseWork base(run, step);
  if (!base.take() || !base.scratch("k2", kBaseK2)) return base.release();
  std::vector<ResultRow> all;
  bool ok = step.run("untforin", "calcdetj", [&] {
    tb::Table uficalc = base.workTable("uficalc");
    tb::Table ufitot = base.workTable("ufitot");
    tb::Table ufitot0 = base.workTable("ufitot0");
    // Holder sums.
    const BasePass holderPass = {
        {input, [](const KeyView& k) { return cat({k.k.substr(0, 14), k.ind(3, 2), k.tipind(), k.ind(5)}); }},
        [](const KeyView& f) {
          return makeKey(f.tipunt(), f.codsect(), f.codord(), f.codform(), f.tipind(),
                         cat({"50", f.ind(3, 2), f.ind(5)}));
        },
        &uficalc};
    std::vector<ResultRow> holders = base.sumRuns({&holderPass, 1});
    // Sector sums, then sums over all sectors.
    auto any = [](const KeyView&) { return true; };
    // With `codord` last, the holders of a sector fall into one run. The run name can omit
    // `tipunt`, since `input` lets only "3" through and the holder keys keep it.
    uficalc.indexOn({"k2", kUficalcK2, ""});
    std::vector<ResultRow> sectors = sumRuns(
        uficalc,
        {any, [](const KeyView& k) { return cat({k.codsect(), k.codform(), k.ind(3, 2), k.tipind(), k.ind(5)}); }},
        [](const KeyView& f) {
          return makeKey("1", f.codsect(), "", f.codform(), f.tipind(), cat({"50", f.ind(3, 2), f.ind(5)}));
        },
        &ufitot);
    // The sector is gone from this index, so 100 in sector 1 and 250 in sector 2 become one row of
    // 350 under sector "0".
    uficalc.indexOn({"k5", kUficalcK5, ""});
    std::vector<ResultRow> total = sumRuns(
        uficalc, {any, [](const KeyView& k) { return cat({k.codform(), k.ind(3, 2), k.tipind(), k.ind(5)}); }},
        [](const KeyView& f) {
          return makeKey("1", "0", "", f.codform(), f.tipind(), cat({"50", f.ind(3, 2), f.ind(5)}));
        },
        &ufitot0);
    for (auto* v : {&holders, &sectors, &total})
      all.insert(all.end(), std::make_move_iterator(v->begin()), std::make_move_iterator(v->end()));
  });
  // A failed sum leaves `ok` false, and the write is then not attempted.
  if (!ok || !base.write(std::move(all), kVals, "k2", true, {}, probe)) return base.release();
  base.release();
  scope.remove();
  closingNotice(run, kDone, kWait);
}

void calcdetj(Run& run) { calcdetj(run, {}); }

}  // namespace kempa::centralisation
