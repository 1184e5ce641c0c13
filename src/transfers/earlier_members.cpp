// The six earlier-period batches as data: what each takes from the central base and writes into
// its fixed batch, its texts, and the modules that run them.
#include <stdexcept>
#include <string>
#include <vector>

#include "transfers/earlier.h"
#include "transfers/transfers.h"

namespace kempa::transfers {

namespace {

// The range is inclusive and the numbers are not padded, so `from` must be at least 10 to give
// two-character codes; lower forms are passed in `first`, as "01". forms({"01"}, 40, 54) gives 16
// codes.
std::vector<std::string> forms(std::vector<std::string> first, int from, int to) {
  for (int f = from; f <= to; ++f) first.push_back(std::to_string(f));
  return first;
}

std::vector<Member> make() {
  const std::vector<std::string> yearEnd = forms({"01", "02", "05", "17", "18", "19"}, 40, 55);
  const std::vector<std::string> quarter = forms({"01", "02", "05", "17", "18", "19", "31"}, 40, 54);
  const std::vector<std::string> balances = forms({"01"}, 40, 54);
  const std::vector<std::string> arrears = forms({}, 40, 54);
  const std::vector<std::string> monthHeading = {
      "Selecteaza din Untforin soldul final al lunii precedente pentru formularele:01,40,"};

  Member selbilan;
  selbilan.module = "selbilan";
  selbilan.batch = "LOTBILAN";
  selbilan.heading = {"Selecteaza din Untforin an precedent soldul final: fie toate formularele (sf an)",
                      ": fie doar form de trimestru(in cursul anului)"};
  selbilan.periodChoice = true;
  selbilan.forms = yearEnd;
  // Joined to `forms` only on the year choice, so without it no row of form 27 or 29 reaches the
  // renaming below.
  selbilan.yearForms = {"25", "27", "29"};
  selbilan.form = FormRule::annexes;
  // Maps are looked up by the form as read, before renaming: a form 27 row puts base column 8 into
  // column 1, then is written as form 26. The map with no forms serves the rest, so form 01 takes
  // column 2.
  selbilan.columns = {{{"05", "25"}, {{1, 4}}}, {{"27"}, {{1, 8}}}, {{"29"}, {{1, 7}}}, {{}, {{1, 2}}}};
  selbilan.closing = "S-a creat Lotbilan";

  Member selbiltrim;
  selbiltrim.module = "selbiltrim";
  selbiltrim.batch = "LOTBILTRIM";
  selbiltrim.heading = {
      "Selecteaza din Untforin soldul  perioadei de inceput si de sfarsit pentru formularele:01,02,05,17,18,19,31,40,"};
  selbiltrim.forms = quarter;
  selbiltrim.columns = {{{"05"}, {{1, 4}}}, {{}, {{1, 1}, {2, 2}}}};
  selbiltrim.nrval = 2;
  selbiltrim.closing = "S-a creat Lotbiltrim";

  Member lunar;
  lunar.module = "crea_lot_lunar";
  lunar.batch = "LOT9910";
  lunar.heading = {"Introducere date lunare- luna precedenta in LOTUNA"};
  // `forms` stays empty, so rows of any form are taken and the type alone selects.
  lunar.types = {"01", "02", "03", "09", "10", "13"};
  lunar.withoutChapter50 = true;
  // With chapter "50" already left out, "49" becomes form "20" and "51" form "21".
  lunar.form = FormRule::byChapter;
  lunar.columns = {{{}, {{1, 6}}}};
  lunar.counts = true;
  lunar.closing = "S-a creat LOT9910";

  // Copied once `lunar` is complete, so it keeps the chapter rule, column 6, the counts and the
  // closing text. Both fill LOT9910, each run replacing the other's rows.
  Member lunar56 = lunar;
  lunar56.module = "crea_lot_lunar56";
  lunar56.heading = {"Introducere date lunare- luna precedenta in LOT9910"};
  lunar56.types = {"10", "13", "14"};
  lunar56.title = "56";

  // The counties' and the ministries' balances differ only in the counties' cut rows and the
  // closing text. Both keep `nrval` 1 beside their two values.
  Member biljud;
  biljud.module = "crea_lot_lunarbiljud";
  biljud.batch = "LOT9910";
  biljud.heading = monthHeading;
  biljud.forms = balances;
  biljud.columns = {{{}, {{1, 1}, {2, 2}}}};
  biljud.closing = "S-a creat Lot9910 JUDETE";
  // Form 01 is not listed, so its rows stay even inside the cut ranges.
  biljud.cutForms = arrears;
  // The first lower bound is compared on three characters only, as the counties' rule has it.
  biljud.cuts = {{"007", "150 ", false}, {"180 ", "235 ", true}};

  // The copy brings the cuts along, so they are cleared below.
  Member bil = biljud;
  bil.module = "crea_lot_lunarbil";
  bil.closing = "S-a creat Lot9910";
  bil.cutForms.clear();
  bil.cuts.clear();

  // The members are copied here, so a change to a local must come before this line. The check that
  // follows protects the engine's fixed array of kMaxTakes values per row.
  std::vector<Member> all = {selbilan, selbiltrim, lunar, lunar56, biljud, bil};
  for (const Member& m : all)
    for (const ColumnMap& c : m.columns)
      if (c.takes.size() > kMaxTakes) throw std::logic_error("too many columns taken by " + m.module);
  return all;
}

// `module` must match a member's name exactly, since the lookup's null result is not tested here.
void start(Run& run, std::string_view module) { runMember(run, *member(module)); }

}  // namespace

const std::vector<Member>& members() {
  // Built on first use and kept until exit, so pointers from `member` stay valid.
  static const std::vector<Member> all = make();
  return all;
}

const Member* member(std::string_view module) {
  for (const Member& m : members())
    if (m.module == module) return &m;
  return nullptr;
}

void selbilan(Run& run) { start(run, "selbilan"); }
void selbiltrim(Run& run) { start(run, "selbiltrim"); }
void crea_lot_lunar(Run& run) { start(run, "crea_lot_lunar"); }
void crea_lot_lunar56(Run& run) { start(run, "crea_lot_lunar56"); }
void crea_lot_lunarbiljud(Run& run) { start(run, "crea_lot_lunarbiljud"); }
void crea_lot_lunarbil(Run& run) { start(run, "crea_lot_lunarbil"); }

}  // namespace kempa::transfers
