// The capture: the batch list, the opening in its order (the open-row rules, the pending table
// and the term index made when missing, the opens, the form table and the variant check), then
// the bar menu `actm` with its pop-ups `actmt` and `actme`, the F1 page and the take-over.
#include "batches/act_sortds.h"

#include "batches/act_sortds_impl.h"
#include "batches/blocaj.h"
#include "common/erori.h"
#include "common/registry.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace kempa::batches {

namespace capture {

namespace {

constexpr const char* kModule = "act_sortds";
constexpr const char* kTitle = "PRELUARE/ACTUALIZARE INDICATORI";
constexpr const char* kChoose = "Alegere:ENTER";
constexpr const char* kNoBatch = "Nu exista loturi (LOT*.DBF) in directorul de lucru";
constexpr const char* kNoVariant = " Varianta nedefinita in fis.VARIANTE  ";
constexpr const char* kNoVariantPrompt = "Tastati ENTER, ADAUGATI VARIANTA in fis.Variante ";
constexpr const char* kLot = "Lot:";
constexpr const char* kVarianta = "Varianta:";
// One string per screen row: actecr writes these from row 29 down with a loop bound fixed at 5, so
// a line added here also needs that bound raised.
constexpr const char* kFoot[] = {
    "F1=Afisare indicatori,Iesire ESC",
    "Home=indicator specificat, se alege cu sageti TIP INDICATOR,apoi ENTER",
    "cod indicator (CCCC(capitol)TT(titlu)AA(articol)EE(alineat)) sau",
    "              (CCCC(capitol)SS(subcapitol)PP(paragraf)),     sau",
    "              (FF(formular)RRR(rind) sau CCCCFFRRR), apoi ENTER, apoi ESC",
};
constexpr const char* kFailed = "Operatia nu s-a efectuat.";
constexpr const char* kTakeOver1 = "Actualizare  fisier central ";
constexpr const char* kTakeOver2 = "Centralizare fisier central ";
constexpr const char* kTakeOver3 = "Sfirsit actualizare";
constexpr const char* kHelpTitle = "Preluare indicatori";
constexpr const char* kHelpPrompt = "Tastati Enter!";
// The adjacent literals join into one string, so each piece but the last keeps its trailing space;
// afishlp wraps the result at 90 columns.
constexpr const char* kHelp =
    "Inainte de preluarea valorilor trebuie generate loturile, in functie de ceea ce urmeaza sa "
    "se prelucreze; tipul indicatorului este esential pentru aceasta. Un lot contine valorile "
    "grupate pe ordonator de credite, formular si indicator financiar detaliat pe capitol, "
    "subcapitol, paragraf, grupa, titlu, articol si alineat. Fisierul NOMDET stabileste, pentru "
    "fiecare varianta de lucru si formular, detalierea economica si functionala a indicatorilor, "
    "iar ecranul de preluare arata aceasta detaliere pentru formularul curent. Cimpurile cheie se "
    "aleg din liste construite pe nomenclatoare. Preluarea unei sume activeaza corelatiile in care "
    "participa indicatorul ei.";

// The pop-up of actexc passes the negation of this to its "centralizare" choice, so the test is
// made against the role in `run` when the menu asks for it.
bool mayTakeOver(const Run& run) {
  return run.parol == Role::administrator || run.parol == Role::statements_office ||
         run.parol == Role::financial_execution_office;
}

}  // namespace

Capture::Capture(Run& run, const CaptureProbe& probe)
    : run_(run), term_(*run.terminal), probe_(probe), step_(run) {}

// Runs the whole session in a fixed order: opening, recovery, form table, menus, last marking,
// close. Each early return after the first open goes through closeTables, which copes with tables
// not yet opened.
void Capture::run() {
  sc::Surface& s = term_.screen();
  s.clear();
  s.put(1, (s.cols() - static_cast<int>(std::string(kTitle).size())) / 2, kTitle, sc::attr::Bold);
  sc::KeyTrap help(term_, sc::key::F1, [this] { afishlp(); });
  {
    // The handler covers the opening alone and is removed on each way out of this block; later
    // failures arrive as exceptions and are caught where they matter.
    HandlerScope handler(run_, erori, kModule);
    run_.varer = 0;  // an earlier module's failure is not this capture's
    // Opened ahead of the other tables because actdbf hands it to blocaj before openTables runs.
    if (!step_.open("nomdet", "use " + run_.cale + "nomdet order varfor shared", [&] {
          nomdet_ = tb::Table::open(run_.shared("nomdet"));
          nomdet_.setOrder("varfor");
        })) {
      handler.remove();
      return closeTables();
    }
    // The order matters: actdbf sets `code_` and `batchFile_`, from which openTables builds its
    // file names, and a failed choice skips the opens.
    if (!actdbf() || !openTables()) {
      handler.remove();
      return closeTables();
    }
    handler.remove();
  }
  try {
    // Must come before any new entry is queued: actcor ends by dropping all of this batch's rows
    // from `actq`, so entries left there unmarked would be lost with them.
    recover();
    forms_ = actcol(variante_, nomcol_, code_.variant);
  } catch (const Error& e) {
    failed(e);
    return closeTables();
  }
  // No `variante` row begins with this variant, so there is no form to walk; the operator is told
  // and the capture ends before the menus.
  if (forms_.entries.empty()) {
    message({kNoVariant + code_.variant}, false, kNoVariantPrompt);
    s.clear();
    return closeTables();
  }
  actecr();
  actdef();
  // Before closeTables, because marking needs the term index, `corel`, the pending table and
  // `actq` open. After a take-over both calls find nothing left to do.
  markLeft();
  closeTables();
  area_.reset();
  bar_.reset();
  s.clear();
}

// -- The batch list and the rules of the batch ----------------------------------------------

bool Capture::actdbf() {
  std::vector<std::string> files = listBatches(run_.workdir);
  if (files.empty()) {
    sc::tell(term_, {kNoBatch});
    return false;
  }
  for (;;) {
    // The list is two rows taller than the number of files, up to 20: 5 files give 7 rows, 18 or
    // more give 20. Leaving it without a choice shows it again, so the loop ends only with a batch
    // chosen.
    sc::PickList list(term_, {4, 40, std::min<int>(20, static_cast<int>(files.size()) + 2), 20}, kChoose, files);
    sc::ListResult r = list.choose();
    if (r.how == sc::Exit::Enter && r.index >= 0) {
      batchFile_ = files[static_cast<size_t>(r.index)];
      break;
    }
  }
  code_ = *codeOfFile(batchFile_);
  // The open-row rules work on the file by its path, before openTables opens the same batch as
  // `batch_`.
  return step_.open(lotName(code_), "do blocaj", [&] { blocaj(run_.local(batchFile_), nomdet_); });
}

bool Capture::openTables() {
  const std::string lot = lotName(code_);
  bool made = step_.open("var" + code_.code(), "copy structure varx to var" + code_.code(),
                         [&] { ensurePendingTable(); });
  // `made` stands on the right of && so that the term index is attempted even when the pending
  // table failed; the opens below need both files.
  made = step_.open("dfi" + code_.variant, "copy structure dfixx to dfi" + code_.variant,
                    [&] { ensureTermIndex(); }) && made;
  if (!made) return false;
  // Opens a table and sets its order as one step, so a missing tag counts as a failed open. `name`
  // and `tag` also build the command text given to the step.
  auto open = [&](tb::Table& t, const std::filesystem::path& file, const std::string& name, const std::string& tag,
                  tb::Access access) {
    return step_.open(name, "use " + name + " order " + tag, [&] {
      t = tb::Table::open(file, {access});
      t.setOrder(tag);
    });
  };
  // Here too the call comes first and `ok` last: each table is tried even after an earlier one
  // failed, and a single failure still makes the result false.
  bool ok = open(batch_, run_.local(batchFile_), lot, "k2", tb::Access::Shared);
  ok = open(var_, run_.shared("var" + code_.code()), "var" + code_.code(), "unitfz", tb::Access::Shared) && ok;
  ok = open(dfi_, run_.shared("dfi" + code_.variant), "dfi" + code_.variant, "find", tb::Access::Shared) && ok;
  ok = open(variante_, run_.shared("variante"), "variante", "kvar", tb::Access::Shared) && ok;
  ok = open(nomind_, run_.shared("nomind"), "nomind", "cheie1", tb::Access::Shared) && ok;
  ok = open(nomopc_, run_.shared("nomopc"), "nomopc", "cheie1", tb::Access::Shared) && ok;
  ok = open(nomcol_, run_.shared("nomcol"), "nomcol", "cheie1", tb::Access::Shared) && ok;
  ok = open(corel_, run_.shared("corel"), "corel", "cor", tb::Access::Shared) && ok;
  ok = open(nomform_, run_.shared("nomform"), "nomform", "codform", tb::Access::Shared) && ok;
  ok = open(nomtipi_, run_.shared("nomtipi"), "nomtipi", "tipind", tb::Access::Shared) && ok;
  ok = open(indlot_, run_.local("indlot"), "indlot", "indl", tb::Access::Exclusive) && ok;
  // The operands are reversed on purpose: `indlot` is emptied only when all the opens above
  // succeeded.
  ok = ok && step_.run("indlot", "zap", [&] { indlot_.zap(); });
  // No order is set, since the journal is read from its first row to its last; dropQueued later
  // packs or zaps it.
  ok = step_.open("actq", "use actq exclusive",
                  [&] { actq_ = tb::Table::open(run_.local("actq"), {tb::Access::Exclusive}); }) && ok;
  // `varer` is checked as well as the results; run() cleared it before the first open, so a
  // nonzero value belongs to this opening.
  return ok && run_.varer == 0;
}

void Capture::closeTables() {
  // May be called repeatedly, as closed tables are passed over. The try is inside the loop so that
  // one failing close does not leave the tables after it open.
  for (tb::Table* t : {&nomdet_, &batch_, &var_, &dfi_, &variante_, &nomind_, &nomopc_, &nomcol_, &corel_,
                       &nomform_, &nomtipi_, &indlot_, &actq_}) {
    if (!t->isOpen()) continue;
    try {
      t->close();
    } catch (const Error&) {
      // Closing after a failure: what could be written is written.
    }
  }
  // Tells markLeft that its tables are gone, even if the queue still holds entries.
  tablesClosed_ = true;
}

// -- Screen and menus ----------------------------------------------------------------------

void Capture::actecr() {
  sc::Surface& s = term_.screen();
  s.clear();
  s.put(1, 1, std::string(kLot) + code_.number + " " + kVarianta + code_.variant);
  for (int i = 0; i < 5; ++i) s.put(kFootRow + i, 1, kFoot[i]);
  // Made once and reused. The frame adds two rows to the 24 inside: 26 rows from row 2 end at row
  // 27, just above the pause field on row 28.
  if (!area_) area_ = std::make_unique<sc::Window>(term_, sc::Rect{kAreaTop, 0, kAreaRows + 2, s.cols()});
  area_->clear();
}

void Capture::actdef() {
  bar_ = std::make_unique<sc::BarMenu>(term_, 0, 1);
  bar_->add("Titulari/Indicatori", 'T');
  bar_->add("Iesire", 's');
  bar_->onEsc(sc::OnEsc::ShowAgain);
  for (;;) {
    // The result follows the order of the add calls, 0 then 1, and the same numbers go to
    // popupCorner in acttex and actexc. Esc only shows the bar again, so the way out is through
    // actexc.
    int pad = bar_->choose();
    if (pad == 0) {
      // acttex loops by itself and returns false after its "Iesire", so the body has nothing to
      // do.
      while (acttex()) {
      }
      area_->clear();
    } else if (pad == 1) {
      return actexc();
    }
  }
}

bool Capture::acttex() {
  auto [top, left] = bar_->popupCorner(0);
  sc::PopupMenu m(term_, top, left);
  m.add(sc::Bar::heading("ACTUALIZARE  "));
  m.add(sc::Bar::separator("============ "));
  m.add(sc::Bar::heading("-Inceput     "));
  // Headings and separators take positions too, so the index of each choice is kept from add
  // instead of being written as a number.
  const int lot = m.add(sc::Bar::choice("   Lot       ", '\0'));
  m.add(sc::Bar::heading("-Titular     "));
  const int specified = m.add(sc::Bar::choice("Specificat ", '\0'));
  m.add(sc::Bar::heading("-  NOU       "));
  const int added = m.add(sc::Bar::choice("tit/indicator", '\0'));
  m.add(sc::Bar::heading("-Stergere    "));
  const int zeroHolder = m.add(sc::Bar::choice("   Titular  ", '\0'));
  const int zeroForm = m.add(sc::Bar::choice("   Formular ", '\0'));
  m.add(sc::Bar::heading("-Afisare    "));
  const int browse = m.add(sc::Bar::choice("   Lot      ", '\0'));
  m.add(sc::Bar::heading("-Statistica "));
  const int stats = m.add(sc::Bar::choice("   Lot      ", '\0'));
  const int exit = m.add(sc::Bar::choice("Iesire", 's'));
  m.onEsc(sc::OnEsc::ShowAgain);
  for (;;) {
    int i = m.choose();
    if (i == exit) {
      area_->clear();
      return false;
    }
    try {
      // The two walks differ only in their kind, and the two zeroings only in scope: true for the
      // whole holder, false for one form.
      if (i == lot) acttop(WalkKind::lot);
      else if (i == specified) acttop(WalkKind::specified);
      else if (i == added) acttsp();
      else if (i == zeroHolder) actsgt(true);
      else if (i == zeroForm) actsgt(false);
      else if (i == browse) actafl();
      else if (i == stats) actsts();
    } catch (const Error& e) {
      // The step ends at its failure; what it wrote before stays, and what it queued (in
      // memory and in `actq`) is marked by the next processing.
      failed(e);
    }
  }
}

void Capture::actexc() {
  auto [top, left] = bar_->popupCorner(1);
  sc::PopupMenu m(term_, top, left);
  m.add(sc::Bar::heading("ACTUALIZARE    "));
  m.add(sc::Bar::heading("actualizare    "));
  // The predicate is true for roles that may not take over.
  const int central = m.add(sc::Bar::choice("centralizare", 'c', [this] { return !mayTakeOver(run_); }));
  const int exit = m.add(sc::Bar::choice("Iesire", 's'));
  m.onEsc(sc::OnEsc::ShowAgain);
  for (;;) {
    int i = m.choose();
    if (i == exit) return;
    if (i == central) takeOver();
  }
}

// The central update needs every table of the capture closed; afterwards only it and "Iesire"
// are left.
void Capture::takeOver() {
  area_->clear();
  // Marks are written before the tables close and before `actdat` starts; an entry that fails here
  // stays in `actq`.
  markLeft();
  closeTables();
  area_->put(kHeadLines, 2, kTakeOver1);
  // `actcen` is started only when `actdat` reports success.
  if (startModule(run_, "actdat", {code_.variant, code_.number})) {
    area_->put(kHeadLines + 1, 2, kTakeOver2);
    startModule(run_, "actcen");
  }
  area_->put(kHeadLines + 2, 2, kTakeOver3);
}

void Capture::markLeft() {
  // A failed actcor leaves `queue_` filled. If that happens in takeOver, run() calls this again
  // with the tables closed, and the first test stops it from marking through them.
  if (tablesClosed_ || queue_.empty()) return;
  try {
    actcor();
  } catch (const Error& e) {
    failed(e);  // `actq` keeps the entries for the next opening
  }
}

void Capture::afishlp() {
  sc::showHelp(term_, kHelpTitle, {sc::wrapText(kHelp, 90)}, kHelpPrompt);
}

// Keeps the first 100 bytes of the error text, then adds the line saying that the operation was
// not done.
void Capture::failed(const Error& e) { sc::tell(term_, {e.message().substr(0, 100), kFailed}); }

void Capture::message(std::vector<std::string> lines, bool beep, const std::string& prompt) {
  sc::MessageBox box(term_, std::move(lines));
  box.prompt(prompt);
  if (beep) box.beep();
  box.waitKey();
}

}  // namespace capture

// An empty probe is enough: the points of the capture test it before calling.
void act_sortds(Run& run) { act_sortds(run, {}); }

void act_sortds(Run& run, const CaptureProbe& probe) { capture::Capture(run, probe).run(); }

}  // namespace kempa::batches
