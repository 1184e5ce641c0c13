// The unions of the treasury batches: every source joined in order and counted, a missing source
// reported and skipped, keys met twice kept twice, and a writer killed anywhere.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "fixture.h"
#include "install/installer.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"
#include "transfers/transfers.h"
#include "transfers/treasury.h"

namespace kempa::transfers::test {
namespace {

namespace tb = kempa::table;
using kempa::test::OtherStation;

// Gives each source a value that tells its place in the union, so the joined rows show both where
// they came from and in which order they were read. Both targets start with a row "OLD", which no
// finished union may contain.
class Unions : public Transfers {
 protected:
  // Each source holds one row whose code names it, and the local ones a key they share.
  void SetUp() override {
    batch("lot8011", {{"20", "01", "OLD", {{1, 9}}}});
    batch("lot8811", {{"20", "01", "OLD", {{1, 9}}}});
    // The value is the place in the list, counted from 1: LOT8010 gets 1 and LOT8710 gets 8. When
    // LOT8310 is missing, the expected values therefore skip 4.
    for (const Union* u : {&stateUnion(), &localUnion()})
      for (size_t i = 0; i < u->sources.size(); ++i) source(u->sources[i], static_cast<long>(i + 1));
  }

  void source(const std::string& name, long v) {
    std::vector<V> rs = {{"20", "01", name, {{1, v}}}};
    // Both local sources carry 21|01|5101, with values 1 and 2, so a union that merged equal keys
    // would give three rows instead of four.
    if (name == "LOT8810" || name == "LOT8910") rs.push_back({"21", "01", "5101", {{1, v}}});
    batch(lower(name), rs, "lot8011");
  }
  static std::string lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and plain char may be signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  void remove(const std::string& name) {
    for (const char* ext : {".dbf", ".cdx"}) std::filesystem::remove(run_.local(lower(name) + ext));
  }
};

TEST_F(Unions, EveryPresentSourceIsJoinedInOrderAndCounted) {
  struct Case {
    const Union* u;
    const char* missing;
    std::vector<std::string> rows;
    const char* joined;
  };
  const Case cases[] = {
      {&stateUnion(), nullptr,
       {"20|01|LOT8010|1|1.00", "20|01|LOT8110|1|2.00", "20|01|LOT8210|1|3.00", "20|01|LOT8310|1|4.00",
        "20|01|LOT8410|1|5.00", "20|01|LOT8510|1|6.00", "20|01|LOT8610|1|7.00", "20|01|LOT8710|1|8.00"},
       "Loturi unite 8"},
      // The key both local batches hold stays twice: the union neither merges nor sums.
      {&localUnion(), nullptr,
       {"20|01|LOT8810|1|1.00", "21|01|5101|1|1.00", "20|01|LOT8910|1|2.00", "21|01|5101|1|2.00"},
       "Loturi unite 2"},
      {&stateUnion(), "LOT8310",
       {"20|01|LOT8010|1|1.00", "20|01|LOT8110|1|2.00", "20|01|LOT8210|1|3.00", "20|01|LOT8410|1|5.00",
        "20|01|LOT8510|1|6.00", "20|01|LOT8610|1|7.00", "20|01|LOT8710|1|8.00"},
       "Loturi unite 7"},
  };
  // The missing source last: the screen's history keeps the handler's window.
  for (const Case& c : cases) {
    // Every case begins with the old target and a full set of sources, so the rows of one union
    // cannot pass for those of the next.
    SetUp();
    if (c.missing) {
      remove(c.missing);
      term_.press(key::Enter);  // the handler's window
    }
    // With a source missing two keys are queued in all, otherwise one. The check that none is
    // pending then proves that the error window appeared once and did not stop the union.
    term_.press(key::Enter);
    if (c.u == &stateUnion()) unire_trez_stat(run_);
    else unire_trez_local(run_);
    EXPECT_TRUE(term_.showed(c.u->heading)) << c.joined;
    // Comparing with the expected state covers both sides: the error must appear when a source is
    // missing and must not when all are present.
    EXPECT_EQ(term_.showed("EROARE"), c.missing != nullptr) << c.joined;
    EXPECT_TRUE(term_.showed(c.joined)) << c.joined;
    EXPECT_TRUE(term_.showed(c.u->closing)) << c.joined;
    EXPECT_EQ(rows(c.u->target), c.rows) << c.joined;
    expectWhole(run_.local(lower(c.u->target) + ".dbf"), 0);
    EXPECT_EQ(term_.pending(), 0u) << c.joined;
  }
}

TEST_F(Unions, ATargetMissingOrHeldElsewhereIsReportedAndKept) {
  const std::string before = files("lot8811");
  {
    OtherStation other(run_.local("lot8811.dbf"), OtherStation::Does::openShared);
    ASSERT_TRUE(other.holding());
    term_.press(key::Enter);
    unire_trez_local(run_);
    EXPECT_TRUE(term_.showed("EROARE"));
    EXPECT_FALSE(term_.showed("S-a creat Lot8811"));
    // Besides showing the error, the failed union leaves a 1 in run_.varer.
    EXPECT_EQ(run_.varer, 1);
  }
  EXPECT_EQ(files("lot8811"), before);
  remove("LOT8011");
  term_.press(key::Enter);
  // Without its target the union returns -1 and does not create the table from the sources, as the
  // next line verifies.
  EXPECT_EQ(unite(run_, stateUnion()), -1);
  EXPECT_FALSE(std::filesystem::exists(run_.local("lot8011.dbf")));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Unions, AWriterKilledAnywhereLeavesTheOldUnionOrTheNewWhole) {
  const std::vector<std::string> before = rows("LOT8811");
  int killed = 0, fresh = 0;
  for (int point = 1; point <= 8; ++point) {
    SetUp();
    const auto die = [point](int s) {
      if (s == point) ::kill(::getpid(), SIGKILL);
    };
    // unite is called directly because it accepts the probe; no key is queued for the child.
    if (kempa::test::inChild([&] { unite(run_, localUnion(), die); }) != -1) continue;
    ++killed;
    expectWhole(run_.local("lot8811.dbf"), point);
    const std::vector<std::string> now = rows("LOT8811");
    // The old target has one row and the finished local union four, two from each source. A table
    // cut short after the first source would have two and fail.
    EXPECT_TRUE(now == before || now.size() == 4u) << "point " << point;
    fresh += now.size() == 4u;
  }
  EXPECT_GT(killed, 0);
  EXPECT_GT(fresh, 0) << "a kill late in the swap leaves the new union";
}

}  // namespace
}  // namespace kempa::transfers::test
