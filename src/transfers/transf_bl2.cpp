// The treasury batch LOT8811 from the loaded treasury lines: the source letters replaced by their
// codes in `trezorerii`, the twelve levels summed by one grouped sum each into their work tables,
// and the batch built beside the old one from `lot0000` and swapped in whole. Each holder's
// sector comes from one pass over `nomopc`, not a walk of the batch per register row.
#include <filesystem>
#include <map>

#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/decimal.h"
#include "platform/base/text.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "transfers/transfers.h"
#include "transfers/treasury.h"

namespace kempa::transfers {

namespace tb = kempa::table;
namespace sc = kempa::screen;
namespace fs = std::filesystem;

namespace {

constexpr const char* kModule = "transf_bl2";
constexpr const char* kDone = "S-a format lot8811 in vederea compararii cu trezoreria.";
constexpr const char* kLeftOut = "Linii neincluse: ";
constexpr const char* kDonePrompt = " Tastati Enter ";

// One level of the batch: the lines it takes and the code it writes.
struct Level {
  const char* table;          // its work table
  const char* lines;          // `tipind` of the lines taken
  const char* own;            // the level's own code, which must not be "00"; null: none
  bool ten;                   // sources 10, 11, 12 summed under "10"; else 02, 06, 07, 08 apart
  const char* written;        // `tipind` written
  std::vector<std::string> parts;  // the codes after chapter and source, in `codind` order
};

const std::vector<Level>& levels() {
  static const std::vector<Level> all = {
      {"cap", "03", nullptr, false, "01", {}},
      {"subcap", "03", "ss", false, "02", {"ss"}},
      {"paragraf", "03", "pp", false, "03", {"ss", "pp"}},
      {"titlu", "14", "tt", false, "10", {"tt"}},
      {"articol", "14", "aa", false, "13", {"tt", "aa"}},
      {"alineat", "14", "ee", false, "14", {"tt", "aa", "ee"}},
      {"cap10", "03", nullptr, true, "01", {}},
      {"subcap10", "03", "ss", true, "02", {"ss"}},
      {"paragraf10", "03", "pp", true, "03", {"ss", "pp"}},
      {"titlu10", "14", "tt", true, "10", {"tt"}},
      {"articol10", "14", "aa", true, "13", {"tt", "aa"}},
      {"alineat10", "14", "ee", true, "14", {"tt", "aa", "ee"}},
  };
  return all;
}

bool apart(const std::string& s) { return s == "02" || s == "06" || s == "07" || s == "08"; }
bool summed(const std::string& s) { return s == "10" || s == "11" || s == "12"; }

// The source code of a letter "A".."G"; any other value stays.
std::string sourceCode(const std::string& sursa) {
  static const std::map<char, const char*> codes = {{'A', "02"}, {'B', "06"}, {'C', "07"}, {'D', "08"},
                                                    {'E', "10"}, {'F', "11"}, {'G', "12"}};
  const auto c = sursa.empty() ? codes.end() : codes.find(sursa[0]);
  return c == codes.end() ? sursa : c->second;
}

// `trezorerii` with its letters replaced by codes and the holders' leading blanks dropped, so
// that one holder's lines group together however the file wrote its code.
void normalise(const fs::path& file, const std::function<void(int)>& afterCommit) {
  std::vector<tb::Field> fields;
  std::vector<tb::TagSpec> tags;
  {
    tb::Table old = tb::Table::open(file, {tb::Access::Exclusive});
    fields = old.fields();
    tags = old.tags();
  }
  tb::Replacement r = tb::Replacement::begin(file, fields, tags, tb::Replacement::Old::Keep);
  tb::appendFrom(r.table(), *r.old());
  tb::replaceWhere(r.table(), {}, [](tb::Table& t) {
    t.setStr("sursa", sourceCode(trim(t.str("sursa"))));
    t.setStr("codord", trim(t.str("codord")));
  });
  r.commit(afterCommit);
}

// Each holder's sector: one pass over the register in `cheie1` order; as in a walk of the batch
// per register row, the last row of a code in that order gives its sector.
std::map<std::string, std::string> sectors(tb::Table& nomopc) {
  std::map<std::string, std::string> out;
  nomopc.setOrder("cheie1");
  for (nomopc.goTop(); !nomopc.eof(); nomopc.skip()) {
    const std::string ord = trim(nomopc.str("codord"));
    if (!ord.empty()) out[ord] = nomopc.str("codsect");
  }
  return out;
}

}  // namespace

long treasuryBatch(Run& run, const std::function<void(int)>& afterCommit,
                   const std::function<void(int)>& afterRewrite) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step step(run);
  const fs::path trezFile = run.local("trezorerii.dbf");
  if (!step.open("trezorerii", "replace all sursa", [&] { normalise(trezFile, afterRewrite); })) return -1;
  tb::Table trez, nomopc;
  std::vector<tb::Field> fields;
  std::vector<tb::TagSpec> tags;
  if (!step.open("trezorerii", "use trezorerii exclusive",
                 [&] { trez = tb::Table::open(trezFile, {tb::Access::Exclusive}); }) ||
      !step.open("lot0000", "use lot0000 exclusive", [&] {
        tb::Table model = tb::Table::open(run.local("lot0000.dbf"), {tb::Access::Exclusive});
        fields = model.fields();
        tags = model.tags();
      }) ||
      !step.open("nomopc", "use " + run.cale + "nomopc order cheie1",
                 [&] { nomopc = tb::Table::open(run.shared("nomopc.dbf"), {tb::Access::Shared, true}); }))
    return -1;
  std::map<std::string, std::string> sectorOf;
  if (!step.run("nomopc", "sect", [&] { sectorOf = sectors(nomopc); })) return -1;
  nomopc.close();

  // The twelve grouped sums.
  for (const Level& l : levels()) {
    std::vector<std::string> keys = {"codord", "cc"};
    if (!l.ten) keys.push_back("sursa");
    for (const std::string& p : l.parts) keys.push_back(p);
    const std::vector<std::string> sums = {"val01"};
    const auto takes = [&l](const tb::Table& t) {
      if (t.str("tipind") != l.lines) return false;
      if (l.own && t.str(l.own) == "00") return false;
      const std::string s = trim(t.str("sursa"));
      return l.ten ? summed(s) : apart(s);
    };
    if (!step.run(l.table, std::string("total on ") + l.table,
                  [&] { tb::groupTo(trez, run.local(std::string(l.table) + ".dbf"), keys, sums, takes); }))
      return -1;
  }
  long leftOut = 0;
  step.run("trezorerii", "count", [&] {
    trez.setFilter([](const tb::Table& t) {
      const std::string s = trim(t.str("sursa")), type = t.str("tipind");
      return !((type == "03" || type == "14") && (apart(s) || summed(s)));
    });
    leftOut = trez.count();
    trez.clearFilter();
  });
  trez.close();

  tb::Replacement batch;
  if (!step.open("LOT8811", "use lot8811 exclusive", [&] {
        batch = tb::Replacement::begin(run.local("lot8811.dbf"), fields, tags, tb::Replacement::Old::Discard);
      }))
    return -1;
  const bool built = step.run("LOT8811", "append from work tables", [&] {
    tb::Table& out = batch.table();
    for (const Level& l : levels()) {
      tb::Table w = tb::Table::open(run.local(std::string(l.table) + ".dbf"), {tb::Access::Exclusive});
      for (w.goTop(); !w.eof(); w.skip()) {
        std::string code = trim(w.str("cc")) + (l.ten ? std::string("10") : trim(w.str("sursa")));
        for (const std::string& p : l.parts) code += trim(w.str(p));
        const std::string ord = trim(w.str("codord"));
        const auto sect = sectorOf.find(ord);
        out.appendBlank();
        out.setStr("tipunt", "3");
        out.setStr("codsect", sect == sectorOf.end() ? "" : sect->second);
        out.setStr("codord", ord);
        out.setStr("codform", code.substr(0, 2) < "50" ? "20" : "21");
        out.setStr("tipind", l.written);
        out.setStr("codind", code);
        out.setNum("val01", w.num("val01"));
        out.setNum("nrval", Decimal(1));
        out.setNum("octv", Decimal(0));
      }
    }
  });
  if (!built || !step.run("LOT8811", "commit lot8811", [&] { batch.commit(afterCommit); })) {
    batch.abandon();
    return -1;
  }
  return leftOut;
}

void transf_bl2(Run& run) {
  sc::Terminal& term = *run.terminal;
  term.screen().clear();
  const long leftOut = treasuryBatch(run);
  if (leftOut >= 0) sc::MessageBox(term, {kDone, kLeftOut + std::to_string(leftOut)}).prompt(kDonePrompt).waitEnter();
  term.screen().clear();
}

}  // namespace kempa::transfers
