// The shared dialogs of the batch operations: a pair of codes, the batch list, the batch files
// and the exact unit key.
#include <gtest/gtest.h>

#include "batches/batch.h"
#include "fixture.h"
#include "maintenance/dialogs.h"
#include "platform/table/table.h"

namespace kempa::maintenance::test {
namespace {

namespace tb = kempa::table;

// Adds nothing to the fixture and just gives these tests a suite name of their own.
class Dialogs : public Maintenance {};

TEST_F(Dialogs, APairOfCodesIsAskedInTurnAndOfferedAgainAfterNWhenAsked) {
  CodeDialog d;
  d.prompts = {"COD LOT SURSA     :", "COD LOT DESTINATIE:"};
  d.confirm = "CORECT?(d/n)";
  d.keepOnNo = true;
  term_.line("0102").line("0302").type("n");
  // With `keepOnNo` the first answers are offered again after "n": Enter accepts 0102 as it
  // stands, and 0402 replaces 0302.
  term_.press(key::Enter).line("0402").type("d");  // the source kept, the destination typed over
  std::optional<std::vector<std::string>> codes = askCodes(run_, d);
  ASSERT_TRUE(codes);
  EXPECT_EQ(*codes, (std::vector<std::string>{"0102", "0402"}));
  // Esc at the second code with nothing typed ends the dialog.
  d.keepOnNo = false;
  // The first code has been given by then, but a dialog that is left returns no value at all
  // rather than a partial pair.
  term_.line("0102").press(key::Esc);
  EXPECT_FALSE(askCodes(run_, d));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Dialogs, TheBatchListOffersBatchesWithoutTheTemplate) {
  make("lot0000", {}, true);
  // Made in descending order on purpose. One Down from the top reaches 0302, which holds only if
  // the list is sorted as 0102, 0302.
  makeBatch("0302", {});
  makeBatch("0102", {});
  // Two digits instead of four, so this is no batch name. If it were listed it would sort ahead of
  // 0102, and Down would then land on 0102.
  kempa::test::writeFile(run_.workdir / "lot01.dbf", "x");
  term_.press(key::Down).press(key::Enter);
  EXPECT_EQ(pickBatch(run_), std::optional<std::string>("0302"));
  EXPECT_TRUE(term_.showed("Alegere:ENTER"));
  EXPECT_FALSE(term_.showed("lot0000"));
  term_.press(key::Esc);
  EXPECT_FALSE(pickBatch(run_));
}

TEST_F(Dialogs, BatchFilesAreMadeFromEitherTemplateFoundInAnyCaseAndRemovedWhole) {
  make("lot0000", {}, true);
  make("lot0000", {});
  // The second round creates 0502 over the files left by the first, so this also covers replacing
  // an existing batch.
  for (TemplateAt at : {TemplateAt::workdir, TemplateAt::dataPath}) {
    tb::Table t = createBatch(run_, "0502", at);
    EXPECT_TRUE(t.exclusive());
    std::vector<std::string> tags;
    for (const tb::TagSpec& s : t.tags()) tags.push_back(s.name);
    EXPECT_EQ(tags.size(), 4u);
    // A tag dropped is built again with the others.
    t.dropTag("k2");
    // The rebuild also leaves TITIND as the active order, which the check below relies on.
    rebuildBatchTags(t);
    EXPECT_TRUE(t.hasTag("k2"));
    EXPECT_EQ(t.order(), "TITIND");
    t.close();
  }
  // Only the data file gets the upper-case name, while the tag file keeps its lower-case one. The
  // deletion has to find both, whatever the case of each.
  std::filesystem::rename(batchFile("0502"), run_.workdir / "LOT0502.DBF");
  EXPECT_TRUE(batchExists(run_, "0502"));
  deleteBatch(run_, "0502");
  EXPECT_FALSE(batchExists(run_, "0502"));
  EXPECT_FALSE(std::filesystem::exists(run_.workdir / "lot0502.cdx"));
}

TEST(UnitKey, IsExactOverItsTwelveCharacters) {
  // "3", "1" and "1234" make six characters, filled up with six blanks to twelve. The padding
  // keeps a short code from matching a longer one that begins with it, such as 1234 and 123456.
  EXPECT_EQ(unitKey("3", "1", "1234"), "311234      ");
  EXPECT_TRUE(sameUnit("311234", "311234      "));
  EXPECT_FALSE(sameUnit("31123456    ", unitKey("3", "1", "1234")));
  EXPECT_FALSE(sameUnit("311234      ", unitKey("3", "1", "123456")));
  // An empty list means that the code is accepted. Otherwise it holds the lines of the message:
  // one for the template's number 0000, two for "12 ", whose trailing blank is dropped in the
  // text.
  EXPECT_EQ(codeRefusal("0102"), std::vector<std::string>{});
  EXPECT_EQ(codeRefusal("0000"), std::vector<std::string>{kTemplateCode});
  EXPECT_EQ(codeRefusal("12 "), (std::vector<std::string>{std::string(kBadCode) + "12", kFourDigits}));
}

}  // namespace
}  // namespace kempa::maintenance::test
