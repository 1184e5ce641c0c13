// The communications family as data over the two engines: the preparation members `vecobtds`,
// `vecobtdsj`, `vecobtip` and `vectit`, the print members `edtcomds` and `edtcomds_tit_pensii`.
#include "common/registry.h"
#include "reports/output/output.h"
#include "reports/output/preparation.h"
#include "reports/output/print.h"

namespace kempa::output {

namespace {

const std::vector<std::string> kByHolder = {"tit", "sit", "linie", "inds", "poz"};
const std::vector<std::string> kBySituation = {"sit", "tit", "linie", "inds", "poz"};
const std::vector<std::string> kRun = {"sit", "tit", "inds", "linie"};

constexpr const char* kTexts = "INTRODUCE texte din nomenclatoare";
//                          holder missing indicator type-25 missing-indicator
constexpr Kinds kKinds = {' ', ' ', '0', '0', '0'};

// vecobtds and its twins: the holder's own name lines, the first form's text lines.
Member communication(const char* name, Codfisc codfisc, HolderCode code) {
  Member m{name, kByHolder, kRun, "titind", First::holders, Walk::sameForm, Case::stored, Case::capitals,
           &kRuleComm, &kRuleComm, code, kKinds, Amounts::indicator, kTexts};
  m.fold = Fold::asSelected;
  m.titles = Titles::holderLines;
  m.codfisc = codfisc;
  return m;
}

const std::vector<Member>& preparations() {
  static const std::vector<Member> all = [] {
    std::vector<Member> v = {
        communication("vecobtds", Codfisc::everyLine, HolderCode::sectorClass),
        communication("vecobtdsj", Codfisc::none, HolderCode::sectorClass),
        communication("vectit", Codfisc::everyLine, HolderCode::selectedKey),
    };
    Member ip{"vecobtip", kBySituation, kRun, "titind", First::holders, Walk::every, Case::stored, Case::capitals,
              &kRuleCommClass, &kRuleCommClass, HolderCode::classOnly, kKinds, Amounts::indicator, kTexts};
    ip.fold = Fold::asSelected;
    ip.titles = Titles::classGroup;
    ip.codfisc = Codfisc::none;
    v.push_back(ip);
    return v;
  }();
  return all;
}

constexpr const char* kNoData =
    "NU SUNT DATE PENTRU LUCRAREA SELECTATA; REVEDETI CENTRALIZAREA SAU ALEGETI CORECT LUCRAREA!!!, tastati Enter ";
constexpr const char* kHeading = "Editare Comunicari";

// edtcomds: blocks of blank-kind titles and "0" indicators, a header per block in `text1`, the
// last block's page layout over every row in `codtit` order.
PrintMember comds(const char* name, int annex, Order order, bool sectorsLast) {
  PrintMember m{name, true, Blocks::titlesAndData, ' ', '0', HeaderMemo::text1, true, true, false, 15, order, false,
                true, true, 9, Target::printer, NoData::noRows, kNoData};
  m.heading = kHeading;
  m.annex = annex;
  m.buildCodtit = true;
  m.reopen = true;
  m.oneLayout = true;
  m.sectorsLast = sectorsLast;
  return m;
}

const std::vector<PrintMember>& prints() {
  static const std::vector<PrintMember> all = {
      comds("edtcomds", 4, Order::codtit, false),
      comds("edtcomds_tit_pensii", 2, Order::filled, true),
  };
  return all;
}

template <class M>
const M* find(const std::vector<M>& all, const std::string& name) {
  for (const M& m : all)
    if (name == m.name) return &m;
  return nullptr;
}

}  // namespace

const Member* communicationMember(const std::string& name) { return find(preparations(), name); }
const PrintMember* communicationPrint(const std::string& name) { return find(prints(), name); }

void registerCommunications(Registry& r) {
  for (const Member& m : preparations()) r.add(m.name, [&m](Run& run) { prepare(run, m); });
  for (const PrintMember& m : prints()) r.add(m.name, [&m](Run& run) { print(run, m); });
}

}  // namespace kempa::output
