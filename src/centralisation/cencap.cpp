// Form 21's chapter, group and title rows of a list of funding sources summed into the
// consolidated source "00", for every unit; `cencap` and `cencap_s4` differ in the list and
// the notice only.
#include <algorithm>
#include <vector>

#include "centralisation/consolidation.h"
#include "common/erori.h"

namespace kempa::centralisation {

namespace {

namespace tb = kempa::table;

constexpr const char* kK3 =
    "tipunt+codsect+codord+codform+tipind+SUBSTR(codind,5,2)+SUBSTR(codind,1,2)+SUBSTR(codind,3,2)";
constexpr const char* kWait = "tastati ENTER";

struct Config {
  const char* module;
  std::vector<std::string_view> sources;
  const char* notice;
};

const Config kCencap = {"cencap", {"01", "03", "04", "05", "06", "07", "08", "10"},
                        "S-a calculat capitol consolidat cu toate sursele"};
const Config kCencapS4 = {
    "cencap_s4", {"03", "04", "05"},
    "S-a calculat capitol consolidat pentru sector 4 si 5 cu sursele proprii(03 sau 04 sau 05)"};

void consolidate(Run& run, const Config& cfg, const WriteProbe& probe) {
  HandlerScope scope(run, erori, cfg.module);
  run.varer = 0;
  Step step(run);
  BaseWork base(run, step);
  // The base held before anything is written, `l3` included.
  tb::Table l3;
  if (!base.take() || !step.open("l3", "use l3x", [&] {
        tb::Table x = tb::Table::open(run.local("l3x.dbf"), {tb::Access::Shared, true});
        l3 = tb::Table::createFrom(run.local("l3.dbf"), x, true);
      }) ||
      !base.scratch("k3", kK3))
    return base.release();
  std::vector<ResultRow> rows;
  bool ok = step.run("untforin", cfg.module, [&] {
    // One pass per type, all from one reading of the base.
    std::vector<BasePass> passes;
    for (std::string_view type : {"01", "09", "10"}) {
      bool group = type != "01";
      auto input = [&cfg, type](const KeyView& k) {
        return k.codform() == "21" && k.tipind() == type &&
               std::find(cfg.sources.begin(), cfg.sources.end(), k.ind(3, 2)) != cfg.sources.end();
      };
      auto named = [group](const KeyView& k) {
        return std::string(k.k.substr(0, 12)) + std::string(k.ind(1, 2)) + std::string(group ? k.ind(5, 2) : "");
      };
      passes.push_back({{input, named},
                        [group, type](const KeyView& f) {
                          std::string ind = std::string(f.ind(1, 2)) + "00" + std::string(group ? f.ind(5, 2) : "");
                          return makeKey(f.tipunt(), f.codsect(), f.codord(), "21", type, ind);
                        },
                        &l3});
    }
    rows = base.sumRuns(passes);
    l3.close();
  });
  if (!ok || !base.write(std::move(rows), kVals, "k3", false, {}, probe)) return base.release();
  base.release();
  scope.remove();
  closingNotice(run, cfg.notice, kWait);
}

}  // namespace

void cencap(Run& run, const WriteProbe& probe) { consolidate(run, kCencap, probe); }
void cencap_s4(Run& run, const WriteProbe& probe) { consolidate(run, kCencapS4, probe); }
void cencap(Run& run) { cencap(run, {}); }
void cencap_s4(Run& run) { cencap_s4(run, {}); }

}  // namespace kempa::centralisation
