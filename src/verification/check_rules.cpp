// The period checks of the treasury, revenue, monthly-data and total-column families as rule
// tables over the common frame, and the total-column correction.
#include <map>

#include "common/guard.h"
#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/screen/screen.h"
#include "verification/balance.h"
#include "verification/check_rules.h"

namespace kempa::verification::checks {

namespace {

namespace tb = kempa::table;
namespace sc = kempa::screen;

// Describes period checks as data, keeps them in one table built on first use, and binds their
// names to the frame that runs them. build() appends its own checks as an all-units check followed
// by its one-unit twin, then takes in the other families. registerChecks() hands out commands that
// refer to entries inside that table, so the table must stay unchanged once built. corecttot()
// stands apart: it rewrites the total columns of a batch, and is reached both as a command and
// through the question that ends the total-column check.
const std::vector<std::string> kTypes123 = {"01", "02", "03"};
const std::vector<std::string> kNotChapters = {"50", "98", "99"};

// The two checks of a pair with the one-unit twin's own title and end message.
void pair(std::vector<Check>& all, Check c, const std::string& oneName, const std::string& oneTitle = {},
          const std::string& oneEnd = {}) {
  // An empty oneTitle or oneEnd leaves the text copied from `c`, so a caller passes just what
  // differs.
  twins(all, std::move(c), oneName, [&](Check& one) {
    if (!oneTitle.empty()) one.title = oneTitle;
    if (!oneEnd.empty()) one.endMessage = oneEnd;
  });
}

constexpr const char* kTotalsEnd = "SFARSIT VERIFICARE TOTALURI; URMEAZA CORECTAREA";
constexpr const char* kTotalsAsk = "DORITI CORECTAREA AUTOMATA A COLOANELOR DE TOTAL (d/n)?";

// The end of the total-column check: the question and, on "d", the correction.
void offerCorrection(Run& run, Open& o, const Check&, bool anyShown) {
  // With no difference shown there is nothing to correct, so the question is skipped.
  if (!anyShown) return;
  sc::Surface& s = run.terminal->screen();
  s.clear();
  s.put(10, 10, kTotalsEnd);
  sc::Field(s, 12, 0, kContinue, 1).endWhenFull().read();
  // An answer other than "d", "n" or Esc asks again; the loop has no default choice.
  for (;;) {
    sc::FieldResult r = sc::Field(s, 14, 10, kTotalsAsk, 1).endWhenFull().read();
    if (r.how == sc::Exit::Esc || r.text == "n") break;
    if (r.text == "d") {
      s.clear();
      // The frame still restricts the batch to the check's forms here, and its own lifting comes
      // after this callback returns.
      o.batch.clearFilter();
      Step(run).run("lot" + o.nl + o.lu, "corectare totaluri", [&] { corecttot(o.batch); });
      break;
    }
  }
  s.clear();
}

std::vector<Check> build() {
  std::vector<Check> all;

  Check tot;
  tot.name = "veritott";
  tot.title = "VERIFICARE COL03. TOTAL-DREPTURI CONSTATATE/COL08. ANGAJAMENTE LEGALE DE PLATIT";
  tot.captions = {"                        col03       v- col04+col05/            dif",
                  "                        col08         ch-col06-col07"};
  tot.qualify = {{"20"}, {"21"}};
  // These are the formulas corecttot() writes, so the two must change together. With columns 04 =
  // 100, 05 = 20 and 03 = 110 on form 20, the line shows 110, 120 and -10, and the correction
  // stores 120.
  tot.comparisons = {{"20", "", col(3), {{4, 1}, {5, 1}}}, {"21", "", col(8), less(6, 7)}};
  tot.line = Line::codeOnly;
  tot.width = 13;
  tot.header = Header::sectorAndCode;
  tot.unitChangeWait = "tasatati enter";
  tot.after = offerCorrection;
  // Copied before any one-unit change, so both checks share rules and callback and differ in name,
  // first caption and unit choice.
  Check totOne = tot;
  totOne.captions[0] = "                        col03/      v- col04+col05/            dif";
  totOne.name = "veritot";
  totOne.oneUnit = true;
  all.push_back(tot);
  all.push_back(totOne);

  const std::string treasuryTitle = "VERIFICARE REALIZARI-CHELT.TREZORERII";
  const std::string treasuryEnd = "SFARSIT VERIFICARE TREZORERII";
  const std::vector<Comparison> treasuryPairs = {{"20", "06/13", col(6), col(13)},
                                                 {"21", "07/13", col(7), col(13)}};
  Check trz = listed("veriftrt_m", treasuryTitle, "ll2", "DIFTREZ");
  // The lists are, in order, indicator types, characters 3-4 of the code, and characters 1-2 to
  // leave out. On form 21, type "01" with code "6502" passes, while "5002" is refused for its
  // "50".
  trz.qualify = {{"20", kTypes123, false, {"01", "02", "03", "04", "05", "08", "10", "20"}},
                 {"21", {"01", "02", "03", "10", "13", "14"}, false,
                  {"01", "02", "03", "04", "05", "06", "07", "08", "10", "20"}, kNotChapters}};
  trz.comparisons = treasuryPairs;
  trz.endMessage = treasuryEnd;
  pair(all, trz, "veriftr_m");

  Check ven = listed("verift_ven", "VERIFICARE VENITURI", "ll2", "DIFVEN");
  ven.qualify = {{"20"}};
  ven.comparisons = {{"20", "04/09", col(4), col(9)}};
  ven.endMessage = "SFARSIT VERIFICARE VENITURI";
  pair(all, ven, "verif_ven");

  Check t56;
  t56.name = "veriftrt";
  t56.title = treasuryTitle;
  // Built without listed(), so this check names no difference table or layout; its source lists
  // are also shorter than those of the listed treasury check above.
  t56.qualify = {{"20", kTypes123, false, {"01", "02", "03", "04", "05", "08"}, {"48"}},
                 {"21", {"01", "10"}, false, {"01", "02", "03", "04", "05", "06", "07", "08"}, kNotChapters}};
  t56.comparisons = treasuryPairs;
  t56.endMessage = treasuryEnd;
  pair(all, t56, "veriftr");

  const std::string monthNotice = "Se poate lista fisierul DIFluna.PDF";
  Check qm = listed("veriflunart_a", "VERIFICARE REALIZARI-CHELT.LUNARE-DDS TRIMx", "ll3", "DIFlunaa");
  qm.qualify = {{"20", kTypes123, false, {"10", "20"}, {"48"}},
                {"21", {"09", "14", "30", "50"}, true, {"06", "07", "10", "20"}, kNotChapters}};
  // Column 13 is taken off first: 06 = 500 and 13 = 120 give 380, which is compared with column
  // 15.
  qm.comparisons = {{"20", "06-13/15", less(6, 13), col(15)}, {"21", "07-13/15", less(7, 13), col(15)}};
  qm.notice = monthNotice;
  pair(all, qm, "veriflunar_a");

  Check mm = listed("veriflunart", "VERIFICARE REALIZARI-CHELT.LUNARE(LUNA CURENTA-LUNA PRECEDENTA)", "ll3", "DIFluna");
  mm.qualify = {{"20"}, {"21"}};
  // A fall is what gets reported: 06 = 300 against 14 = 350 gives -50 and is shown, while 400
  // against 350 passes.
  mm.comparisons = {{"20", "06/14", col(6), col(14), Reported::belowZero},
                    {"21", "07/14", col(7), col(14), Reported::belowZero}};
  mm.endMessage = "SFARSIT VERIFICARE LUNA CURENTA-LUNA PREC. ;";
  mm.notice = monthNotice;
  pair(all, mm, "veriflunar", "VERIFICARE REALIZARI-CHELT.LUNARE(LUNA CURENTA-LUNA PREC.)",
       "SFARSIT VERIFICARE LUNA CURENTA-LUNA PREC.");

  addTitle85(all);
  addCommitments(all);
  addPlan(all);
  // Names should stay unique across the families, because findCheck() returns the first match and
  // would hide a later one.
  for (Check& c : balance::balanceChecks()) all.push_back(std::move(c));
  return all;
}

}  // namespace

Member col(int c) { return {{c, 1}}; }
Member less(int a, int b) { return {{a, 1}, {b, -1}}; }

// The result has no rows or comparisons yet; the caller must fill `qualify` and `comparisons`
// before adding it to the table.
Check listed(const std::string& name, const std::string& title, const std::string& table, const std::string& layout) {
  Check c;
  c.name = name;
  c.title = title;
  c.table = table;
  c.layout = layout;
  c.listing = Listing::printer;
  return c;
}

void twins(std::vector<Check>& all, Check c, const std::string& oneName, const std::function<void(Check&)>& twin) {
  // The copy is taken before `c` is moved into the table. `twin` runs after the name and unit flag
  // are set, so it has the last word on them.
  Check one = c;
  one.name = oneName;
  one.oneUnit = true;
  if (twin) twin(one);
  all.push_back(std::move(c));
  all.push_back(std::move(one));
}

const std::vector<Check>& checkTable() {
  // A function-local static is built once, on the first call, and lives to the end of the program,
  // which keeps pointers from findCheck() and the references held by commands valid.
  static const std::vector<Check> all = build();
  return all;
}

const Check* findCheck(const std::string& name) {
  for (const Check& c : checkTable())
    if (c.name == name) return &c;
  return nullptr;
}

void corecttot(tb::Table& batch, const std::function<void(long)>& probe) {
  // Field positions are looked up once, ahead of the loop. Columns 03 and 08 are written but never
  // read, so running the correction twice gives the same totals.
  const int ff = batch.field("codform");
  const int v3 = batch.field("val03"), v4 = batch.field("val04"), v5 = batch.field("val05");
  const int v6 = batch.field("val06"), v7 = batch.field("val07"), v8 = batch.field("val08");
  // Each row is corrected on its own, so the rows go in stored order (read and written in
  // stretches) unless the order's tag leaves rows out.
  const std::string order = batch.order();
  // Stays true when no order is set, since no tag then matches the empty name.
  bool whole = true;
  for (const tb::TagSpec& t : batch.tags())
    if (equalNoCase(t.name, order)) whole = t.forExpr.empty();
  if (whole) batch.setOrder("");
  try {
    long n = 0;
    for (batch.goTop(); !batch.eof(); batch.skip()) {
      const std::string form = batch.str(ff);
      if (form == "20") batch.setNum(v3, batch.num(v4) + batch.num(v5));
      else if (form == "21") batch.setNum(v8, batch.num(v6) - batch.num(v7));
      else continue;
      // Rows of other forms have already gone on to the next, so the count passed to `probe`
      // covers corrected rows alone.
      if (probe) probe(++n);
    }
    batch.flush();
  } catch (const Error&) {
    // A failure while restoring the order is swallowed so that the rethrow below still carries the
    // first error. Rows written before the failure are not put back.
    try {
      batch.setOrder(order);
    } catch (const Error&) {
    }
    throw;
  }
  batch.setOrder(order);
  batch.goTop();
}

void registerChecks(Registry& r) {
  for (const Check& c : checkTable())
    r.add(c.name, [&c](Run& run) {
      // Without a held batch the command does nothing.
      if (Open* o = heldOpen(run)) runCheck(run, *o, c);
    });
  balance::registerBalance(r);
  r.add("corecttot", [](Run& run) {
    if (Open* o = heldOpen(run)) Step(run).run("lot" + o->nl + o->lu, "corectare totaluri", [&] { corecttot(o->batch); });
  });
}

}  // namespace kempa::verification::checks
