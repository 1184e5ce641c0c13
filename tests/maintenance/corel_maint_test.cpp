// The correlation maintenance through the scripted terminal: the sequence of one variant and
// form with its refused sequences, the deletion of a variant beside its untouched term index,
// the term-index control and its summary, and `corel` open at another station.
#include <gtest/gtest.h>

#include "corel_rows.h"
#include "fixture.h"
#include "install/installer.h"
#include "maintenance/maintenance.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"

namespace kempa::maintenance::test {
namespace {

using kempa::test::OtherStation;

// Fixes the code at "n" and the text at one term, so the rows of these tests differ just in
// variant, form, number and sequence.
install::Row row(const std::string& v, const std::string& f, const std::string& log, const std::string& nrsecv) {
  return corelRow(v, f, log, "n", "01/5102=0", nrsecv);
}

// SetUp gives `corel` and its term indexes in agreement, and a test then breaks one thing. The
// snapshots compare the bytes of a whole file, so a rewritten record shows up even where the row
// values look the same.
class CorelMaint : public Maintenance {
 protected:
  void SetUp() override {
    // The two rows of 02/21 start with different sequences, 1 and 3, so a change has to reach
    // both. The rows 02/20 and 03/21 each share one part of that key and show whether a module
    // matches variant and form together.
    make("corel", {row("02", "21", "0001", "1"), row("02", "21", "0002", "3"), row("02", "20", "0001", "1"),
                   row("03", "21", "0001", "1")});
    // Has an entry for each of the three `corel` rows of variant 02, so the control finds nothing
    // missing until a test rewrites or removes an index.
    dfi("02", {{"21", "21", "01", "5102", "", "1", "0001"}, {"21", "21", "01", "5102", "", "1", "0002"},
                   {"20", "20", "01", "0702", "", "1", "0001"}});
    dfi("03", {{"21", "21", "01", "5102", "", "1", "0001"}});
  }
  // The term index "dfi" + variant, from its template.
  void dfi(const std::string& variant, const std::vector<install::Row>& rows) {
    // Called again for the same variant, this replaces the index made by SetUp. The table is
    // closed at the end so that the module under test opens it afresh.
    table::Table t = install::createTable(*cat_.find("dfixx"), file("dfi" + variant));
    install::appendRows(t, *cat_.find("dfixx"), rows);
    t.close();
  }
  std::filesystem::path file(const std::string& name) const { return run_.dataDir() / (name + ".dbf"); }
  // Variant/form/number and sequence of every row.
  std::vector<std::string> sequences() const { return corelColumn(file("corel"), 6); }
  // The module reads its keys from the script queued beforehand. A key left over would mean that
  // it asked fewer questions than expected, and would also be taken by the next run in the same
  // test.
  void run(void (*module)(kempa::Run&)) {
    module(run_);
    EXPECT_EQ(term_.pending(), 0u) << seen();
  }
};

TEST_F(CorelMaint, TheSequenceOfOneVariantAndFormAfterRefusingBlankAndNinetyNine) {
  // A refused value takes two Enters: one to submit it and one to leave the message.
  term_.line("02").line("21").press(key::Enter).press(key::Enter);  // blank: refused
  term_.type("99").press(key::Enter).press(key::Enter);             // 99: refused
  // The refused 99 is still in the field, so Home brings the cursor back to its start and "05" is
  // typed over it. The "d" then confirms the change.
  term_.press(key::Home).type("05").press(key::Enter).type("d").press(key::Enter);
  run(intcos);
  EXPECT_TRUE(term_.showed("Schimbare secventa pentru o varianta de corelatii precizata"));
  EXPECT_TRUE(term_.showed("Secventa trebuie sa fie intre 01 si 15"));
  EXPECT_TRUE(term_.showed("Pentru corelatiile aferente variantei 02"));
  EXPECT_TRUE(term_.showed("care au coloane diferite,asigurati prin optiunea CORELATII"));
  EXPECT_TRUE(term_.showed("-Modificare, schimbarea secventei la valoarea 1."));
  // The typed "05" is stored as the number 5. Rows 0001 (was 1) and 0002 (was 3) both take it,
  // while 02/20 and 03/21 keep their 1.
  EXPECT_EQ(sequences(), (std::vector<std::string>{"02/21/0001 5", "02/21/0002 5", "02/20/0001 1", "03/21/0001 1"}));
}

// After the refusal 99 is still what the field shows, so this checks that leaving by Esc does not
// carry the field's content into the table.
TEST_F(CorelMaint, EscAfterARefusedSequenceNeverStoresIt) {
  const std::string before = kempa::test::readFile(file("corel"));
  term_.line("02").line("21").type("99").press(key::Enter).press(key::Enter).press(key::Esc);
  run(intcos);
  EXPECT_EQ(kempa::test::readFile(file("corel")), before);
}

TEST_F(CorelMaint, ASequenceForAVariantWithoutRowsOrAnsweredNoChangesNothing) {
  const std::string before = kempa::test::readFile(file("corel"));
  // The "n" leads back to the variant question within the same run, which is why a second set of
  // answers follows. That one is left by Esc at the confirmation.
  term_.line("44").line("21").line("05").type("n").line("02").line("21").line("05").press(key::Esc);
  run(intcos);
  // Here the change is confirmed, but no row has variant 44, so there is nothing to write to.
  term_.line("44").line("21").line("05").type("d").press(key::Enter);
  run(intcos);
  EXPECT_TRUE(term_.showed("Pentru corelatiile aferente variantei 44"));
  EXPECT_EQ(kempa::test::readFile(file("corel")), before);
}

TEST_F(CorelMaint, DeletingAVariantPurgesItsRowsAndLeavesItsTermIndex) {
  // This local hides the helper `dfi` for the rest of the test, so an index cannot be rebuilt
  // below it without renaming one of them.
  const std::string dfi = kempa::test::readFile(file("dfi02"));
  term_.line("02").type("d").press(key::Enter);
  run(intcov);
  EXPECT_TRUE(term_.showed("Stergere varianta corelatii"));
  EXPECT_TRUE(term_.showed("S-a sters varianta: 02"));
  // Three of the four rows had variant 02, on two forms. The variant alone decides, and the row of
  // variant 03 stays.
  EXPECT_EQ(sequences(), (std::vector<std::string>{"03/21/0001 1"}));  // no deleted row left
  EXPECT_EQ(kempa::test::readFile(file("dfi02")), dfi);
  // A second snapshot is needed because the first deletion has changed the file. The run for
  // variant 44 must leave this state alone.
  const std::string before = kempa::test::readFile(file("corel"));
  term_.line("44").type("d").press(key::Enter);
  run(intcov);
  EXPECT_TRUE(term_.showed(" Varianta lipsa in corelatii: 44"));
  EXPECT_EQ(kempa::test::readFile(file("corel")), before);
}

TEST_F(CorelMaint, TheControlCountsTheOneMissingCorrelation) {
  // Rewrites the index of variant 02 without its entry for 21/0002. The `corel` row 02/21/0002 is
  // then the one without a counterpart.
  dfi("02", {{"21", "21", "01", "5102", "", "1", "0001"}, {"20", "20", "01", "0702", "", "1", "0001"}});
  const std::string before = kempa::test::readFile(file("corel"));
  // One Enter for the message about the missing correlation and one for the summary.
  term_.press(key::Enter, 2);
  run(intdfi);
  EXPECT_TRUE(term_.showed("Verificare concordanta fisierele COREL si DFIxx"));
  EXPECT_TRUE(term_.showed("Atentie!!"));
  EXPECT_TRUE(term_.showed("Corelatia Var:02 Form:21 Cor:0002"));
  EXPECT_TRUE(term_.showed("nu este in DFI02"));
  EXPECT_TRUE(term_.showed("Intrati pe modificare si asigurati corectarea!"));
  EXPECT_TRUE(term_.showed("Sunt    1 corelatii care nu concorda!"));
  EXPECT_TRUE(term_.showed("Verificare terminata!"));
  EXPECT_EQ(kempa::test::readFile(file("corel")), before);
}

TEST_F(CorelMaint, AMissingTermIndexEndsTheControlWithoutSummaryAndAnEmptyTableHasNone) {
  // `corel` still has a row of variant 03, so the control needs this index. The table and its tag
  // file are removed together.
  std::filesystem::remove(file("dfi03"));
  std::filesystem::remove(run_.dataDir() / "dfi03.cdx");
  term_.press(key::Enter);  // the error window
  run(intdfi);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(term_.showed("Verificare terminata!"));
  // Replaces `corel` by a table without rows, so no term index is needed and the missing dfi03 no
  // longer matters.
  make("corel", {});
  term_.press(key::Enter);
  run(intdfi);
  EXPECT_TRUE(term_.showed("Nu sunt neconcordante!"));
}

// A shared open at the other station is already enough for the refusal, although that station
// locks nothing. The prompt must not appear, so the refusal has to come before the first question.
TEST_F(CorelMaint, CorelOpenElsewhereRefusesTheSequenceAndTheDeletion) {
  const std::string before = kempa::test::readFile(file("corel"));
  OtherStation other(file("corel"), OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  // The one key queued closes the error window. If the module went on to ask for a variant, the
  // script would not fit.
  term_.press(key::Enter);
  run(intcos);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(term_.showed("Cod varianta corelatii"));
  term_.press(key::Enter);
  run(intcov);
  EXPECT_FALSE(term_.showed("Cod varianta corelatii:"));
  EXPECT_EQ(kempa::test::readFile(file("corel")), before);
}

}  // namespace
}  // namespace kempa::maintenance::test
