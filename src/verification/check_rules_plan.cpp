// The plan checks: realised columns 01 to 04 of forms 20 and 21 against the plan columns 10,
// 11, 12 and 14 the plan attach steps fill; the screen is their only output.
#include "verification/check_rules.h"

namespace kempa::verification::checks {

namespace {

// Builds two plan checks, each as an all-units and one-unit pair, from a shared frame setup and
// comparisons whose labels are derived from the column numbers.
const std::vector<std::string> kDetail20 = {"01", "02", "03"};
const std::vector<std::string> kDetail21 = {"01", "09", "10"};

Comparison realised(const std::string& form, int r, int p, std::vector<std::string> types = {}) {
  // The leading zero assumes `r` is a single digit: 2 and 12 give "02/12". The labels named in
  // planTwins() must match this form exactly.
  const std::string label = "0" + std::to_string(r) + "/" + std::to_string(p);
  return {form, label, col(r), col(p), Reported::nonZero, false, std::move(types)};
}

void planTwins(std::vector<Check>& all, Check c, const std::string& oneName) {
  c.width = 13;
  c.pageLines = 10;
  // A "02/12" or "04/12" line drops the type and code when another line of the same row already
  // stands on the page.
  c.typeCode = {true, {}, {"02/12", "04/12"}};
  c.endMessage = "SFARSIT VERIFICARE PLAN ";
  c.closing = Closing::anyKey;
  twins(all, c, oneName, [](Check& one) {
    one.title = "VERIFICARE PLAN ";
    one.pageLines = 13;
    one.closing = Closing::none;
  });
}

}  // namespace

void addPlan(std::vector<Check>& all) {
  Check q;
  q.name = "verifplt";
  q.title = "  VERIFICARE PLAN  ";
  q.qualify = {{"20", kDetail20}, {"21", kDetail21}};
  q.comparisons = {realised("20", 1, 11), realised("20", 2, 12), realised("21", 1, 10),
                   realised("21", 2, 14), realised("21", 3, 11), realised("21", 4, 12)};
  planTwins(all, q, "verifpl");

  // planTwins() took `q` by value, so this copy starts without the settings made there.
  Check y = q;
  y.name = "verifplt_an";
  y.qualify = {{"20"}, {"21"}};
  // All types pass the row test here, and the type lists narrow single comparisons: a form 21 row
  // of type "05" is tested on 03/11 alone, one of type "09" on all four.
  y.comparisons = {realised("20", 1, 11), realised("20", 2, 12, kDetail20), realised("21", 3, 11),
                   realised("21", 4, 12, kDetail21), realised("21", 1, 10, kDetail21),
                   realised("21", 2, 14, kDetail21)};
  planTwins(all, y, "verifpl_an");
}

}  // namespace kempa::verification::checks
