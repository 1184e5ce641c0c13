// The merge of the station's gathered table into the data path's one by `titind`, both held
// for this workstation alone from the first row to the end, and the re-index of the data
// path's copy. A row found keeps its other fields and takes the station's fifteen values; a new
// one is appended with a blank sort key. The station copy is emptied only after every row is in.
#include "centralisation/centralisation.h"
#include "centralisation/rows.h"
#include "common/erori.h"
#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/screen/field.h"
#include "platform/screen/message.h"
#include "platform/screen/terminal.h"
#include "platform/screen/window.h"
#include "platform/table/table.h"

namespace kempa::centralisation {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

constexpr const char* kHeading1 = "Fuziunea fisierelor L4 rezultate pe statii din  pregatire centralizare";
constexpr const char* kHeading2 = "Rezultatul este in L4 de pe SERVER, Lucreaza in regim exclusiv!";
constexpr const char* kQuestion = "    Doriti fuziunea (d,n):  ";
constexpr const char* kDone = "S-a facut fuziunea pentru loturile aferente variantei!";
constexpr const char* kEnter = "Tastati ENTER ";
constexpr const char* kRows1 = "Sunt ";
constexpr const char* kRows2 = " inregistrari ";
constexpr const char* kReindexed = "S-a reindexat l4 pe server ";

// Built once, on the first call. In k1 and k2 characters 3-4 of the code sort before characters
// 1-2: a codind of 12006 enters k1 as 00, then 12, then tipind, then 6. The merge looks rows up
// through titind, so that tag must go on matching the key that RowLayout builds.
const std::vector<tb::TagSpec>& l4Tags() {
  static const std::vector<tb::TagSpec> t = {
      {"titind", "tipunt+codsect+codord+codform+tipind+codind", ""},
      {"indtit", "codform+tipind+codind+tipunt+codsect+codord", ""},
      {"k1", "tipunt+codsect+codord+codform+SUBSTR(codind,3,2)+SUBSTR(codind,1,2)+tipind+"
             "SUBSTR(codind,5,10)", ""},
      {"k2", "tipunt+codsect+codord+codform+SUBSTR(codsort,3,2)+SUBSTR(codsort,1,2)+"
             "SUBSTR(codsort,5,10)", ""}};
  return t;
}

// Every row of `station` into `server` (ordered by `titind`).
void fuz(tb::Table& server, tb::Table& station, const StopProbe& probe) {
  RowLayout in(station), out(server);
  const char* carried[] = {"nrval", "octv", "octbl"};
  int from[3], to[3];
  // Field positions are looked up in each table separately, so the two copies need not share one
  // column order.
  for (int i = 0; i < 3; ++i) from[i] = station.field(carried[i]), to[i] = server.field(carried[i]);
  for (long r = 1; r <= station.recordCount(); ++r) {
    station.go(r);
    std::string key = in.key(station);
    Cents v = in.cents(station);
    if (server.seek(key, tb::Match::Whole)) {
      out.setVals(server, v);
    } else {
      server.appendBlank();
      out.set(server, key, v);
      // These three fields travel only with a new row; a row already in the server table keeps its
      // own.
      for (int i = 0; i < 3; ++i) server.setValue(to[i], station.value(from[i]));
    }
    if (probe) {
      // With a probe, rows 1 to r are flushed before it is called, so a stop there finds them
      // written; without one, the single flush after the loop serves.
      server.flush();
      probe(r);
    }
  }
  server.flush();
}

}  // namespace

void fuziune(Run& run) { fuziune(run, {}); }

void fuziune(Run& run, const StopProbe& probe) {
  auto& term = *run.terminal;
  auto& s = term.screen();
  // Cleared before the question, so a refusal or a failed step leaves it 0; only a complete merge
  // sets it to 1.
  run.bifa2 = 0;
  s.clear();
  s.put(2, 2, kHeading1);
  s.put(3, 2, kHeading2);
  std::string answer;
  {
    sc::Field f(s, 5, 2, kQuestion, 1);
    f.endWhenFull();
    sc::FieldResult r = f.read();
    // Esc counts as an empty answer whatever was typed, and so ends as a refusal before any table
    // is opened.
    answer = r.how == sc::Exit::Esc ? "" : r.text;
  }
  if (answer != "d" && answer != "D") {
    s.clear();
    return;
  }
  HandlerScope scope(run, erori, "fuziune");
  run.varer = 0;
  Step step(run);
  tb::Table server, station;
  bool ok = step.open("l4", "use " + run.cale + "l4 order titind exclusive", [&] {
    server = tb::Table::open(run.shared("l4.dbf"), {tb::Access::Exclusive});
    // fuz seeks by whole key and depends on this order being set.
    server.setOrder("titind");
  });
  ok = ok && step.open("l4s", "use l4 exclusive", [&] {
         station = tb::Table::open(run.local("l4.dbf"), {tb::Access::Exclusive});
       });
  ok = ok && step.run("l4", "fuz", [&] { fuz(server, station, probe); });
  // Runs only if fuz succeeded. After a failed merge the station rows remain, and a new run
  // overwrites the keys already merged.
  ok = ok && step.run("l4s", "zap l4", [&] { station.zap(); });
  // Whichever tables were opened are closed, even after a failure. These results do not reach ok,
  // which is why varer is tested as well below.
  for (tb::Table* t : {&server, &station})
    if (t->isOpen()) step.run("", "use in l4", [&] { t->close(); });
  if (ok && run.varer == 0) {
    run.bifa2 = 1;
    sc::MessageBox(term, {kDone}).prompt(kEnter).waitKey();
  }
  s.clear();
}

void indexl4(Run& run) {
  HandlerScope scope(run, erori, "indexl4");
  run.varer = 0;
  Step step(run);
  long n = 0;
  bool ok = step.open("l4", "use " + run.cale + "l4 exclusive", [&] {
    tb::Table t = tb::Table::open(run.shared("l4.dbf"), {tb::Access::Exclusive});
    for (const tb::TagSpec& tag : l4Tags()) t.indexOn(tag);
    // Read while the table is still open, for the message after the step.
    n = t.recordCount();
    t.close();
  });
  if (!ok) return;
  std::string count = std::to_string(n);
  // Pads to six places, 42 becoming four blanks and 42. The size test also keeps the unsigned
  // subtraction from wrapping on longer numbers, which are shown whole.
  if (count.size() < 6) count = std::string(6 - count.size(), ' ') + count;
  sc::MessageBox(*run.terminal, {kRows1 + count + kRows2, kReindexed + run.cale}).waitEnter();
}

}  // namespace kempa::centralisation
