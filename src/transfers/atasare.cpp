// The attach chains of the maintenance menu: a choice of budget and period, then a fixed chain
// of attach steps started by name one after the other, whatever each did. The chains are data.
#include <string>
#include <vector>

#include "common/registry.h"
#include "platform/screen/terminal.h"
#include "transfers/choice.h"
#include "transfers/transfers.h"

namespace kempa::transfers {

namespace {

constexpr const char* kHint = "Dupa alege tastati ESC";
constexpr int kClearedRows = 33, kClearedCols = 80;

using Chain = std::vector<std::string>;

// A dialog's two groups and, by the chosen button of each, its chain.
struct Chains {
  std::string title;
  std::vector<std::string> budgets;  // the last one is "IESIRE"
  std::vector<std::string> periods;
  std::vector<std::vector<Chain>> steps;  // [budget][period]
};

const Chain kCounties = {"atastrez", "atas_ven", "trsbil_trim", "trsbil_tr1", "ataslunar_a"};

Chain join(Chain first, const Chain& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

const Chains& quarter() {
  static const Chains c = {
      "ALEGERE TIP BUGET SI PERIOADA-LUCRARE TRIMIESTRIALA",
      {"JUDETE", "MINISTERE", "IESIRE"},
      {"TRIM", "AN"},
      {{kCounties, kCounties},
       {join({"infpln_m", "infpl20n"}, kCounties), join({"infpln1_m", "infpln2_m", "infpln20", "infpln21"}, kCounties)}},
  };
  return c;
}

const Chains& month() {
  static const Chains c = {
      "ALEGERE TIP BUGET SI PERIOADA-LUCRARE LUNARA ",
      {"Cont exec. Judete", "Cont exec.Ministere", "Art.56 Judete", "Art.56 Ministere", "Bilant", "IESIRE"},
      {"LUNA", "AN"},
      {{{"ataslunar"}, {"ataslunar"}},
       {{"ataslunar"}, {"ataslunar"}},
       {{"atastrez56"}, {"atastrez56"}},
       {{"infpln56", "atastrez56"}, {"infpln56_i", "infpln56_d", "atastrez56"}},
       {{"trsbil_luna", "trsbil_trprec", "trsbil_anprec"}, {"trsbil_luna", "trsbil_trprec", "trsbil_anprec"}}},
  };
  return c;
}

void runChains(Run& run, const Chains& c) {
  screen::Surface& s = run.terminal->screen();
  s.fill(0, 1, kClearedRows, kClearedCols);
  ChoiceDialog d;
  d.title = c.title;
  d.hint = kHint;
  d.hintGap = 2;
  d.top = 1;
  d.groups = {{c.budgets, 10}, {c.periods, 40}};
  d.exitButton = static_cast<int>(c.budgets.size()) - 1;
  const auto chosen = choose(run, d);
  if (!chosen) return s.clear();
  for (const std::string& step : c.steps[static_cast<size_t>((*chosen)[0])][static_cast<size_t>((*chosen)[1])])
    startModule(run, step);
  s.clear();
}

}  // namespace

void atasare_trim(Run& run) { runChains(run, quarter()); }
void atasare_luna(Run& run) { runChains(run, month()); }

}  // namespace kempa::transfers
