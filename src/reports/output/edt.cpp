// The output menu: the pop-up of output models, shown again and again until "Iesire"; each bar
// runs its chain of selection, preparation and print steps through the registry, which meet
// only in the working tables.
#include "common/guard.h"
#include "common/registry.h"
#include "platform/files/files.h"
#include "platform/screen/help.h"
#include "platform/screen/menu.h"
#include "platform/screen/terminal.h"
#include "reports/output/output.h"

namespace kempa::output {

namespace {

namespace sk = kempa::screen;

using Rule = std::function<bool(const Run&)>;

constexpr const char* kTitle = "--------Editari situatii de iesire-------";
constexpr const char* kHint = "F1=Explicatii suplimentare MODEL";
constexpr const char* kPopupTitle = "Alegeti modelul de editat";

// The pop-up's 33 lines stand from the second row down, right of the hint on the bottom row,
// so that title and hint stay in sight on a screen of 34 rows.
constexpr int kPopupTop = 1, kPopupLeft = 40;
// The hint's 32 characters fill columns 1 to 32, which keeps it clear of the pop-up at column 40.
constexpr int kHintCol = 1;

// A run without a role matches none, so it can open only the models under `everyRole`.
bool is(const Run& r, Role role) { return r.parol && *r.parol == role; }

const Rule everyRole = [](const Run&) { return true; };
// Shuts a bar to every role. It serves the headings and the "-Z." model, which stays in the menu
// with an empty chain.
const Rule nobody = [](const Run&) { return false; };
const Rule statements = [](const Run& r) { return is(r, Role::administrator) || is(r, Role::statements_office); };
const Rule treasury = [](const Run& r) {
  return is(r, Role::administrator) || is(r, Role::financial_execution_office);
};

// Key 0, a closed rule and an empty chain are fillers: edt() recognises a heading by its kind and
// uses nothing but its prompt.
EdtBar heading(std::string prompt) { return {EdtBar::Kind::heading, std::move(prompt), 0, nobody, {}}; }
EdtBar model(std::string prompt, char hot, Rule open, std::vector<std::string> chain) {
  return {EdtBar::Kind::model, std::move(prompt), hot, std::move(open), std::move(chain)};
}

// Every "lis3" of the working directory, whatever its extension.
void deleteLis3(Run& run) {
  Step s(run);
  s.run("", "delete lis3.*", [&] {
    // Two patterns, because a file named plainly "lis3" has no dot for the second one to match.
    for (const char* pattern : {"lis3", "lis3.*"})
      for (const std::string& f : files::listFiles(run.workdir, pattern)) files::deleteFile(run.workdir / f);
  });
}

void drawEntry(sk::Terminal& t) {
  sk::Surface& s = t.screen();
  s.clear();
  // Centred on the width of the screen: on 80 columns the 41 characters of the title start at (80
  // - 41) / 2 = 19.
  s.put(0, (s.cols() - static_cast<int>(std::string(kTitle).size())) / 2, kTitle);
  s.put(s.rows() - 1, kHintCol, kHint);
}

}  // namespace

std::vector<EdtBar> edtBars() {
  using C = std::vector<std::string>;
  // The order matters twice: it is the order on the screen, and edt() uses the number of the
  // chosen bar as an index into this list, headings counted. Each chain holds module names for
  // startModule, so a name here must match its registration. Several bars share a hot key, such as
  // 'G' for "-G.", "-G1." and "-G2.".
  return {
      model("-A.  -Macheta", 'A', everyRole, C{"sel", "vecobt", "edtmac"}),
      heading("       Indicatori/Titulari"),
      model("-B.        -fisa ", 'B', everyRole, C{"sel", "vecintds", "edtint"}),
      model("-C.        -continuu ", 'C', everyRole, C{"sel", "vecoic25", "edtsit"}),
      model("-D.        -cont de executie", 'D', statements, C{"sel", "veccnt25", "edtsit"}),
      heading("       Titulari/Indicatori"),
      model("-E.        -fisa ", 'E', everyRole, C{"sel", "vecobt25", "edtobt"}),
      model("-F.        -continuu", 'F', everyRole, C{"sel", "vecobt25", "edtsit"}),
      model("-G.        -trezorerie", 'G', treasury, C{"vectrz", "edtobt"}),
      model("-G1.       -special(Excel-ANEXA 30)", 'G', everyRole, C{"sel", "vecobt25", "edtsit", "xls_form4049"}),
      model("-G2.       -B.N.R.         ", 'G', everyRole, C{"sel_bnr", "vecobt25_bnr", "edtsit_xlsbnr"}),
      heading("       Tabelar    "),
      model("-H.        -simplu", 'H', everyRole, C{"sel", "vecspc", "edtsit"}),
      model("-I.        -continuu", 'I', everyRole, C{"sel", "vecspl", "edtsit"}),
      model("-I1.       -continuu special", 'I', everyRole, C{"sel", "vecspl_tit", "edtsit_tit"}),
      model("-J.        -fisa        ", 'J', everyRole, C{"sel", "vectab", "edtobt"}),
      model("-K.        -fisiere Excel(ANEXA 24,s.a)", 'K', everyRole, C{"sel", "vecspc", "edtsitxls"}),
      heading("       Macheta articole/alineate "),
      model("-L.        -sinteza ", 'L', statements, C{"sel", "vecart", "edtsit"}),
      model("-M.        -titulari", 'M', statements, C{"sel", "vectit", "edtobtit"}),
      heading("       Depasiri"),
      model("-N.        -neselectiv ", 'N', statements, C{"extdep", "edtden"}),
      model("-O.        -selectiv", 'O', statements, C{"extdep", "depsel"}),
      model("-P. -Comunicari", 'P', everyRole, C{"sel", "vecobtds", "edtcomds", "cre_l13t", "cre_l11t"}),
      model("-T. -Editare Inst. Publice(lucr.sf.an Autofin)", 'T', everyRole, C{"sel", "vecobtip", "edtcomds"}),
      model("-W. -Fundamentare  ", 'W', everyRole, C{"sel", "vecfun", "edtobtds"}),
      model("-Y. -Editari speciale  ", 'Y', everyRole, C{"sel", "vecobtds", "edtcomds_tit_pensii"}),
      model("-Z. -Editari Plati restante-titulari/surse  ", 'Z', nobody, C{}),
      model("-Z1.  -Formulare 40 Partea I  ", 'Z', everyRole, C{"sel", "vecobtds", "edtcomds_f40", "editare40"}),
      model("-Z2.  -Formulare 40 Partea II/Anexa 30b.1  ", 'Z', everyRole,
            C{"sel", "vecspl_tit", "edtsit_tit_f40", "editare73"}),
      {EdtBar::Kind::exit, "-Iesire", 'I', everyRole, {}},
  };
}

// The old "lis3" files go before the first step, so that a listing left by an earlier model cannot
// be taken for the new one. The steps then run in chain order: "-A." starts sel, then vecobt, then
// edtmac.
void edtsel(Run& run, const EdtBar& bar) {
  deleteLis3(run);
  for (const std::string& step : bar.chain) startModule(run, step);
}

void edt(Run& run) {
  sk::Terminal& t = *run.terminal;
  // Kept in a local variable so that the F1 help lasts for the whole menu loop and ends with
  // edt().
  sk::KeyTrap f1(t, sk::key::F1, [&t] { helpe(t); });
  drawEntry(t);
  // Built once and kept until edt() returns, since the chosen bar is used by reference while its
  // chain runs.
  const std::vector<EdtBar> bars = edtBars();
  sk::PopupMenu edtp(t, kPopupTop, kPopupLeft, kPopupTitle);
  for (const EdtBar& b : bars) {
    if (b.kind == EdtBar::Kind::heading) {
      // A heading must be added as well, though it starts nothing: without it the numbers given by
      // choose() would no longer fit `bars`.
      edtp.add(sk::Bar::heading(b.prompt));
      continue;
    }
    Rule open = b.open;
    // The test handed to the menu is the reverse of the rule: true means the bar is closed to this
    // role. It reads `run` by reference, so it sees the role held when it is called.
    edtp.add(sk::Bar::choice(b.prompt, b.hot, [&run, open] { return !open(run); }));
  }
  edtp.onEsc(sk::OnEsc::ShowAgain);
  for (;;) {
    int i = edtp.choose();
    // A negative number stands for no bar and must not reach the index below; the menu is simply
    // shown again.
    if (i < 0) continue;
    const EdtBar& b = bars[static_cast<size_t>(i)];
    edtsel(run, b);
    // Tested after edtsel, so leaving through "-Iesire" also deletes the "lis3" files, its chain
    // being empty.
    if (b.kind == EdtBar::Kind::exit) break;
    t.screen().clear();
  }
  t.screen().clear();
}

}  // namespace kempa::output
