// The quarterly and monthly balance checks as rule tables over the period checks' frame: their
// forms and pairs, titles, captions and headers, the writer of ll70 / ll71, the listing in the
// order of k10, and the period choice of the opening-balance check against the previous year.
#include <memory>
#include <utility>

#include "platform/screen/screen.h"
#include "verification/balance.h"
#include "verification/check_rules.h"

namespace kempa::verification::balance {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;
using checks::Check;
using checks::Qualify;

constexpr const char* kCorrect = "CORECT?(d/n) ";
constexpr const char* kPeriodTitle = "ALEGERE TIP BUGET - TRIM./AN - ";
constexpr const char* kAfterChoice = "Dupa alegere tastati ESC";
constexpr const char* kQuarterTitle = "VERIFICARE SOLDURI BILANT,PLATI RESTANTE,ACIVE/DATORII-sold trim. precedent";
constexpr const char* kYearTitle = "VERIFICARE SOLDURI BILANT,PLATI RESTANTE,ACIVE/DATORII-sold an. precedent";

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

std::vector<std::string> forms(std::vector<std::string> first, int from, int to) {
  for (int f = from; f <= to; ++f) first.push_back(two(f));
  return first;
}

using Pair = std::pair<int, int>;  // current column, previous column

// The pairs "NN/MM" of every form of `fs`, in this order within each form: column NN against
// column MM.
void pairs(Check& c, const std::vector<std::string>& fs, const std::vector<Pair>& ps) {
  for (const std::string& f : fs) {
    bool known = false;
    for (const Qualify& q : c.qualify) known = known || q.form == f;
    if (!known) c.qualify.push_back({f});
    for (const auto& [current, previous] : ps)
      c.comparisons.push_back({f, two(current) + "/" + two(previous), {{current, 1}}, {{previous, 1}}});
  }
}

// What every balance check of a batch shares: its table, layout, listing order, the writer and
// the screen lines under its captions.
Check balance(const std::string& name, const std::string& title, const std::string& table, const std::string& layout,
              checks::Listing listing, std::vector<std::string> captions, Split split,
              const std::string& form02 = kForm02Year) {
  Check c;
  c.name = name;
  c.title = title;
  c.table = table;
  c.layout = layout;
  c.listing = listing;
  c.listTag = kK10;
  c.listKey = kK10Key;
  c.captionRow = 4;
  c.spaced = false;
  c.formHeader = "FF ";
  const auto cols = std::make_shared<Columns>(Columns{std::move(captions)});
  c.captions = {cols->captionLine()};
  c.format = [cols](const checks::Finding& f, bool withCode) { return cols->line(f, withCode); };
  c.writer = [split, form02](tb::Table& ll, const tb::Table& batch, const checks::Finding& f, const checks::Holder& h) {
    scrLis(ll, {"", "", f.tipind, f.codind, batch.str("codform"), f.codord, h.clas, h.name, f.a, f.b, f.label}, split,
           form02);
  };
  return c;
}

// The one-holder twin: the unit choice, the form header at its own prompt.
void oneHolder(Check& c) {
  c.holderHeader = "Titular: ";
  c.formHeader = "FF ";
  c.formPromptApart = true;
}

// The rows and pairs of the opening-balance check against the previous year, by the period.
const Check& yearRules(bool an) {
  static const Check trim = [] {
    Check c;
    pairs(c, forms({"01", "05", "17", "18", "19", "31"}, 40, 54), {{1, 15}});
    return c;
  }();
  static const Check year = [] {
    Check c;
    pairs(c, forms({"01", "02", "05", "17", "18", "19", "31"}, 40, 54), {{1, 15}});
    pairs(c, {"25"}, {{1, 15}});
    pairs(c, {"26"}, {{3, 15}});
    pairs(c, {"27"}, {{9, 15}});
    pairs(c, {"28"}, {{4, 15}});
    return c;
  }();
  return an ? year : trim;
}

// "TRIM", "AN" or "IESIRE", confirmed at "CORECT?(d/n) ": Esc at the question keeps the last
// answer (going on when there was none); "IESIRE" ends the check and its chain.
const Check* periodChoice(Run& run, const Check&) {
  sc::Surface& s = run.terminal->screen();
  char last = ' ';
  for (;;) {
    s.clear();
    s.put(0, 10, kPeriodTitle);
    s.put(2, 10, kAfterChoice);  // row 1 stays the verification's menu bar
    const int k = sc::RadioGroup(s, 3, 10, {"TRIM", "AN", "IESIRE"}).run().selected;
    if (k == 2) {
      run.stopChain = true;
      return nullptr;
    }
    for (;;) {
      const sc::Answer a = sc::Confirm(s, 8, 10, kCorrect, "dDnN", last).ask();
      if (a.yes() || (a.how != sc::Exit::Enter && a.ch == ' ')) return &yearRules(k == 1);
      if (a.no()) break;
    }
    last = 'n';
  }
}

std::vector<Check> build() {
  std::vector<Check> all;
  using checks::Listing;

  Check trim = balance("veribilt_trim", kQuarterTitle, "ll70", "DIFSOLD2", Listing::printer,
                       {"sold trim.crt", "sold trim. prec.", "descresteri", "cresteri"}, Split::bySign, kForm02Quarter);
  pairs(trim, forms({"01", "02", "17", "18", "19", "31"}, 40, 54), {{1, 5}, {2, 6}});
  trim.holderHeader = "TITULAR: ";
  trim.formPromptApart = false;
  trim.codeOnEveryLine = false;
  checks::twins(all, trim, "veribil_trim", oneHolder);

  Check year = balance("veribilt_tr1", kYearTitle, "ll70", "DIFSOLD1", Listing::printer,
                       {"sold init.an crt", "sold final an prec.", "descresteri", "cresteri"}, Split::bySign);
  year.choice = periodChoice;
  year.unitType = "3";
  year.holderHeader = "Titular; ";
  year.formPromptApart = false;
  checks::twins(all, year, "veribil_tr1", oneHolder);

  const std::vector<std::string> monthly = forms({"01"}, 40, 52);
  Check month = balance("veribil_lunat", "VERIFICARE SOLDURI BILANT,PLATI RESTANTE,-sold final luna precedenta", "ll70",
                        "DIFSOLD1_lu", Listing::file,
                        {"sold init/fin.luna crt", "sold init/fin.luna prec.", "descresteri", "cresteri"},
                        Split::bySign);
  pairs(month, monthly, {{1, 5}, {2, 6}});
  month.notice = "Se poate lista fisierul DIFSOLD1_lu.PDF";
  checks::twins(all, month, "veribil_luna", oneHolder);

  // The two opening-balance checks of the month: one signed difference column.
  auto opening = [&](const std::string& allName, const std::string& oneName, const std::string& allTitle,
                     const std::string& oneTitle, const std::string& table, const std::string& layout, int previous,
                     const std::string& allCaption, const std::string& oneCaption, const std::string& allNotice,
                     const std::string& oneNotice) {
    Check c = balance(allName, allTitle, table, layout, Listing::file, {"sold ini.luna crt.", allCaption, "diferenta"},
                      Split::signedVal03);
    pairs(c, monthly, {{1, previous}});
    c.formHeader = "  FF : ";
    c.notice = allNotice;
    all.push_back(c);
    Check one = balance(oneName, oneTitle, table, layout, Listing::file, {"sold ini.luna crt.", oneCaption, "diferenta"},
                        Split::signedVal03);
    one.oneUnit = true;
    oneHolder(one);
    one.qualify = c.qualify;
    one.comparisons = c.comparisons;
    one.notice = oneNotice;
    all.push_back(one);
  };
  opening("veribil_trprect", "veribil_trprec", "VERIFICARE SOLDURI BILANT,PLAT RESTANTE-sold AN/TRIM precedent",
          "VERIFICARE SOLDURI INITIALE BILANT,PLAT RESTANTE LUNA CURENTA -sold INITIAL TRIM precedent", "ll70",
          "DIFSOLDBILtr", 7, "sold init. an prec.", "sold ini. trim prec.", "Se poate lista fisierul DIFSOLDBILTR.PDF",
          "Se poate lista fisierul DIFSOLDBILTR.PDF");
  opening("veribil_anprect", "veribil_anprec", "VERIFICARE SOLDURI BILANT,PLAT RESTANTE-sold AN precedent",
          "VERIFICARE SOLDURI INITIALE BILANT,PLAT RESTANTE LUNA CURENTA -sold FINAL AN precedent", "ll71",
          "DIFSOLDBILAN", 9, "sold final.an prec.", "sold ini. an prec.", "Se poate lista fisierul DIFSOLDBILAN.PDF",
          "Se poate lista fisierul DIFSOLDBILan.PDF");
  return all;
}

}  // namespace

std::vector<Check> balanceChecks() { return build(); }

}  // namespace kempa::verification::balance
