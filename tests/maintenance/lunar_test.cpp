// The monthly pruning of work batches: the rows each module deletes and the columns it zeroes,
// the batch removed without title 56, a second pruning, the dialog's refusals, a killed writer.
#include <gtest/gtest.h>

#include <signal.h>

#include "fixture.h"
#include "maintenance/maintenance.h"

namespace kempa::maintenance::test {
namespace {

// A row of form `form`, type `type`, code `code`, its columns 1 to 15 holding their numbers.
install::Row row(const std::string& form, const std::string& type, const std::string& code) {
  // No column starts at zero, so a zero found later was written by the module. The holder fields
  // give unit 31111, the one used in the pending row.
  install::Row r = {"3", "1", "111", form, type, code, "", "15", "0", "n"};
  for (int c = 1; c <= 15; ++c) r.push_back(std::to_string(c));
  return r;
}


// Lets the table of cases name its module by a string, which also labels the failures. A name that
// matches none of the three runs nothing.
void start(Run& run, const std::string& module) {
  if (module == "lunar_ve") lunar_ve(run);
  if (module == "lunar_min_ve") lunar_min_ve(run);
  if (module == "lunar_no1") lunar_no1(run);
}

class Lunar : public Maintenance {
 protected:
  // The eight rows differ in form, type and code so that each module keeps a different subset:
  // three for lunar_ve, two for lunar_min_ve and one for lunar_no1.
  void SetUp() override {
    Maintenance::SetUp();
    batch = {row("20", "01", "0702"),        row("21", "01", "5102"),       row("21", "10", "510610"),
             row("21", "02", "512001"),      row("21", "14", "5106850101"), row("21", "14", "5106200103"),
             row("20", "14", "1106200101"),  row("21", "10", "510256")};
  }
  // The batch's rows as "form type code|columns", in record order.
  std::vector<std::string> pruned(const std::string& code) {
    // Lists only the columns that are not zero, so one string shows both that a row was kept and
    // which of its columns were cleared.
    std::vector<std::string> out;
    table::Table t = table::Table::open(batchFile(code), {table::Access::Shared, true});
    for (t.goTop(); !t.eof(); t.skip()) {
      std::string s = t.str("codform") + " " + t.str("tipind") + " " + rtrimmed(t.str("codind")) + "|";
      // The field names have two digits: column 7 is val07 and column 12 is val12.
      for (int c = 1; c <= 15; ++c)
        if (!t.num((c < 10 ? "val0" : "val") + std::to_string(c)).isZero()) s += std::to_string(c) + ",";
      out.push_back(s);
    }
    return out;
  }
  static std::string rtrimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::vector<install::Row> batch;
};

TEST_F(Lunar, EachModuleDeletesItsRowsAndZeroesItsColumns) {
  // Columns 1 to 5 and 7 to 9 are missing here: they are the ones lunar_ve sets to zero. The other
  // two modules leave the columns as they were.
  const std::string kept = "6,10,11,12,13,14,15,";
  const std::string all = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,";
  struct Case {
    const char* module;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"lunar_ve", {"20 01 0702|" + kept, "21 10 510610|" + kept, "21 14 5106850101|" + kept}},
      {"lunar_min_ve", {"20 01 0702|" + all, "21 02 512001|" + all}},
      {"lunar_no1", {"21 10 510256|" + all}},
  };
  for (const Case& c : cases) {
    // Made again for each case, because the module before has already deleted rows from it.
    makeBatch("0202", batch);
    makePending("0202", {{"31111", "21", "1 ", std::string(254, ' ')}});
    const std::vector<std::string> pending = rows(pendingFile("0202"));
    // The batch, then the same again (a second pruning removes nothing), then Esc.
    term_.line("0202").type("d").line("0202").type("d").press(key::Esc);
    start(run_, c.module);
    EXPECT_EQ(pruned("0202"), c.after) << c.module;
    EXPECT_EQ(rows(pendingFile("0202")), pending) << c.module;
    EXPECT_EQ(term_.pending(), 0u) << c.module;
  }
}

TEST_F(Lunar, ABatchWithoutTitle56IsRemovedAndTheNoticeStays) {
  makeBatch("0302", {row("20", "01", "0702"), row("21", "01", "5102")});
  makeBatch("0402", {row("21", "10", "510256")});
  makePending("0302", {});
  // No key stands between the first confirmation and the next code, so the notice about the
  // removed batch doesn't wait for one.
  term_.line("0302").type("d").line("0402").type("d").press(key::Esc);
  lunar_no1(run_);
  EXPECT_FALSE(std::filesystem::exists(batchFile("0302")));
  EXPECT_FALSE(std::filesystem::exists(run_.workdir / "lot0302.cdx"));
  // Only the batch and its index are removed; the pending table of the same code stays.
  EXPECT_TRUE(std::filesystem::exists(pendingFile("0302")));
  EXPECT_TRUE(term_.showed("ATENTIE!! S-a sters Lot0302-nu are titl. 56"));
  EXPECT_EQ(pruned("0402"), (std::vector<std::string>{"21 10 510256|1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"}));
}

TEST_F(Lunar, TheDialogTakesOnlyLowerCaseAndAsksAgainAfterAMissingBatch) {
  makeBatch("0202", batch);
  const std::vector<std::string> before = pruned("0202");
  // "N" is refused, "n" asks again; a missing batch is told and the code asked again.
  term_.line("0202").type("N").type("n").line("0909").type("d").press(key::Enter).press(key::Esc);
  lunar_ve(run_);
  // Neither "N" nor "n" counts as a confirmation, so 0202 was named but not pruned.
  EXPECT_EQ(pruned("0202"), before);
  EXPECT_TRUE(term_.showed("Formare LotxxLL - lunar sursele 06,07,11,10,15"));
  EXPECT_TRUE(term_.showed("Iesire ESC"));
  EXPECT_TRUE(term_.showed("lot0909 nu exista"));
  EXPECT_TRUE(term_.showed("   Tastati ENTER "));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Lunar, AKilledPruningLeavesTheBatchOldOrNewWhole) {
  makeBatch("0202", batch);
  const std::vector<std::string> before = pruned("0202");
  term_.line("0202").type("d").press(key::Esc);
  // One undisturbed run first gives the finished state; a killed run must leave either this or the
  // state before, never a mixture.
  lunar_ve(run_);
  const std::vector<std::string> after = pruned("0202");
  int killed = 0;
  for (int nth = 1; nth <= 12; ++nth) {
    // The last round may have left the batch pruned, so each one starts from the full rows.
    makeBatch("0202", batch);
    Kill::what = "rename";
    Kill::part = "lot0202";
    // Stops the child just before its nth rename of a file with "lot0202" in its name. The values
    // are set before the child starts, so it begins with them.
    Kill::nth = nth;
    const int rc = kempa::test::inChild([&] {
      table::probe::set(Kill::hook);
      term_.line("0202").type("d").press(key::Esc);
      lunar_ve(run_);
    });
    // Exit code 7 comes from the hook. Once nth is higher than the number of such renames, the
    // child ends in the normal way and there is nothing to compare.
    if (rc != 7) continue;
    ++killed;
    const std::vector<std::string> now = pruned("0202");
    EXPECT_TRUE(now == before || now == after) << nth;
  }
  // Guards against a loop in which no child was stopped and so nothing was checked.
  EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace kempa::maintenance::test
