// The hold seen from its own process, and the mark a holder leaves on its table: it outlives the
// holder, keeps every open but a holder's out, and goes only when a holder clears it.
#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/table/bulk.h"
#include "platform/table/child.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

using test::errorOf;

class HoldMark : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Field> f = {Field::character("k", 8)};
    std::vector<TagSpec> tags = {{"k", "k", ""}};
    Table t = Table::create(file(), f, tags);
    t.appendBlank();
    t.setStr("k", "a");
    t.close();
  }
  fs::path file() const { return d_.path() / "baza.dbf"; }
  static OpenOptions exclusive() {
    OpenOptions o;
    o.access = Access::Exclusive;
    return o;
  }
  test::TempDir d_;
};

TEST_F(HoldMark, TheHoldingProcessKnowsItsHoldAndCannotTakeItTwice) {
  EXPECT_FALSE(Hold::heldHere(file()));
  Hold h = Hold::take(file());
  EXPECT_TRUE(Hold::heldHere(file()));
  EXPECT_EQ(errorOf([&] { Hold::take(file(), Retry::once()); }), err::kHeld);
  // A replacement keeps the hold with the name.
  Replacement r = Replacement::begin(file(), std::vector<Field>{Field::character("k", 8)});
  r.commit();
  EXPECT_TRUE(Hold::heldHere(file()));
  h.release();
  EXPECT_FALSE(Hold::heldHere(file()));
}

TEST_F(HoldMark, AKilledHoldersMarkKeepsOthersOutUntilAHolderClearsIt) {
  Child holder([&](Child& me) {
    Hold h = Hold::take(file());
    h.mark("copia1");
    Table::open(file(), exclusive()).zap();  // the holder's own opens pass
    me.send('m');
    for (;;) ::pause();
  });
  ASSERT_EQ(holder.receive(), 'm');
  holder.kill();
  EXPECT_FALSE(Hold::heldElsewhere(file()));
  EXPECT_EQ(Hold::markOf(file()).value_or("-"), "copia1");
  // Nobody holds it, yet the mark stands: every open is refused, in this process and another.
  EXPECT_EQ(errorOf([&] { Table::open(file()); }), err::kHeld);
  EXPECT_EQ(errorOf([&] { Table::open(file(), exclusive()); }), err::kHeld);
  Child other([&](Child& me) {
    me.receive();
    me.send(errorOf([&] { Table::open(file()); }) == err::kHeld ? 'h' : '?');
  });
  other.send('g');
  EXPECT_EQ(other.receive(), 'h');
  EXPECT_EQ(other.wait(), 0);
  {
    // The recovery: a new holder opens it, mends it and clears the mark.
    Hold h = Hold::take(file());
    EXPECT_EQ(Table::open(file()).recordCount(), 0);
    h.clearMark();
  }
  EXPECT_FALSE(Hold::markOf(file()).has_value());
  EXPECT_NO_THROW(Table::open(file()).close());
}

}  // namespace
}  // namespace kempa::table
