// The commitment check (columns 05, 06 and 07 within the columns to their left) and the
// payments-within-credits check (column 07 within column 04) of form 21; both list through
// "DIFANG", the label in `col` telling them apart.
#include "verification/check_rules.h"

namespace kempa::verification::checks {

namespace {

// The all-units check with the one-unit twin's title and end message; pages of 10 lines over
// all units, 13 for one unit.
void angTwins(std::vector<Check>& all, Check c, const std::string& oneName, const std::string& oneTitle,
              const std::string& oneEnd) {
  c.qualify = {{"21", {"01", "02", "03", "09", "10", "13", "14"}, false, {}, {}, {}, '9'}};
  c.width = 13;
  c.pageLines = 10;
  c.headerCaption = true;
  c.closing = Closing::escapable;
  c.notice = "Se poate lista fisierul DIFANG.PDF";
  twins(all, c, oneName, [&](Check& one) {
    one.title = oneTitle;
    one.pageLines = 13;
    one.closing = Closing::none;
    one.endMessage = oneEnd;
  });
}

}  // namespace

void addCommitments(std::vector<Check>& all) {
  // Pairs 2 and 3 pass over these codes: characters 5-6 "56" or "65", 5-10 "710101".
  const std::vector<CodeAt> exempt = {{5, "56"}, {5, "65"}, {5, "710101"}};
  auto later = [](const std::string& label, int a, int b, std::vector<CodeAt> notOn = {}) {
    return Comparison{"21", label, col(a), col(b), Reported::aboveZero, true, {}, std::move(notOn)};
  };
  Check ang = listed("verifangt", "  VERIFICARE ANGAJAMENTE  ", "ll2", "DIFANG");
  ang.comparisons = {later("04/05", 4, 5), later("04/06", 4, 6, exempt), later("05/06", 5, 6, exempt),
                     later("04/07", 4, 7), later("05/07", 5, 7)};
  ang.typeCode = {true, {"04/05"}};
  angTwins(all, ang, "verifang", "VERIFICARE ANGAJAMENTE ", "SFARSIT VERIFICARE ANGAJAMENTE");

  Check pay = listed("verifangt56", "  VERIFICARE PLATI-CREDITE  ", "ll2", "DIFANG");
  pay.subtitle = "Se verifica relatia PLATI-CREDITE BUGETARE (COL.07-Plati <= col.04-Credite) ";
  pay.comparisons = {{"21", "07/04", col(7), col(4), Reported::aboveZero}};
  angTwins(all, pay, "verifang56", "VERIFICARE PLATI-CREDITE", "SFARSIT VERIFICARE PLATI-CREDITE ");
}

}  // namespace kempa::verification::checks
