// Column operations: what a move, copy and zeroing change on the picked form and nothing else,
// the refused columns, an absent form, and the batch open elsewhere.
#include <gtest/gtest.h>

#include "utilities.h"

namespace kempa::maintenance::test {
namespace {

namespace tb = kempa::table;

// -- intcol -----------------------------------------------------------------------------------

class Intcol : public Utilities {
 protected:
  // The first row holds 1 to 12 in its columns, so a value found elsewhere tells which column it
  // came from. Form 99 is in the form list but has no row in the batch, which the absent-form test
  // relies on.
  void SetUp() override {
    make("nomform", {{"20", "VENITURI"}, {"21", "CHELTUIELI"}, {"99", "FARA RANDURI"}});
    makeBatch("0102", {row("21", "01", "5100", "", "9", "n", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}),
                       row("21", "02", "510001", "", "9", "n", {"0", "0", "30", "0", "0", "0", "70"}),
                       row("20", "01", "0001", "", "9", "n", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"})});
  }
  // The batch, then form 21 picked and the form list left.
  void pick21() { term_.press(key::Enter).press(key::Down).press(key::Enter).type("I"); }
  // "n" at "Continuati?(d/n):" and the closing lines.
  void end() { term_.type("n").press(key::Enter); }
};

TEST_F(Intcol, MoveZeroAndTheRefusedColumnsTouchOnlyThePickedForm) {
  // The form 20 row is the third record; it is kept whole to compare after all the operations.
  const std::string form20 = rows(batchFile("0102"))[2];
  // One run carries all the operations, so each works on what the ones before it left. For the
  // first row, the move sets val07 to 3 and val03 to 0, the copy sets val01 to 9 and leaves val09,
  // and the zeroing clears val12.
  pick21();
  term_.type("M").line("03").line("07").type("d").press(key::Enter);               // move 03 -> 07
  term_.type("M").line("03").line("03").press(key::Enter).press(key::Esc);          // equal: refused
  term_.type("C").line("10").press(key::Enter).press(key::Backspace, 2).line("09")  // 10 refused
      .line("01").type("d").press(key::Enter);                                     // copy 09 -> 01
  term_.type("A").line("12").type("d").press(key::Enter);                           // zero 12
  term_.type("I");
  end();
  run(intcol);
  std::vector<std::string> r = rows(batchFile("0102"));
  ASSERT_EQ(r.size(), 3u);
  std::vector<std::string> a = split(r[0]), b = split(r[1]);
  // val01..val15 are fields 10..24.
  EXPECT_EQ(a[10], "9.00");
  EXPECT_EQ(a[12], "0.00");
  EXPECT_EQ(a[16], "3.00");
  EXPECT_EQ(a[21], "0.00");
  // val11 was named in no operation and keeps its 11.
  EXPECT_EQ(a[20], "11.00");
  EXPECT_EQ(b[12], "0.00");
  // The target held 70 and now holds 30: a move overwrites the target column and does not add to
  // it.
  EXPECT_EQ(b[16], "30.00");
  EXPECT_EQ(r[2], form20);
  EXPECT_TRUE(term_.showed("Cod coloana nepermis:10")) << seen();
  EXPECT_TRUE(term_.showed("Interzis, coloane egale!"));
  EXPECT_TRUE(term_.showed("Gestiune coloane de sume"));
  EXPECT_TRUE(term_.showed("Operatiune terminata!"));
  EXPECT_TRUE(term_.showed("Corect?(d/n):"));
  EXPECT_TRUE(term_.showed("Corect d,n:"));
  EXPECT_TRUE(term_.showed("Asigurati schimbarea denumirii la coloane"));
}

TEST_F(Intcol, AnAbsentFormShowsTheWindowThenAsksToContinue) {
  const std::vector<std::string> before = rows(batchFile("0102"));
  // Two steps down reach form 99, the third in the list; the last Enter answers the window about
  // the absent form.
  term_.press(key::Enter).press(key::Down, 2).press(key::Enter).press(key::Enter);
  end();
  run(intcol);
  EXPECT_TRUE(term_.showed("Formular:99 nu exista in LOT")) << seen();
  EXPECT_TRUE(term_.showed("Alegeti alt formular!"));
  EXPECT_TRUE(term_.showed("Continuati?(d/n):"));
  EXPECT_FALSE(term_.showed("Gestiune coloane de sume"));
  EXPECT_EQ(rows(batchFile("0102")), before);
}

TEST_F(Intcol, RefusedWhileTheBatchIsOpenElsewhere) {
  kempa::test::OtherStation other(batchFile("0102"), kempa::test::OtherStation::Does::openShared);
  ASSERT_TRUE(other.holding());
  const std::vector<std::string> before = rows(batchFile("0102"));
  term_.press(key::Enter).press(key::Enter);  // the batch; the handler
  // The handler comes before the form list is shown, so only two keys are scripted.
  run(intcol);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(term_.showed("Alegeti un formular"));
  EXPECT_EQ(rows(batchFile("0102")), before);
}

}  // namespace
}  // namespace kempa::maintenance::test
