// The pseudo-holders of the plan: the holder-"90" revenue lines of lot9011 copied into `tit65`
// under the code of their subchapter, then put into the step's source in place of the rows of
// those codes it held, so that a repeated or interrupted run leaves each pseudo-holder once. Every
// table is rebuilt beside itself and put in place whole.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/fsname.h"
#include "platform/base/text.h"
#include "platform/table/bulk.h"
#include "transfers/attach.h"

namespace kempa::transfers {

namespace {

namespace tb = kempa::table;
namespace fs = std::filesystem;

constexpr const char* kPlan = "lot9011";
constexpr const char* kInitialLaw = "lot9111";  // takes no pseudo-holder, drops its old ones
constexpr const char* kTemplate = "lot0000";
constexpr const char* kPseudo = "tit65";

// Revenue line of holder "90" (the start of `codind`) -> the pseudo-holder's code.
const std::vector<std::pair<std::string, std::string>>& pseudoHolders() {
  static const std::vector<std::pair<std::string, std::string>> codes = {
      {"110101", "6545"}, {"110102", "6543"}, {"110106", "6544"}, {"110105", "6546"}, {"110109", "6547"}};
  return codes;
}
const std::set<std::string> kInitialLawDropped = {"6543", "6544", "6545"};

std::vector<tb::TagSpec> pseudoTags() {
  return {{"titind", "tipunt+codsect+codord+codform+tipind+codind", ""},
          {"indtit", "codform+tipind+codind+tipunt+codsect+codord", ""},
          {"k2", "tipunt+codsect+codord+codform+SUBSTR(codsort,3,2)+SUBSTR(codsort,1,2)+SUBSTR(codsort,5,10)", ""}};
}

std::string pseudoCode(const tb::Table& t) {
  if (t.deleted() || t.str("codord").substr(0, 2) != "90" || t.str("codform") != "20") return {};
  const std::string code = t.str("codind");
  for (const auto& [line, holder] : pseudoHolders())
    if (code.compare(0, line.size(), line) == 0) return holder;
  return {};
}

// `tit65` emptied and filled from the plan batch; the codes it now holds.
std::set<std::string> buildPseudo(Run& run, tb::Table& plan) {
  std::vector<tb::Field> fields;
  {
    tb::Table model = tb::Table::open(run.local(std::string(kTemplate) + ".dbf"), {tb::Access::Shared, true});
    fields = model.fields();
  }
  tb::Replacement tit = tb::Replacement::begin(run.local(std::string(kPseudo) + ".dbf"), fields, {},
                                               tb::Replacement::Old::Discard);
  tb::Table& t = tit.table();
  std::set<std::string> codes;
  for (plan.goTop(); !plan.eof(); plan.skip()) {
    const std::string holder = pseudoCode(plan);
    if (holder.empty()) continue;
    t.appendBlank();
    t.setFrom(plan);
    t.setStr("codord", holder);
    codes.insert(holder);
  }
  for (const tb::TagSpec& s : pseudoTags()) t.indexOn(s);
  tit.commit();
  return codes;
}

// The source rebuilt without the rows of `codes`, then with `extra`'s rows; unchanged when there
// is nothing to drop or add.
long rebuild(tb::Replacement& src, const std::set<std::string>& codes, tb::Table* extra) {
  tb::Table& old = *src.old();
  const std::vector<tb::TagSpec> tags = old.tags();
  const int ord = old.field("codord");
  const auto kept = [&](const tb::Table& t) { return !codes.count(rtrim(t.str(ord))); };
  long dropped = 0;
  for (old.goTop(); !old.eof(); old.skip()) dropped += !kept(old);
  const long added = extra ? extra->recordCount() : 0;
  if (!dropped && !added) {
    src.abandon();
    return 0;
  }
  tb::Table& t = src.table();
  tb::appendFrom(t, old, {}, tb::Condition(kept));
  if (extra) tb::appendFrom(t, *extra);
  for (const tb::TagSpec& s : tags) t.indexOn(s);
  src.commit();
  return added;
}

std::vector<tb::Field> fieldsOf(const fs::path& file) {
  tb::Table t = tb::Table::open(file, {tb::Access::Exclusive, true});
  return t.fields();
}

}  // namespace

long form_titsc11(Run& run, const std::string& source) {
  const fs::path file = run.local(source + ".dbf");
  tb::Replacement src = tb::Replacement::begin(file, fieldsOf(file), {}, tb::Replacement::Old::Keep);
  if (lowerAscii(source) == kInitialLaw) return rebuild(src, kInitialLawDropped, nullptr);
  std::set<std::string> codes;
  if (lowerAscii(source) == kPlan) {
    codes = buildPseudo(run, *src.old());
  } else {
    tb::Table plan = tb::Table::open(run.local(std::string(kPlan) + ".dbf"), {tb::Access::Shared, true});
    codes = buildPseudo(run, plan);
  }
  if (codes.empty()) return 0;
  tb::Table tit = tb::Table::open(run.local(std::string(kPseudo) + ".dbf"), {tb::Access::Exclusive, true});
  return rebuild(src, codes, &tit);
}

}  // namespace kempa::transfers
