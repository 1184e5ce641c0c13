// The period checks over small batches: the frame (Esc, unit choice, pages, listing, failures)
// as tables of cases, the total-column check with its correction, and the rule tables of the
// treasury, revenue and monthly-data checks.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/registry.h"
#include "platform/base/fsname.h"
#include "platform/base/text.h"
#include "platform/report/printer.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"
#include "verification/checks.h"
#include "checks_fixture.h"

namespace kempa::verification::test {
namespace {

namespace tb = kempa::table;
using checks::findCheck;

// Shown only where a total disagrees with its parts; the tests below check both its presence and
// its absence.
constexpr const char* kAsk = "DORITI CORECTAREA AUTOMATA A COLOANELOR DE TOTAL (d/n)?";

// The vectors give columns from 01 on. Form 20 keeps col03 = col04 + col05 and form 21 keeps col08
// = col06 - col07, so unit 1 is off by 100 - (60 + 30) = 10 and by 50 - (80 - 20) = -10. Unit 2 is
// off only in form 20, 10 against 2; its 5 - 1 = 4 agrees.
TEST_F(Checks, TotalColumnsShownAndCorrectedEverywhereMarksKept) {
  row("1", "0000000001", "20", "01", "0201", {"0", "0", "100", "60", "30"});
  row("1", "0000000001", "21", "01", "5101", {"0", "0", "0", "0", "0", "80", "20", "50"});
  row("2", "0000000002", "20", "01", "0201", {"0", "0", "10", "1", "1"});
  row("2", "0000000002", "21", "01", "5101", {"0", "0", "0", "0", "0", "5", "1", "4"});
  prepare();
  // Joins the octv of the rows in walk order, so a mark that is lost, changed or moved to another
  // row alters the string.
  auto marks = [this] {
    std::string m;
    for (o_.batch.goTop(); !o_.batch.eof(); o_.batch.skip()) m += o_.batch.num("octv").toString(0);
    return m;
  };
  // A nonzero mark on the first row, so that a correction clearing octv would show in the
  // comparison at the end.
  o_.batch.goTop();
  o_.batch.setNum("octv", Decimal(1));
  const std::string before = marks();
  // The first unit of the choice, the final prompt, the end message, "D" refused, then "d".
  term_.press(key::Enter).press(key::Enter).press(key::Enter).type("D").type("d");
  EXPECT_EQ(check("veritot"), checks::Ended::done);
  // Nothing left over means the capital "D" was read and refused and the small "d" was taken as
  // the answer.
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_TRUE(term_.showed("Titular:1001 SCOALA 1"));
  EXPECT_TRUE(term_.showed("0201           100            90            10"));
  EXPECT_TRUE(term_.showed("5101            50            60           -10"));
  EXPECT_TRUE(term_.showed("SFARSIT VERIFICARE TOTALURI; URMEAZA CORECTAREA"));
  EXPECT_TRUE(term_.showed(kAsk));
  EXPECT_EQ(val(kUnit1, "20", "0201", 3), Decimal(90));
  EXPECT_EQ(val(kUnit1, "21", "5101", 8), Decimal(60));
  // Unit 2 was not the one chosen and its difference was never displayed, yet its total becomes 1
  // + 1 = 2: the check walks one unit, the correction the whole batch.
  EXPECT_EQ(val(kUnit2, "20", "0201", 3), Decimal(2));
  EXPECT_EQ(o_.batch.count(), 4);  // the restriction is lifted
  EXPECT_EQ(marks(), before);
}

TEST_F(Checks, TotalColumnsAgreeingAskNothingAndEscDoesNotCorrect) {
  row("1", "0000000001", "20", "01", "0201", {"0", "0", "90", "60", "30"});
  prepare();
  // One key is enough when every total agrees; the run further down, with a difference, gets
  // three.
  term_.press(key::Enter);
  EXPECT_EQ(check("veritott"), checks::Ended::done);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_FALSE(term_.showed(kAsk));
  EXPECT_TRUE(term_.showed("Tastati o tasta")) << seen();  // the page prompt says what it waits for

  o_.batch.setOrder("titind");
  o_.batch.goTop();
  // 7 against 60 + 30 = 90 makes the same row fail, so the second run reaches the question.
  o_.batch.setNum("val03", Decimal(7));
  // Unit header by sector and code; the final prompt, the end message, Esc at the question.
  term_.press(key::Enter).press(key::Enter).press(key::Esc);
  EXPECT_EQ(check("veritott"), checks::Ended::done);
  EXPECT_TRUE(term_.showed("Titular: 1 0000000001"));
  // Still 7 and not 90: Esc at the question declines the correction, while the check itself still
  // ends as done.
  EXPECT_EQ(val(kUnit1, "20", "0201", 3), Decimal(7));
}

// Which rows each rule table examines: form, type, code -> treasury, revenue, monthly
// treasury, quarter-versus-month.
TEST(CheckRules, QualifyingSets) {
  // One row's identity and whether each of four rule sets should examine it; the values in the
  // columns play no part here.
  struct C {
    std::string form, type, code;
    bool trz, ven, t56, qm;
  };
  // The chapter is the start of the code and the source its end. The same source can count
  // differently by form and type: 06 is left out of the treasury check in form 20, but admitted in
  // form 21 for types 02 and 10 and refused for type 09.
  const std::vector<C> cases = {
      {"20", "01", "0210", true, true, false, true},     // source 10
      {"20", "02", "0220", true, true, false, true},     // source 20
      {"20", "01", "4801", true, true, false, false},    // chapter 48
      {"20", "03", "0108", true, true, true, false},
      {"20", "04", "0101", false, true, false, false},   // type 04
      {"20", "01", "0206", false, true, false, false},   // source 06
      {"21", "02", "5101", true, false, false, false},
      {"21", "14", "5101", true, false, false, false},
      {"21", "10", "5101", true, false, true, false},
      {"21", "01", "5001", false, false, false, false},  // chapter 50
      {"21", "01", "9906", false, false, false, false},
      {"21", "02", "5106", true, false, false, true},
      {"21", "10", "5106", true, false, true, true},
      {"21", "09", "5106", false, false, false, false},
      {"21", "30", "5110", false, false, false, false},
      {"21", "50", "5120", false, false, false, false},
      {"21", "02", "5111", false, false, false, false},  // source 11
      {"21", "01", "5109", false, false, false, false},
  };
  // A row is examined when at least one entry of the check's qualify list has its form and admits
  // its type and code. The name must be one that findCheck knows, as the result is used directly.
  auto examined = [](const char* name, const C& c) {
    for (const checks::Qualify& q : findCheck(name)->qualify)
      if (q.form == c.form && q.admits(c.type, c.code)) return true;
    return false;
  };
  for (const C& c : cases) {
    const std::string at = c.form + " " + c.type + " " + c.code;
    // Two checks that share a rule set are held to the same expected column, so a change made to
    // only one of them fails here.
    EXPECT_EQ(examined("veriftrt_m", c), c.trz) << at;
    EXPECT_EQ(examined("veriftr_m", c), c.trz) << at;
    EXPECT_EQ(examined("verift_ven", c), c.ven) << at;
    EXPECT_EQ(examined("veriftrt", c), c.t56) << at;
    EXPECT_EQ(examined("veriflunart_a", c), c.qm) << at;
    EXPECT_EQ(examined("veriflunar_a", c), c.qm) << at;
  }
}

// Form 21 compares col07 with col13, form 20 col06 with col13. Of the five rows two are not
// examined, which leaves one difference for each of the three units: 500 - 400, 100.01 - 100 and 0
// - 5.
TEST_F(Checks, TreasuryRowsPagesListingAndTheCent) {
  row("1", "0000000001", "21", "01", "5101", {"0", "0", "0", "0", "0", "0", "500", "0", "0", "0", "0", "0", "400"});
  row("1", "0000000001", "21", "01", "5001", {"0", "0", "0", "0", "0", "0", "500"});  // chapter 50
  row("1", "0000000001", "22", "01", "5101", {"0", "0", "0", "0", "0", "0", "500"});  // another form
  row("2", "0000000002", "20", "01", "0201", {"0", "0", "0", "0", "0", "100.01", "0", "0", "0", "0", "0", "0", "100"});
  row("3", "0000000003", "20", "02", "0201", {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "5"});
  prepare();
  // Two unit changes, the final prompt, the end message, the print dialog straight through.
  term_.press(key::Enter, 4).press(key::Enter, 3);
  EXPECT_EQ(check("veriftrt_m"), checks::Ended::done);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(rows(o_.ll2), (std::vector<std::string>{"01|5101|0000000001|500.00|400.00|100.00|07/13",
                                                    "01|0201|0000000002|100.01|100.00|0.01|06/13",
                                                    "02|0201|0000000003|0.00|5.00|-5.00|06/13"}));
  EXPECT_TRUE(term_.showed("Titular: 0000000001 1001 SCOALA 1"));
  EXPECT_TRUE(term_.showed("Titular: 0000000003 ** **"));  // unknown to the register
  // The screen shows whole units, so the difference of 0.01 appears as 0, while ll2 and the
  // listing keep the cent.
  EXPECT_TRUE(term_.showed("06/13               100            100              0"));
  EXPECT_TRUE(term_.showed("SFARSIT VERIFICARE TREZORERII"));
  ASSERT_EQ(printer_.jobs().size(), 1u);
  EXPECT_NE(printer_.jobs()[0].text.find("0,01"), std::string::npos);
  EXPECT_NE(printer_.jobs()[0].text.find("-5,00"), std::string::npos);
  EXPECT_EQ(o_.batch.count(), 5);

  // Esc between the units: the rows so far stay, no end message, nothing printed.
  term_.press(key::Esc);
  EXPECT_EQ(check("veriftrt_m"), checks::Ended::escaped);
  // One row and not four: the run emptied the three rows of the run before it, then wrote unit 1's
  // difference before the Esc.
  EXPECT_EQ(rows(o_.ll2).size(), 1u);
  EXPECT_EQ(printer_.jobs().size(), 1u);
  EXPECT_EQ(o_.batch.count(), 5);

  // The monthly treasury check leaves ll2 as it found it and prints nothing.
  term_.press(key::Enter, 4);
  EXPECT_EQ(check("veriftrt"), checks::Ended::done);
  // Still the single row left by the escaped run, which shows that this check neither emptied nor
  // filled ll2.
  EXPECT_EQ(rows(o_.ll2).size(), 1u);
  EXPECT_EQ(printer_.jobs().size(), 1u);

  // A cancelled print keeps the rows.
  term_.press(key::Enter, 4).press(key::Esc);
  EXPECT_EQ(check("veriftrt_m"), checks::Ended::done);
  EXPECT_EQ(rows(o_.ll2).size(), 3u);
  EXPECT_EQ(printer_.jobs().size(), 1u);
  EXPECT_EQ(term_.pending(), 0u);
}

// Esc at the unit choice does not end the check as escaped. It goes on with no unit to walk, so
// the closing prompts and the print dialog still need their keys and an empty listing is printed.
TEST_F(Checks, OneUnitChoiceEscWalksNothingAndListsEmpty) {
  row("1", "0000000001", "20", "01", "0201", {"0", "0", "0", "7", "0", "0", "0", "0", "3"});
  prepare();
  term_.press(key::Esc).press(key::Enter, 2).press(key::Enter, 3);
  EXPECT_EQ(check("verif_ven"), checks::Ended::done);
  EXPECT_TRUE(term_.showed("Alegere ordonator"));
  EXPECT_TRUE(term_.showed("SFARSIT VERIFICARE VENITURI"));
  EXPECT_TRUE(rows(o_.ll2).empty());
  EXPECT_EQ(printer_.jobs().size(), 1u);
  EXPECT_EQ(term_.pending(), 0u);

  term_.press(key::Enter).press(key::Enter, 2).press(key::Enter, 3);
  EXPECT_EQ(check("verif_ven"), checks::Ended::done);
  // With the unit chosen, the same row gives col04 - col09 = 7 - 3 = 4.
  EXPECT_EQ(rows(o_.ll2), (std::vector<std::string>{"01|0201|0000000001|7.00|3.00|4.00|04/09"}));
}

TEST_F(Checks, MonthlyData) {
  row("1", "0000000001", "20", "01", "0201", {"0", "0", "0", "0", "0", "99.99", "0", "0", "0", "0", "0", "0", "0", "100"});
  row("1", "0000000001", "20", "01", "0202", {"0", "0", "0", "0", "0", "120", "0", "0", "0", "0", "0", "0", "0", "100"});
  row("1", "0000000001", "20", "01", "0203", {"0", "0", "0", "0", "0", "100", "0", "0", "0", "0", "0", "0", "0", "100"});
  // For the second check: col07 - col13 = 1000 - 300 = 700 against 600 in col15, a difference of
  // 100.
  row("1", "0000000001", "21", "02", "5106", {"0", "0", "0", "0", "0", "0", "1000", "0", "0", "0", "0", "0", "300", "0", "600"});
  row("1", "0000000001", "20", "01", "0206", {"0", "0", "0", "0", "0", "9"});
  // Would differ by 9 - 0 = 9 in the second check if type 09 were examined; its absence from ll3
  // shows that the row is skipped.
  row("1", "0000000001", "21", "09", "5106", {"0", "0", "0", "0", "0", "0", "9"});
  row("1", "0000000001", "21", "02", "5111", {"0", "0", "0", "0", "0", "0", "9"});
  prepare();
  term_.press(key::Enter, 2).press(key::Enter, 3);  // final prompt, end message, print
  EXPECT_EQ(check("veriflunart"), checks::Ended::done);
  EXPECT_EQ(rows(o_.ll3), (std::vector<std::string>{"01|0201|0000000001|99.99|100.00|-0.01|06/14"}));
  EXPECT_TRUE(term_.showed("SFARSIT VERIFICARE LUNA CURENTA-LUNA PREC. ;"));
  EXPECT_TRUE(term_.showed("Se poate lista fisierul DIFluna.PDF"));

  // The final prompt, then the print dialog at once.
  term_.press(key::Enter).press(key::Enter, 3);
  EXPECT_EQ(check("veriflunart_a"), checks::Ended::done);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_EQ(rows(o_.ll3), (std::vector<std::string>{"02|5106|0000000001|700.00|600.00|100.00|07-13/15"}));
  EXPECT_EQ(printer_.jobs().size(), 2u);
}

TEST_F(Checks, WithoutAPrinterNoListingIsAnnounced) {
  row("1", "0000000001", "20", "01", "0201", {"0", "0", "0", "0", "0", "99.99", "0", "0", "0", "0", "0", "0", "0", "100"});
  prepare();
  // A printer with an empty list of destinations. The row above does differ by a cent, so a
  // listing would otherwise be due; the check tells the user and still ends as done.
  report::SinkPrinter none{{}};
  run_.printer = &none;
  term_.press(key::Enter, 2).press(key::Enter);  // final prompt, end message, the printer notice
  EXPECT_EQ(check("veriflunart"), checks::Ended::done);
  EXPECT_TRUE(term_.showed("Nu este configurata nicio imprimanta."));
  EXPECT_FALSE(term_.showed("Se poate lista fisierul DIFluna.PDF"));
  // run_ outlives the local printer, so the pointer goes back to the fixture's own before `none`
  // is destroyed.
  run_.printer = &printer_;
}

TEST_F(Checks, MissingTableOrLayoutOrRefusedPrintIsToldAndTheCheckReturns) {
  row("1", "0000000001", "20", "01", "0201", {"0", "0", "0", "7"});
  prepare();
  std::filesystem::remove(run_.local("ll2.dbf"));
  // Fails with no key pressed. The handle opened by prepare() does not help, since the check goes
  // to the file by its path.
  EXPECT_EQ(check("verift_ven"), checks::Ended::failed);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("ll2"), std::string::npos);
  EXPECT_EQ(o_.batch.count(), 1);

  make("ll2", {});
  // The layout is missed only after the walk and its two prompts, so the difference found, 7
  // against 0, is already in ll2 and stays there.
  std::filesystem::remove(run_.dataDir() / "difven.lay");
  term_.press(key::Enter, 2);
  EXPECT_EQ(check("verift_ven"), checks::Ended::failed);
  EXPECT_EQ(errors_.size(), 2u);
  EXPECT_TRUE(printer_.jobs().empty());
  EXPECT_EQ(rows(o_.ll2).size(), 1u);

  printer_.refuse();
  term_.press(key::Enter, 2).press(key::Enter, 3);
  EXPECT_EQ(check("veriftrt_m"), checks::Ended::failed);
  EXPECT_EQ(errors_.size(), 3u);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Checks, ByNameInAChainEscGoesOnToTheNextLink) {
  row("1", "0000000001", "20", "01", "0201", {"0", "0", "0", "7", "0", "5", "0", "0", "3"});
  row("2", "0000000002", "20", "01", "0201", {"0", "0", "0", "7", "0", "5"});
  prepare();
  Registry reg;
  registerVerification(reg);
  run_.modules = &reg;
  {
    // Lends the open tables to the modules started by name inside this block; heldOpen gives null
    // again once it has gone out of scope.
    HoldOpen hold(run_, o_);
    term_.press(key::Esc);                                  // treasury: Esc between the units
    term_.press(key::Enter, 3).press(key::Enter, 3);        // revenue: two pages, end, print
    // True although the check was escaped: a chain takes this as the link having run, and goes on
    // to the next one.
    EXPECT_TRUE(startModule(run_, "veriftrt_m"));
    EXPECT_TRUE(startModule(run_, "verift_ven"));
  }
  EXPECT_EQ(heldOpen(run_), nullptr);
  EXPECT_EQ(term_.pending(), 0u);
  EXPECT_FALSE(term_.showed("SFARSIT VERIFICARE TREZORERII"));
  EXPECT_TRUE(term_.showed("SFARSIT VERIFICARE VENITURI"));
  // Both rows are from the revenue check, 7 - 3 and 7 - 0; the treasury row written before the Esc
  // was cleared when that check began.
  EXPECT_EQ(rows(o_.ll2).size(), 2u);
  EXPECT_EQ(printer_.jobs().size(), 1u);
  // The correlation walk afterwards finds every row in its order.
  EXPECT_EQ(o_.batch.count(), 2);
  EXPECT_EQ(upperAscii(o_.batch.order()), "TITIND");
}

// A printer that meets another process before it keeps a job: both workstations are then in
// their listing at once, each with its own difference table held.
class MeetingPrinter final : public report::Printer {
 public:
  // `out` is the write end the other process reads from, `in` the read end of the pipe it writes
  // to.
  MeetingPrinter(int out, int in) : out_(out), in_(in) {}
  std::vector<report::Destination> destinations() override { return sink_.destinations(); }
  void print(const report::PrintJob& job) override {
    char c = 'x';
    // Each side writes its byte before it waits. If both read first, neither would ever continue.
    if (::write(out_, &c, 1) != 1) throw std::runtime_error("meeting: write");
    // The limit of 20 seconds is what ends the wait if the other process dies: after the fork both
    // processes hold both write ends, so a death alone gives no end of file.
    pollfd p{in_, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1 || ::read(in_, &c, 1) != 1) throw std::runtime_error("meeting: the other never came");
    sink_.print(job);
  }
  const std::string& text() const { return sink_.jobs().at(0).text; }

 private:
  int out_, in_;
  report::SinkPrinter sink_;
};

TEST_F(Checks, TwoWorkstationsListTheirOwnDifferencesAtOnce) {
  row("1", "0000000001", "21", "01", "5101", {"0", "0", "0", "0", "0", "0", "500", "0", "0", "0", "0", "0", "400"});
  prepare();
  // Everything is closed before the files move and before the fork. Each process then opens its
  // own handles in reopen() and shares none with the other.
  close();
  o_.lopc.close();
  // One data path: the reference tables and the layouts move there.
  networkMode();
  for (const auto& e : std::filesystem::directory_iterator(work_)) {
    const std::string stem = e.path().stem().string();
    if (stem == "corel" || stem == "dfi02" || stem == "var0102" || stem == "nomcol" || stem == "nomopc" ||
        e.path().extension() == ".lay")
      std::filesystem::rename(e.path(), data_ / e.path().filename());
  }
  // The second workstation: its own working directory with the same units, another treasury figure.
  const std::filesystem::path other = work_.parent_path() / "other";
  // Copied after the shared files have left, so the copy holds the workstation's own tables and
  // both processes read one set of reference tables and layouts.
  std::filesystem::copy(work_, other, std::filesystem::copy_options::recursive);
  {
    tb::Table b = tb::Table::open(other / "lot0102.dbf", {tb::Access::Exclusive});
    b.goTop();
    // 500 - 300 = 200 for the second workstation against 500 - 400 = 100 for the first, so each
    // listing can be told by its figure.
    b.setNum("val13", Decimal(300));
    b.flush();
  }
  // `up` carries the child's byte to the parent and `down` the parent's to the child.
  int up[2], down[2];
  ASSERT_EQ(::pipe(up), 0);
  ASSERT_EQ(::pipe(down), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  const bool child = pid == 0;
  // Must come before reopen(), which is to open the tables of this workstation.
  if (child) run_.workdir = other;
  MeetingPrinter printer(child ? up[1] : down[1], child ? down[0] : up[0]);
  run_.printer = &printer;
  reopen();
  o_.lopc = tb::Table::open(run_.local("lopc.dbf"));
  term_.press(key::Enter, 2).press(key::Enter, 3);
  const checks::Ended end = check("veriftrt_m");
  const std::vector<std::string> held = rows(o_.ll2);
  if (child) {
    const bool own = end == checks::Ended::done && held.size() == 1 && held[0].find("|200.00|") != std::string::npos &&
                     printer.text().find("200,00") != std::string::npos && printer.text().find("100,00") == std::string::npos;
    // The child reports through its exit status, as its expectations would not reach the parent's
    // test result. _Exit runs no destructors, so the fixture's directories are left for the
    // parent.
    std::_Exit(own ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other workstation's listing";
  EXPECT_EQ(end, checks::Ended::done);
  EXPECT_EQ(held, (std::vector<std::string>{"01|5101|0000000001|500.00|400.00|100.00|07/13"}));
  EXPECT_NE(printer.text().find("100,00"), std::string::npos);
  EXPECT_EQ(printer.text().find("200,00"), std::string::npos);
  EXPECT_TRUE(errors_.empty());
}

// Unit 2 is added first, so record 2 is the first row in TITIND order. Ending on it shows that the
// correction returns to the top of the order and not to the first record of the file.
TEST_F(Checks, TheCorrectionLeavesTheBatchInItsOrderAtItsFirstRow) {
  row("2", "0000000002", "21", "01", "5101", {"0", "0", "0", "0", "0", "5", "1", "0"});
  row("1", "0000000001", "20", "01", "0201", {"0", "0", "0", "60", "30"});
  prepare();
  o_.batch.setOrder("titind");
  checks::corecttot(o_.batch);
  EXPECT_EQ(o_.batch.order(), "TITIND");
  EXPECT_EQ(o_.batch.recno(), 2);
  EXPECT_EQ(val(kUnit1, "20", "0201", 3), Decimal(90));
  EXPECT_EQ(val(kUnit2, "21", "5101", 8), Decimal(4));
}

TEST_F(Checks, KilledCorrectionLeavesABatchThatOpensAndASecondRunCompletes) {
  constexpr int kRows = 100000;
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(1000000 + i);
    // One vector serves both forms: form 20 totals 2 + 3 and form 21 totals 9 - 4, so every
    // corrected row ends with 5 where it had 1.
    row("1", "0000000001", i % 2 ? "21" : "20", "01", n, {"0", "0", "1", "2", "3", "9", "4", "1"});
  }
  prepare();
  // The child opens the batch exclusively, so this process must let go of it first.
  close();
  const std::filesystem::path lot = run_.local("lot0102.dbf");
  const int status = kempa::test::inChild([&] {
    tb::Table b = tb::Table::open(lot, {tb::Access::Exclusive});
    b.setOrder("titind");
    checks::corecttot(b, [](long n) {
      // Ends the child halfway, at 50000, with no destructors run, so the table is never closed in
      // the normal way.
      if (n == kRows / 2) std::_Exit(0);
    });
  });
  EXPECT_EQ(status, 0);
  tb::Table b = tb::Table::open(lot, {tb::Access::Exclusive});
  b.setOrder("titind");
  // Row i = 1, the first odd one and so of form 21. Finding it by its whole key shows that the
  // index still serves after the kill.
  ASSERT_TRUE(b.seek(kUnit1 + "2101" + padTo("1000001", 14), tb::Match::Whole));
  // Running over rows already corrected is harmless: the total is worked out from its parts again,
  // not adjusted by a difference.
  checks::corecttot(b);
  long rowsSeen = 0;
  for (b.goTop(); !b.eof(); b.skip(), ++rowsSeen)
    EXPECT_EQ(b.num(b.str("codform") == "20" ? "val03" : "val08"), Decimal(5));
  EXPECT_EQ(rowsSeen, kRows);
}

}  // namespace
}  // namespace kempa::verification::test
