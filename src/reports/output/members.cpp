// The six members of the preparation family that join holder and indicator texts, as data.
#include "reports/output/output.h"
#include "reports/output/preparation.h"

#include "common/registry.h"
#include "reports/output/overspending.h"
#include "reports/output/form40.h"

namespace kempa::output {

namespace {

// The two lists hold the same five names and differ in where `tit` stands: second for the members
// that take holders first, fourth for those that take indicators first. The order is the content,
// so it must not be tidied. These vectors are filled during static initialisation; `members()`
// must not be called from another file's static initialiser, which could run earlier.
const std::vector<std::string> kByHolder = {"sit", "tit", "linie", "inds", "poz"};
const std::vector<std::string> kByIndicator = {"sit", "linie", "inds", "tit", "poz"};
const std::vector<std::string> kRun = {"sit", "tit", "inds", "linie"};

constexpr const char* kTexts = "INTRODUCE texte din nomenclatoare";

//                               holder missing indicator type-25 missing-indicator
constexpr Kinds kHolderFirst = {' ', ' ', '0', '0', '0'};
// The values are positional, under the headings above, and all are plain characters, so a swap
// still compiles. Here both holder kinds are '0' and the three indicator kinds blank, the exact
// reverse of `kHolderFirst`.
constexpr Kinds kIntds = {'0', '0', ' ', ' ', ' '};
constexpr Kinds kOic = {' ', ' ', '0', '0', '0'};
// Mixed, unlike the other three: only a found holder and a type-25 indicator get '0'.
constexpr Kinds kCnt = {'0', ' ', ' ', '0', ' '};

// The rows are easiest to read by difference: `vecobt25` is `vecobt` walked by type, and
// `vecobt25_bnr` is `vecobt25` with the every-line rules and holder code.
const std::vector<Member>& members() {
  static const std::vector<Member> all = {
      {"vecobt", kByHolder, kRun, "titind", First::holders, Walk::every, Case::stored, Case::capitals, &kRuleA,
       &kRuleA, HolderCode::sectorClass, kHolderFirst, Amounts::indicator, kTexts},
      {"vecintds", {"sit", "form", "linie", "inds", "tit", "poz"}, {"sit", "tit", "inds", "linie", "form"}, "indtit",
       First::indicators, Walk::sameForm, Case::capitals, Case::stored, &kRuleB, &kRuleB, HolderCode::classOnly,
       kIntds, Amounts::holder, "INTRODUCE texte din nomenclator"},
      {"vecoic25", kByIndicator, kRun, "indtit", First::indicators, Walk::byType, Case::storedFor25, Case::stored,
       &kRuleA, &kRuleB, HolderCode::classOnly, kOic, Amounts::holder, kTexts},
      {"veccnt25", kByIndicator, kRun, "indtit", First::indicators, Walk::byType, Case::storedFor25, Case::stored,
       &kRuleA, &kRuleBNarrow, HolderCode::classOnly, kCnt, Amounts::firstIndicator, "INTRODUCE texte nomenclator"},
      {"vecobt25", kByHolder, kRun, "titind", First::holders, Walk::byType, Case::stored, Case::capitals, &kRuleA,
       &kRuleA, HolderCode::sectorClass, kHolderFirst, Amounts::indicator, kTexts},
      {"vecobt25_bnr", kByHolder, kRun, "titind", First::holders, Walk::byType, Case::stored, Case::capitals,
       &kRuleAEveryLine, &kRuleAEveryLine, HolderCode::sectorClassEvery, kHolderFirst, Amounts::indicator, kTexts},
  };
  return all;
}

}  // namespace

// Exact names only, and the first hit wins: a row here hides one of the same name in the
// communication or substantiation members. The pointer to a row of this table stays valid for the
// whole run of the program.
const Member* member(const std::string& name) {
  for (const Member& m : members())
    if (name == m.name) return &m;
  if (const Member* c = communicationMember(name)) return c;
  return substantiationMember(name);
}

// The result of `member` is dereferenced unchecked in these six, so each literal must match a
// row's name; rename both together.
void vecobt(Run& run) { prepare(run, *member("vecobt")); }
void vecintds(Run& run) { prepare(run, *member("vecintds")); }
void vecoic25(Run& run) { prepare(run, *member("vecoic25")); }
void veccnt25(Run& run) { prepare(run, *member("veccnt25")); }
void vecobt25(Run& run) { prepare(run, *member("vecobt25")); }
void vecobt25_bnr(Run& run) { prepare(run, *member("vecobt25_bnr")); }

// The registry does not read the table above: a new row also needs its wrapper and its line here.
void registerOutput(Registry& r) {
  r.add("edt", edt);
  r.add("vecobt", vecobt);
  r.add("vecintds", vecintds);
  r.add("vecoic25", vecoic25);
  r.add("veccnt25", veccnt25);
  r.add("vecobt25", vecobt25);
  r.add("vecobt25_bnr", vecobt25_bnr);
  r.add("vecspc", vecspc);
  r.add("vecspl", vecspl);
  r.add("vecspl_tit", vecspl_tit);
  r.add("vectab", vectab);
  r.add("vectrz", vectrz);
  r.add("vecart", vecart);
  r.add("edtsit", edtsit);
  r.add("edtmac", edtmac);
  r.add("edtint", edtint);
  r.add("edtobt", edtobt);
  r.add("edtsit_tit", edtsit_tit);
  r.add("xls_form4049", xls_form4049);
  r.add("edtsit_xlsbnr", edtsit_xlsbnr);
  r.add("edtsitxls", edtsitxls);
  registerCommunications(r);
  registerOverspending(r);
  registerSubstantiation(r);
  // `registerForm40` loops over its own rows, so a module added there needs no line here.
  registerForm40(r);
}

}  // namespace kempa::output
