// The output menu `edt` with its edit chains, and the print-list preparation members that
// join holder and indicator texts. Each is a module started by name; it takes the run and
// returns to the menu that started it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/run.h"

namespace kempa {
class Registry;
namespace screen { class Terminal; }
}  // namespace kempa

namespace kempa::output {

// ---- The output menu
void edt(Run& run);  // "Alegeti modelul de editat" until "Iesire"

// One bar of the pop-up `edtp`: a heading, a model with its chain, or "Iesire".
struct EdtBar {
  enum class Kind { heading, model, exit };
  Kind kind;
  std::string prompt;                    // as shown
  char hot = 0;
  std::function<bool(const Run&)> open;  // may the run choose it now (never for headings)
  std::vector<std::string> chain;        // the modules run in order, whatever each did
};
std::vector<EdtBar> edtBars();

// edtsel: the chosen bar's work: every "lis3" file of the working directory deleted, then the
// chain run step after step.
void edtsel(Run& run, const EdtBar& bar);
// helpe: the eight help pages "Explicatii suplimentare".
void helpe(screen::Terminal& t);

// ---- The preparation members: `l11` folded into `l13` and written out as `l12`
void vecobt(Run& run);        // model A: holders, their indicators
void vecintds(Run& run);      // model B: indicators, their holders (by form)
void vecoic25(Run& run);      // model C: indicators, their holders
void veccnt25(Run& run);      // model D: execution account
void vecobt25(Run& run);      // models E, F, G1 and the consolidated forms
void vecobt25_bnr(Run& run);  // model G2: the national bank edit

// ---- The tabular members: a holder, or a holder's output line, as a row
void vecspc(Run& run);      // models H, K: a vector per holder and output line
void vecspl(Run& run);      // model I: holder heads, output lines under their pseudo codes
void vecspl_tit(Run& run);  // models I1, Z2: the same regrouped per holder
void vectab(Run& run);      // model J: the card, with a browse of the vectors

// ---- The treasury print list: the fusion table `l23` straight into `l12`
void vectrz(Run& run);  // model G

// ---- The article and alineat synthesis: `l11` into `l15`, `l18` and `l12`
void vecart(Run& run);  // model L

// ---- The print members: `l12` walked into `l50`, a text list, the page layouts printed
void edtsit(Run& run);      // models C, D, F, G1, H, I, L: a block per situation
void edtmac(Run& run);      // model A: to the file "lis3", then on request the screen
void edtint(Run& run);      // model B: blocks of title and data lines
void edtobt(Run& run);      // models E, G, J: the same, printed by situation
void edtsit_tit(Run& run);  // model I1: a block per holder, with its header

// ---- The spreadsheet exports
void xls_form4049(Run& run);   // model G1: the value vectors of the holders as the annex-30 worksheet
void edtsit_xlsbnr(Run& run);  // model G2: prints the data lines and writes the national bank's file
void edtsitxls(Run& run);      // model K: prints and writes the print lines as the annex-24 worksheet

// ---- The communications: vecobtds, vecobtdsj, vecobtip, vectit; edtcomds, edtcomds_tit_pensii
void registerCommunications(Registry& r);
// ---- The substantiation statements and the per-holder print: vecfun, edtobtds; edtobtit
void registerSubstantiation(Registry& r);

// Adds the modules above to `r` under their names.
void registerOutput(Registry& r);

}  // namespace kempa::output
