// Re-indexing: batches typed one after another get their four tags back, an older batch without
// `codsort` gets three and the handler, and a batch open elsewhere is refused.
#include <gtest/gtest.h>

#include "utilities.h"

namespace kempa::maintenance::test {
namespace {

const std::vector<std::string> kFour = {"titind", "indtit", "k1", "k2"};

class Indexlot : public Utilities {
 protected:
  // Types a batch code at the prompt and confirms it with "d"; the test itself must script what
  // follows, such as Esc or a key for the handler.
  void code(const std::string& c) { term_.line(c).type("d"); }
};

TEST_F(Indexlot, TwoCodesOneAfterAnotherAreBothReindexed) {
  makeBatch("0102", {row("21", "01", "5100", "5100"), row("20", "01", "0001")});
  makeBatch("0202", {row("21", "02", "510001", "510001")});
  dropTag("0102", "indtit");
  dropTag("0202", "k2");
  code("0102");
  code("0202");
  term_.press(key::Esc);
  run(indexlot);
  for (const char* c : {"0102", "0202"}) {
    // Both lists are sorted because only the set of tags matters here, not their order in the
    // index file.
    std::vector<std::string> t = tags(c);
    std::sort(t.begin(), t.end());
    std::vector<std::string> want = kFour;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(t, want) << c;
  }
  tb::Table t = tb::Table::open(batchFile("0102"), {tb::Access::Shared, true});
  t.setOrder("indtit");
  // The keys start with form and type: "2001" is form 20, type 01, and "21015100" adds code 5100.
  // Finding both shows that the rebuilt tag covers the rows of either form.
  EXPECT_TRUE(t.seek("2001"));
  EXPECT_TRUE(t.seek("21015100"));
  t.close();
  EXPECT_TRUE(term_.showed("Indexare LOTxxLL"));
  EXPECT_TRUE(term_.showed("Cod Lot "));
  EXPECT_TRUE(term_.showed("CORECT d,n"));
  EXPECT_FALSE(term_.showed("EROARE"));
}

TEST_F(Indexlot, WithoutCodsortThreeTagsAreRebuiltThenTheHandlerEndsIt) {
  install::Row r = row("21", "01", "5100");
  // Position 6 counts from 0: unit, two holder fields, form, type and code come before it.
  r.erase(r.begin() + 6);  // no codsort
  makeOldBatch("0902", {r});
  dropTag("0902", "k1");
  code("0902");
  term_.press(key::Enter);  // the handler
  run(indexlot);
  EXPECT_TRUE(term_.showed("EROARE"));
  std::vector<std::string> t = tags("0902");
  std::sort(t.begin(), t.end());
  // k2 is the tag left out, while the dropped k1 is back although the run ended in the handler.
  EXPECT_EQ(t, (std::vector<std::string>{"indtit", "k1", "titind"}));
}

TEST_F(Indexlot, ABatchOpenElsewhereOrMissingGoesToTheHandler) {
  makeBatch("0102", {row("21", "01", "5100")});
  dropTag("0102", "k1");
  {
    kempa::test::OtherStation other(batchFile("0102"), kempa::test::OtherStation::Does::openShared);
    ASSERT_TRUE(other.holding());
    code("0102");
    term_.press(key::Enter);
    run(indexlot);
    EXPECT_TRUE(term_.showed("EROARE"));
  }
  // Four tags less the dropped k1 leaves three, so the refused run rebuilt nothing.
  EXPECT_EQ(tags("0102").size(), 3u);
  code("0303");
  term_.press(key::Enter);
  run(indexlot);
  EXPECT_FALSE(std::filesystem::exists(batchFile("0303")));
}

}  // namespace
}  // namespace kempa::maintenance::test
