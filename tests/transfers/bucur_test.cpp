// The first step of bar H: only the Bucharest sector units taken, the variant held to "06", and
// the ways out of its dialog.
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/table/table.h"
#include "transfers/transfers.h"
#include "transfers/treasury.h"

namespace kempa::transfers::test {
namespace {

namespace tb = kempa::table;

class Bucur : public Transfers {
 protected:
  void SetUp() override {
    V s2a{"20", "01", "1102", {{1, 1}}, "3", "2", "6000001"};
    V s2b{"21", "01", "5110", {{1, 2}}, "3", "2", "6100002"};
    V s1{"20", "01", "1102", {{1, 4}}, "3", "1", "6000003"};
    V s2o{"20", "01", "1102", {{1, 8}}, "3", "2", "4262152"};
    batch("lot8811", {s2a, s1, s2o, s2b});
  }
  bool made(const std::string& code) { return std::filesystem::exists(run_.local("lot" + code + ".dbf")); }
};

TEST_F(Bucur, OnlySectorTwoUnitsOfSixAreTakenIntoATaggedBatch) {
  term_.type("01").press(key::Enter).press(key::Enter).press(key::Enter).press(key::Enter);
  bucur(run_);
  EXPECT_TRUE(term_.showed("S-a creat LOT0106 cu sectoarele Bucuresti"));
  EXPECT_TRUE(term_.showed("Retineti varianta 06 pt. centralizare"));
  EXPECT_EQ(rows("lot0106"), (std::vector<std::string>{"20|01|1102|1|1.00", "21|01|5110|1|2.00"}));
  tb::Table t = tb::Table::open(run_.local("lot0106.dbf"), {tb::Access::Shared, true});
  std::vector<std::string> tags;
  for (const tb::TagSpec& s : t.tags()) tags.push_back(s.name);
  EXPECT_EQ(tags, (std::vector<std::string>{"TITIND", "INDTIT", "K1", "K2"}));
  t.close();
  expectWhole(run_.local("lot0106.dbf"), 0);
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Bucur, TheDialogRefusesAnotherVariantAndHasItsWaysOut) {
  // "02" refused and asked again; "n" asks again; "N" goes on as "d".
  term_.type("01").press(key::Enter).type("02").press(key::Enter).press(key::Enter).press(key::Enter);
  term_.press(key::Enter).type("06").press(key::Enter).type("n");
  term_.press(key::Enter).press(key::Enter).type("N").press(key::Enter);
  bucur(run_);
  EXPECT_TRUE(term_.showed("Varianta lot trebuie sa fie 06"));
  EXPECT_FALSE(made("0102"));
  EXPECT_TRUE(made("0106"));
  EXPECT_EQ(term_.pending(), 0u);
  // Esc before a number ends the step without a batch.
  std::filesystem::remove(run_.local("lot0106.dbf"));
  term_.press(key::Esc);
  bucur(run_);
  EXPECT_FALSE(made("0106"));
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::transfers::test
