// The substantiation statements and the per-holder print as data over the two engines: `vecfun`
// (holders by class under their chapters' headings), `edtobtds` and `edtobtit`.
#include "common/registry.h"
#include "reports/output/output.h"
#include "reports/output/preparation.h"
#include "reports/output/print.h"

namespace kempa::output {

namespace {

//                          holder missing indicator type-25 missing-indicator
constexpr Kinds kKinds = {' ', ' ', '0', '0', '0'};

const std::vector<Member>& preparations() {
  static const std::vector<Member> all = [] {
    Member fun{"vecfun", {"sit", "tit", "linie", "inds", "poz"}, {"sit", "tit", "inds", "linie"}, "titind",
               First::holders, Walk::every, Case::stored, Case::capitals, &kRuleFun, &kRuleFun, HolderCode::classOnly,
               kKinds, Amounts::indicator, "INTRODUCE texte din nomenclatoare"};
    fun.chapters = true;
    return std::vector<Member>{fun};
  }();
  return all;
}

constexpr const char* kNoData =
    "NU SUNT DATE PENTRU LUCRAREA SELECTATA; REVEDETI CENTRALIZAREA SAU ALEGETI CORECT LUCRAREA!!!, tastati Enter ";
// As the statements office has always read it.
constexpr const char* kNoDataFun =
    "NU SUNT DATE PENTRU LUCRAREA SELECTATA; REVEDTI CENTRALIZAREa SAU ALEGETI CORECT LUCRAREA!!!, tastati Enter ";

const std::vector<PrintMember>& prints() {
  static const std::vector<PrintMember> all = [] {
    // edtobtds: filled in the installed `codtit` order, which the appends keep up.
    PrintMember ds{"edtobtds", true, Blocks::titlesAndData, ' ', '0', HeaderMemo::text1, true, true, false, 15,
                   Order::codtit, false, true, true, 9, Target::printer, NoData::noRows, kNoDataFun};
    ds.fillOrder = Order::codtit;
    ds.oneLayout = true;
    // edtobtit: titles alone, no header; `codtit` built after the walk.
    PrintMember it{"edtobtit", true, Blocks::titlesAndData, ' ', '0', HeaderMemo::none, true, true, false, 15,
                   Order::codtit, false, true, true, 9, Target::printer, NoData::noRows, kNoData};
    it.fillOrder = Order::k1;
    it.buildCodtit = true;
    it.reopen = true;
    it.oneLayout = true;
    return std::vector<PrintMember>{ds, it};
  }();
  return all;
}

}  // namespace

const Member* substantiationMember(const std::string& name) {
  for (const Member& m : preparations())
    if (name == m.name) return &m;
  return nullptr;
}

const PrintMember* substantiationPrint(const std::string& name) {
  for (const PrintMember& m : prints())
    if (name == m.name) return &m;
  return nullptr;
}

void registerSubstantiation(Registry& r) {
  for (const Member& m : preparations()) r.add(m.name, [&m](Run& run) { prepare(run, m); });
  for (const PrintMember& m : prints()) r.add(m.name, [&m](Run& run) { print(run, m); });
}

}  // namespace kempa::output
