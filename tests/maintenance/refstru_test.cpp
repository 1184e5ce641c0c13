// The structure change: an older batch gets `codsort` after `codind` with every value kept and
// `k2`, after which re-indexing succeeds; a killed change leaves one whole table; a batch open
// elsewhere is refused.
#include <gtest/gtest.h>

#include "utilities.h"

namespace kempa::maintenance::test {
namespace {

// Every test starts from batch 0902 in the older layout, without `codsort`. The expected rows come
// from reading that batch back before the change, so a comparison sees values as the table stores
// them, not as they were typed here.
class Refstru : public Utilities {
 protected:
  void SetUp() override {
    // `r` is a copy because the elements of a braced list are const and the next step shortens the
    // row.
    for (install::Row r : {row("21", "01", "5100", "", "9", "n", {"100", "1.25"}), row("20", "01", "0001", "", "12", "b", {"7"})}) {
      // Index 6 is the place of `codsort`, right after `codind` at 5. `widened()` puts a blank
      // back at the same index, so the two numbers must change together.
      r.erase(r.begin() + 6);
      old_.push_back(r);
    }
    makeOldBatch("0902", old_);
    before_ = rows(batchFile("0902"));
  }
  std::vector<std::string> names() {
    tb::Table t = tb::Table::open(batchFile("0902"), {tb::Access::Shared, true});
    std::vector<std::string> out;
    for (const tb::Field& f : t.fields()) out.push_back(f.name);
    t.close();
    return out;
  }
  // The old rows with a blank codsort after codind.
  std::vector<std::string> widened() {
    std::vector<std::string> out;
    for (const std::string& r : before_) {
      std::vector<std::string> f = split(r);
      // A row "a|b|c|d|e|f|g" becomes "a|b|c|d|e|f||g": the new field is empty, and `g` and all
      // after it move one place right.
      f.insert(f.begin() + 6, "");
      std::string j;
      for (size_t i = 0; i < f.size(); ++i) j += (i ? "|" : "") + f[i];
      out.push_back(j);
    }
    return out;
  }
  // Kept after SetUp because the killed-change test builds the batch again before each attempt.
  std::vector<install::Row> old_;
  std::vector<std::string> before_;
};

TEST_F(Refstru, InsertsCodsortAfterCodindKeepingEveryValueThenReindexingSucceeds) {
  term_.press(key::Enter).press(key::Enter).press(key::Enter);  // the batch; the two notices
  run(refstru);
  EXPECT_TRUE(term_.showed("Se adauga cimpul CODSORT, 14 caractere dupa cimpul CODIND"));
  EXPECT_TRUE(term_.showed("S-a refacut structura lotului  lot0902.dbf")) << seen();
  std::vector<std::string> n = names();
  // Stops the test here if fields are missing, since the next check takes iterators up to `begin()
  // + 8`.
  ASSERT_GE(n.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(n.begin() + 5, n.begin() + 8), (std::vector<std::string>{"codind", "codsort", "nrval"}));
  EXPECT_EQ(rows(batchFile("0902")), widened());
  std::vector<std::string> t = tags("0902");
  EXPECT_NE(std::find(t.begin(), t.end(), "k2"), t.end());
  EXPECT_FALSE(term_.showed("EROARE"));
  // A second script for a second module: the batch code, its confirmation, then Esc at the next
  // question. `run` is called again on the same terminal.
  term_.line("0902").type("d").press(key::Esc);
  run(indexlot);
  EXPECT_FALSE(term_.showed("EROARE"));
  EXPECT_EQ(tags("0902").size(), 4u);
}

TEST_F(Refstru, AKilledChangeLeavesTheOldTableOrTheNew) {
  bool killed = false;
  // `nth` picks which rename touching the batch ends the child. Not every number has to be
  // reached, so `killed` gathers the results and the test asks for at least one real kill.
  for (int nth = 1; nth <= 3; ++nth) {
    // The previous pass may have left the widened table, so each pass needs the old one again.
    makeOldBatch("0902", old_);
    const int status = kempa::test::inChild([&] {
      Kill::what = "rename";
      Kill::part = "lot0902";
      Kill::nth = nth;
      tb::probe::set(Kill::hook);
      term_.press(key::Enter).press(key::Enter).press(key::Enter);
      refstru(run_);
    });
    killed = killed || status == 7;
    const std::vector<std::string> after = rows(batchFile("0902"));
    // Whole row lists are compared, so a table with some rows widened or some lost matches neither
    // side.
    EXPECT_TRUE(after == before_ || after == widened()) << nth;
    // An exclusive open followed by a seek through `titind` shows that the index still belongs to
    // the table left behind. The key stops after "2001", so it finds the row by its leading part,
    // without `codind`.
    tb::Table t = tb::Table::open(batchFile("0902"), {tb::Access::Exclusive});
    t.setOrder("titind");
    EXPECT_TRUE(t.seek(unitKey("3", "1", "1234") + "2001")) << nth;
    t.close();
  }
  EXPECT_TRUE(killed);
}

TEST_F(Refstru, RefusedWhileTheBatchIsOpenElsewhere) {
  kempa::test::OtherStation other(batchFile("0902"), kempa::test::OtherStation::Does::openShared);
  // Without a real hold by the other process the refusal below would prove nothing. A shared open
  // there is already enough to refuse the change.
  ASSERT_TRUE(other.holding());
  term_.press(key::Enter).press(key::Enter).press(key::Enter);  // the batch; the notice; the handler
  run(refstru);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(term_.showed("S-a refacut structura lotului"));
  other.release();
  EXPECT_EQ(rows(batchFile("0902")), before_);
}

TEST_F(Refstru, EscInTheListReturnsWithoutANotice) {
  term_.press(key::Esc);
  run(refstru);
  EXPECT_FALSE(term_.showed("Se adauga cimpul CODSORT"));
  EXPECT_EQ(rows(batchFile("0902")), before_);
}

}  // namespace
}  // namespace kempa::maintenance::test
