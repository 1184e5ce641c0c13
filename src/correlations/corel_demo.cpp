// The demo correlations: typed as the editor takes them, compiled against the demo
// nomenclator and saved by the store, so that their term indexes and marks are the store's own.
#include <optional>

#include "correlations/corel.h"
#include "platform/base/error.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/table.h"

namespace kempa::correlations {

namespace tb = kempa::table;

const std::vector<DemoCorrelation>& demoCorrelations() {
  // Variant 02 over the demo batch lot0102: one for local holders only, one over four columns,
  // one blocked in the editor, one blocked by the blocking utilities, a group correlation on
  // indicators of form 21 (its total 50/5002 is not captured, so it fails), the same total
  // checked in form 21, and a form-row check of variant 03.
  static const std::vector<DemoCorrelation> all = {
      {"02", "21", "0001", "n", "2", 1, "01/6502=02/650203+02/650204"},
      {"02", "21", "0002", "n", "", 4, "01/5102>=10/510210+10/510220"},
      {"02", "21", "0003", "d", "", 1, "01/5102>=02/510201"},
      {"02", "21", "0004", "b", "", 1, "01/6602>=0"},
      {"02", "20", "0001", "n", "", 1, "01/0702>=02/070201"},
      {"02", "80", "0001", "n", "", 1, "50/5002=01/5102+01/6502+01/6602+01/6802"},
      // The chapter total of form 21 not negative: marked again when the group correlation's
      // correction fills the total.
      {"02", "21", "0005", "n", "", 1, "50/5002>=0"},
      {"03", "01", "0001", "n", "", 1, "25/085>=25/001"},
      // Calculations: variant 65 over the central base (the second uses the first's result),
      // variant 91 over the demo batch lot0191.
      {"65", "21", "0001", "n", "", 4, "01/6802=01/5102-02/510201+10/510210"},
      {"65", "21", "0002", "n", "", 4, "01/6602=01/6802+01/5102"},
      {"91", "21", "0001", "n", "", 4, "01/6802=10/510210+10/510220"},
  };
  return all;
}

void installDemoCorrelations(const std::filesystem::path& workdir, const std::filesystem::path& datadir) {
  // Nobody else uses the fresh installation: the store asks no question here; one asked all
  // the same finds the script empty and ends the installation with an error.
  ManualClock clock;
  screen::ScriptedTerminal term(clock);
  Run run;
  run.workdir = workdir;
  run.cale = datadir.string() + "/";
  run.retea = "d";
  run.terminal = &term;
  run.clock = &clock;
  std::optional<Error> failed;
  run.fallback = [&failed](Run&, const Error& e, const std::string&, const std::string&) {
    if (!failed) failed = e;
  };
  tb::Table nomind = tb::Table::open(run.shared("nomind"), {tb::Access::Shared, true});
  NomLookup nom = nomindLookup(nomind);
  tb::Table corel = tb::Table::open(run.shared("corel"), {tb::Access::Exclusive});
  for (const DemoCorrelation& d : demoCorrelations()) {
    corel.setOrder("cor");
    if (corel.seek(d.codvar + d.codform + d.log, tb::Match::Whole)) continue;
    Source src;
    src.lines[0] = d.text;
    src.variant = d.codvar;
    src.form = d.codform;
    src.nrsecv = d.nrsecv;
    Compilation comp = compile(src, nom);
    if (!comp.ok())
      throw Error(err::kFileWrite, "Corelatia demonstrativa " + d.text + " nu se compileaza: " + comp.message,
                  "instalare");
    Correlation c;
    c.codvar = d.codvar;
    c.codform = d.codform;
    c.log = d.log;
    c.tipbl = d.tipbl;
    c.sector = d.sector;
    c.nrsecv = d.nrsecv;
    c.lines = src.lines;
    c.nrlin = comp.nrlin;
    c.textc = comp.textc;
    c.pozstg = comp.pozstg;
    c.terms = comp.terms;
    SaveResult r = act_cor(run, Operation::add, c, corel);
    if (failed) throw *failed;
    if (r.status != SaveResult::Status::saved)
      throw Error(err::kFileWrite, "Corelatia demonstrativa " + d.text + " nu s-a salvat", "instalare");
  }
  corel.close();
}

}  // namespace kempa::correlations
