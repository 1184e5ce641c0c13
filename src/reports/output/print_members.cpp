// The five print modules as data over the block walker.
#include "reports/output/output.h"
#include "reports/output/print.h"

namespace kempa::output {

namespace {

// The first "; " is where noticeLines breaks the text in two; without one the whole notice goes on
// a single line.
constexpr const char* kNoData =
    "NU SUNT DATE PENTRU LUCRAREA SELECTATA; REVEDETI CENTRALIZAREA SAU ALEGETI CORECT LUCRAREA!!!, tastati Enter ";
constexpr const char* kNoDataObt =
    "NU SUNT DATE PENTRU LUCRAREA SELECTATA; REVEDETI CENTRALIZAREA SAU ALEGETI CORECT LUCRAREA!!!, tastati ENTER ";

// Values are positional in PrintMember's field order, so neighbouring flags can swap and still
// compile; fields after the notice keep their defaults. The sums value caps the copy: with 15,
// suma01 to suma15 are copied and later sums present in `l50` are set to zero. The static vector
// is never changed, so pointers into it stay valid.
const std::vector<PrintMember>& members() {
  //        name  date blocks title data header codt ant codfisc sums order byCod titt pdf list target noData
  static const std::vector<PrintMember> all = {
      {"edtsit", true, Blocks::situation, ' ', ' ', HeaderMemo::textt, false, true, false, 20, Order::filled, false,
       false, true, 8, Target::printer, NoData::noRows, kNoData},
      {"edtmac", false, Blocks::fromFirstData, ' ', '0', HeaderMemo::textt, false, true, false, 15, Order::filled,
       false, false, true, 0, Target::lis3, NoData::noLines, kNoData},
      {"edtint", true, Blocks::titlesAndData, ' ', '0', HeaderMemo::none, true, false, false, 15, Order::filled, false,
       false, false, 0, Target::printer, NoData::noLines, kNoData},
      {"edtobt", true, Blocks::titlesAndData, ' ', '0', HeaderMemo::none, true, true, false, 15, Order::k1, false,
       true, false, 8, Target::printer, NoData::noRows, kNoDataObt},
      {"edtsit_tit", true, Blocks::titlesAndData, '0', '1', HeaderMemo::text1, false, true, true, 20, Order::codfisc,
       true, false, true, 9, Target::printer, NoData::noRows, kNoData},
  };
  return all;
}

}  // namespace

// The first match wins: a name listed here hides the same name in the two later lookups.
const PrintMember* printMember(const std::string& name) {
  for (const PrintMember& m : members())
    if (name == m.name) return &m;
  if (const PrintMember* c = communicationPrint(name)) return c;
  return substantiationPrint(name);
}

// The literal must match a row's name, as the result is dereferenced directly.
void edtsit(Run& run) { print(run, *printMember("edtsit")); }
void edtmac(Run& run) { print(run, *printMember("edtmac")); }
void edtint(Run& run) { print(run, *printMember("edtint")); }
void edtobt(Run& run) { print(run, *printMember("edtobt")); }
// The `cod` tag sorts kind "0" before "1" within one `sit` and `codfisc`, so titles are read ahead
// of their data lines.
void edtsit_tit(Run& run) { print(run, *printMember("edtsit_tit")); }

}  // namespace kempa::output
