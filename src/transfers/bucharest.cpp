// The chain of bar H and its last step. The chain runs on a visit of the shared central base
// (reports/output/visit.h): held for this workstation, copied whole with its tags, marked before
// the chain's centralisation can change it and copied back at the end, so the variant-06 base of
// the chain never stays in place of the base the other workstations read; a killed chain is
// restored before anything else.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "common/erori.h"
#include "common/guard.h"
#include "common/registry.h"
#include "platform/screen/list.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/table/bulk.h"
#include "reports/output/visit.h"
#include "transfers/transfers.h"
#include "transfers/treasury.h"

namespace kempa::transfers {

namespace tb = kempa::table;
namespace sc = kempa::screen;
namespace fs = std::filesystem;

namespace {

constexpr const char* kModule = "formlots";
constexpr const char* kHeading = "Introducere date trezorerii -sectoare Bucuresti in Lotsectb";
constexpr const char* kDone = "S-au unificat sectorele (prin Lotsect)";
constexpr const char* kUnchanged = "Nu s-a centralizat varianta 06 - lot8811 neschimbat";
constexpr const char* kCopy = "untforin_h";  // the base saved at the chain's start

bool totalType(const std::string& t) {
  for (const char* k : {"01", "02", "03", "09", "10", "13", "14", "50"})
    if (t == k) return true;
  return false;
}

void removeTable(const fs::path& dbf) {
  fs::path cdx = dbf;
  cdx.replace_extension(".cdx");
  std::error_code ec;
  fs::remove(cdx, ec);
  fs::remove(dbf, ec);
}

std::string identity(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_size);
}

}  // namespace

long unitFortyTwo(Run& run, const std::string& batch) {
  HandlerScope scope(run, erori, kModule);
  run.varer = 0;
  Step step(run);
  tb::Table base, lot;
  if (!step.open("untforin", "use " + run.cale + "untforin order titind", [&] {
        base = tb::Table::open(run.shared("untforin.dbf"), {tb::Access::Shared, true});
        base.setOrder("titind");
      }) ||
      !step.open("LOT8811", "use lot8811 exclusive",
                 [&] { lot = tb::Table::open(run.local("lot8811.dbf"), {tb::Access::Exclusive}); }))
    return -1;
  long written = -1;
  step.open("LOT8811", "append from lotsect", [&] {
    const fs::path file = lot.path();
    const auto fields = lot.fields();
    const auto tags = lot.tags();
    lot.close();
    tb::Replacement r = tb::Replacement::begin(file, fields, tags, tb::Replacement::Old::Keep);
    tb::appendFrom(r.table(), *r.old(), {}, [](const tb::Table& t) {
      return !(t.str("tipunt") == "3" && t.str("codsect") == "2" && t.str("codord").substr(0, 2) == "42");
    });
    tb::Table& out = r.table();
    written = 0;
    for (base.goTop(); !base.eof(); base.skip()) {
      if (base.str("tipunt") != "1" || base.str("codsect") != "0" || !totalType(base.str("tipind"))) continue;
      const std::string code = base.str("codind");
      out.appendBlank();
      out.setStr("tipunt", "3");
      out.setStr("codsect", "2");
      out.setStr("codord", "42");
      out.setStr("codform", code.substr(0, 2) < "50" ? "20" : "21");
      out.setStr("tipind", base.str("tipind"));
      out.setStr("codind", code);
      out.setNum("val01", base.num("val01"));
      out.setNum("nrval", Decimal(1));
      out.setNum("octv", Decimal(0));
      ++written;
    }
    r.commit();
  });
  base.close();
  if (run.varer) return -1;
  removeTable(run.local(batch + ".dbf"));
  return written;
}

void formlots(Run& run, const std::string& batch, bool centralised) {
  if (batch.empty() && !centralised) return formlots(run, "LOT0106", false);
  sc::Terminal& term = *run.terminal;
  term.screen().clear();
  term.screen().put(0, 0, kHeading);
  if (!centralised) {
    removeTable(run.local(batch + ".dbf"));
    sc::MessageBox(term, {kUnchanged}).waitKey();
  } else if (unitFortyTwo(run, batch) >= 0) {
    sc::MessageBox(term, {kDone}).waitKey();
  }
  term.screen().clear();
}

// The variant-06 batches of the working directory and their files' identities: the one bucur
// made is the one that appeared or changed.
std::map<std::string, std::string> batches06(Run& run) {
  std::map<std::string, std::string> out;
  for (const std::string& f : sc::matchingFiles(run.workdir, "lot??06.dbf"))
    out[f] = identity(run.workdir / f);
  return out;
}

void bucharestChain(Run& run) {
  output::Visit visit(run, "proced");
  if (!visit.begin({kCopy})) return;
  const fs::path base = run.shared("untforin.dbf");
  const std::string before = identity(base);
  if (visit.change(kCopy)) {
    const auto was = batches06(run);
    startModule(run, "bucur");
    std::string made;
    for (const auto& [f, id] : batches06(run)) {
      const auto old = was.find(f);
      if (old == was.end() || old->second != id) made = fs::path(f).stem().string();
    }
    startModule(run, "centr_s");
    startModule(run, "formlots", {made, identity(base) != before ? "1" : "0"});
    visit.restore(kCopy);
  }
  visit.end();
}

void formlotsModule(Run& run, const Registry::Args& args) {
  formlots(run, args.size() > 0 ? args[0] : std::string(), args.size() > 1 && args[1] == "1");
}
}  // namespace kempa::transfers
