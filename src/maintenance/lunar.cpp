// The monthly pruning of work batches (bars WA to WD): one dialog, batch after batch, and each
// batch rewritten beside itself without the rows the module's rules delete and with its listed
// columns at 0, put in place whole. The pruning is final; the pending table is left as it is
// until the batch is re-queued.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "centralisation/rows.h"
#include "common/erori.h"
#include "common/guard.h"
#include "maintenance/dialogs.h"
#include "maintenance/maintenance.h"
#include "platform/table/bulk.h"

namespace kempa::maintenance {

namespace {

namespace tb = kempa::table;
namespace cz = kempa::centralisation;

constexpr const char* kCodePrompt = "COD LOT ";
constexpr const char* kConfirm = "CORECT?(d,n) ";
constexpr const char* kWaitEnter = "   Tastati ENTER ";
constexpr const char* kGone = "ATENTIE!! S-a sters ";
constexpr const char* kNoTitle56 = "-nu are titl. 56";

// Key positions: codform 12, tipind 14, codind 16.
std::string_view formOf(std::string_view k) { return k.substr(12, 2); }
std::string_view typeOf(std::string_view k) { return k.substr(14, 2); }
// Characters `from` (1-based) of codind.
std::string_view ind(std::string_view k, size_t from, size_t n) { return k.substr(16 + from - 1, n); }

bool among(std::string_view v, std::initializer_list<std::string_view> list) {
  for (std::string_view x : list)
    if (v == x) return true;
  return false;
}

// A module's rules: the rows deleted, the columns set to 0 on the others, and whether a batch
// left empty is removed.
struct Pruning {
  const char* module;
  const char* title;
  std::vector<std::function<bool(std::string_view key)>> deletes;
  std::vector<int> zeroed;
  bool removeEmpty = false;
};

const Pruning& rules(std::string_view module) {
  static const std::vector<Pruning> all = {
      {"lunar_ve",
       "Formare LotxxLL - lunar sursele 06,07,11,10,15 ",
       {[](std::string_view k) { return formOf(k) == "21" && !among(ind(k, 3, 2), {"06", "07", "10", "11", "15"}); },
        [](std::string_view k) { return typeOf(k) == "14" && ind(k, 5, 4) != "8501"; }},
       {1, 2, 3, 4, 5, 7, 8, 9}},
      {"lunar_min_ve",
       "Formare LotxxLL - lunar sursa 20 ",
       {[](std::string_view k) { return formOf(k) == "21" && ind(k, 3, 2) != "20"; },
        [](std::string_view k) { return typeOf(k) == "14"; }},
       {}},
      {"lunar_no1",
       "Formare LotxxLL - titlul 56 ",
       {[](std::string_view k) { return formOf(k) == "20"; }, [](std::string_view k) { return ind(k, 5, 2) != "56"; }},
       {},
       true},
  };
  for (const Pruning& p : all)
    if (module == p.module) return p;
  return all.front();
}

// The batch rebuilt without its deleted rows (those marked before as well: the purge) and with
// the zeroed columns; the rows left, or -1 after a reported failure. A batch left empty by a
// module that removes such batches is not put back.
long prune(Run& run, Step& step, const Pruning& p, const std::string& code) {
  const std::string name = batchName(code);
  const std::filesystem::path file = run.local(name + ".dbf");
  tb::Replacement rep;
  std::vector<tb::TagSpec> tags;
  if (!step.open(name, "use " + name + " exclusive", [&] {
        std::vector<tb::Field> fields;
        {
          tb::Table t = tb::Table::open(file, {tb::Access::Exclusive});
          fields = t.fields();
          tags = t.tags();
        }
        rep = tb::Replacement::begin(file, fields, {}, tb::Replacement::Old::Keep);
      }))
    return -1;
  long left = 0;
  const bool ok = step.run(name, "delete and pack " + name, [&] {
    tb::Table& old = *rep.old();
    tb::Table& out = rep.table();
    const cz::RowLayout in(old);
    const cz::RowLayout lo(out);
    for (old.goTop(); !old.eof(); old.skip()) {
      if (old.deleted()) continue;
      const std::string key = in.key(old);
      bool gone = false;
      for (const auto& d : p.deletes) gone = gone || d(key);
      if (gone) continue;
      cz::Cents v = in.cents(old);
      for (int c : p.zeroed) v[static_cast<size_t>(c - 1)] = 0;
      out.appendBlank();
      out.setFrom(old);
      lo.setVals(out, v);
      ++left;
    }
    if (!left && p.removeEmpty) {
      rep.abandon();
      deleteBatch(run, code);
      return;
    }
    for (const tb::TagSpec& t : tags) out.indexOn(t);
    rep.commit();
  });
  return ok ? left : -1;
}

void lunar(Run& run, std::string_view module) {
  const Pruning& p = rules(module);
  HandlerScope scope(run, erori, p.module);
  std::string standing;
  CodeDialog d;
  d.heading = p.title;
  d.prompts = {kCodePrompt};
  d.confirm = kConfirm;
  d.missingWait = kWaitEnter;
  d.standing = &standing;
  eachBatch(run, d, [&](const std::vector<std::string>& codes) {
    run.varer = 0;
    Step step(run);
    const long left = prune(run, step, p, codes.front());
    if (left < 0 || run.varer) return false;
    if (!left && p.removeEmpty) standing = kGone + std::string("Lot") + codes.front() + kNoTitle56;
    return true;
  });
}

}  // namespace

void lunar_ve(Run& run) { lunar(run, "lunar_ve"); }
void lunar_min_ve(Run& run) { lunar(run, "lunar_min_ve"); }
void lunar_no1(Run& run) { lunar(run, "lunar_no1"); }

}  // namespace kempa::maintenance
