// The treasury text import: the typed date's lines kept, a good file loaded once however often it
// comes, and every refusal (name, line, dialog) leaving the table as the date left it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "fixture.h"
#include "install/installer.h"
#include "platform/base/text.h"
#include "platform/table/table.h"
#include "transfers/transfers.h"
#include "transfers/treasury.h"

namespace kempa::transfers::test {
namespace {

namespace tb = kempa::table;
namespace fs = std::filesystem;

// One import line of twelve fields: eleven in quotes, then the amount bare. A bad amount such as
// "1,5x" therefore also brings in a comma of its own. The holder is padded to "  12345", as the
// import must take it.
std::string line(const std::string& code, const std::string& date, const std::string& amount = "10.50") {
  return "\"" + code + "\",\"" + date + "\",\"  12345\",\"51\",\"A\",\"01\",\"02\",\"00\",\"00\",\"00\",\"03\"," + amount;
}

// Both starting rows matter: B09 has the typed date 31012024 and must survive, while B01 has the
// loaded files' code but another date, 31122023, and must go.
class Import : public Transfers {
 protected:
  // Also called by the tests themselves, between cases, to put the table back to these two rows;
  // otherwise a case would start from what the one before it loaded.
  void SetUp() override {
    tb::Table t = install::createTable(*cat_.find("trezorerii"), run_.local("trezorerii.dbf"));
    install::appendRows(t, *cat_.find("trezorerii"),
                        {{"B09", "31012024", "1", "51", "A", "00", "00", "00", "00", "00", "03", "1.00"},
                         {"B01", "31122023", "1", "51", "A", "00", "00", "00", "00", "00", "03", "2.00"}});
  }

  // Writes in binary so that the "\r\n" endings reach the file unchanged. The stream closes on
  // return, so the text is complete before an import reads it.
  fs::path file(const std::string& name, const std::vector<std::string>& lines) {
    const fs::path p = run_.workdir / name;
    std::ofstream out(p, std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
    return p;
  }

  // The table's rows as "code|date|holder|val01", in record order.
  std::vector<std::string> table() {
    std::vector<std::string> out;
    tb::Table t = tb::Table::open(run_.local("trezorerii.dbf"), {tb::Access::Shared, true});
    // Record numbers start at 1, and the order matters: kept rows come before loaded ones.
    for (long r = 1; r <= t.recordCount(); ++r) {
      t.go(r);
      out.push_back(t.str("codtrez") + "|" + t.str("data") + "|" + trim(t.str("codord")) + "|" +
                    t.num("val01").toString(2));
    }
    return out;
  }
};

// What stays once 31012024 has been taken as the date, even if no file is loaded: the row of
// 31122023 is gone.
const std::vector<std::string> kDateOnly = {"B09|31012024|1|1.00"};

TEST_F(Import, AGoodFileLoadsOnceAndEveryRefusalKeepsTheTypedDatesLines) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> lines;
    bool loaded;
    const char* window;  // what the handler's window names: the file and the line
  };
  // Two lines equal but for the amount: both must become rows, so the import may not treat the
  // second as a duplicate.
  const std::vector<std::string> good = {line("B01", "31012024"), line("B01", "31012024", "-2")};
  const Case cases[] = {
      {"good", "TRZ_B01_31012024.txt", good, true, nullptr},
      {"another date in the name", "TRZ_B01_30012024.txt", {line("B01", "30012024")}, false, nullptr},
      {"a short name", "TRZ_B01_3101.txt", good, false, nullptr},
      {"a line of another date", "TRZ_B01_31012024.txt", {line("B01", "31012024"), line("B01", "30012024")}, false, "31012024.txt linia 2"},
      {"a line of another code", "TRZ_B01_31012024.txt", {line("B02", "31012024")}, false, "31012024.txt linia 1"},
      {"a bad amount", "TRZ_B01_31012024.txt", {line("B01", "31012024", "1,5x")}, false, "31012024.txt linia 1"},
      {"an open quote", "TRZ_B01_31012024.txt", {line("B01", "31012024"), "\"B01,\"31012024"}, false, "31012024.txt linia 2"},
  };
  for (const Case& c : cases) {
    SetUp();
    const fs::path f = file(c.name, c.lines);
    // Queued beforehand, since the error window waits for a key inside the call; the check of
    // `pending` below shows that it was used.
    if (c.window) term_.press(key::Enter);
    EXPECT_EQ(importTreasury(run_, "31012024", f), c.loaded) << c.what;
    // The refusals without a window come first: the screen's history keeps the window.
    EXPECT_EQ(run_.varer, c.window ? 1 : 0) << c.what;
    EXPECT_EQ(term_.showed("EROARE"), c.window != nullptr) << c.what;
    if (c.window) {
      EXPECT_TRUE(term_.showed(c.window)) << c.what;
    }
    std::vector<std::string> want = kDateOnly;
    if (c.loaded) want.insert(want.end(), {"B01|31012024|12345|10.50", "B01|31012024|12345|-2.00"});
    EXPECT_EQ(table(), want) << c.what;
    if (c.loaded) {  // again: one copy
      // The second load finds its own two rows in the table and must replace them, not add to
      // them.
      EXPECT_TRUE(importTreasury(run_, "31012024", f));
      EXPECT_EQ(table(), want) << c.what;
    }
    expectWhole(run_.local("trezorerii.dbf"), 0);
    EXPECT_EQ(term_.pending(), 0u) << c.what;
    fs::remove(f);
  }
}

TEST_F(Import, TheScreenAsksARealDateAndItsDialogsButtonLoadsOrEscCancels) {
  // "32012024" is refused and asked again; Esc in the file dialog cancels.
  term_.type("32012024").press(key::Enter).press(key::Enter).press(key::Home).type("31012024").press(key::Enter);
  // Esc leaves the dialog without a file, which ends in the same message as a file of another
  // date; Enter closes it.
  term_.press(key::Esc).press(key::Enter);
  importrez(run_);
  EXPECT_TRUE(term_.showed("Data gresita"));
  EXPECT_TRUE(term_.showed("Alege fisierul de importat"));
  EXPECT_TRUE(term_.showed("Nume fisier:"));
  EXPECT_TRUE(term_.showed("< Import >"));
  EXPECT_TRUE(term_.showed(
      "Data fisierului txt ales pentru import nu corespunde cu data raportarii! Reluati importul."));
  // Cancelling the file does not bring the row of 31122023 back: it went when the date was
  // accepted.
  EXPECT_EQ(table(), kDateOnly);
  EXPECT_EQ(term_.pending(), 0u);
  // The button loads the highlighted file (the only one, last in the list).
  file("TRZ_B01_31012024.txt", {line("B01", "31012024")});
  // End goes to the last file, Tab to the button, the first Enter presses it and the second closes
  // the message.
  term_.line("31012024").press(key::End).press(key::Tab).press(key::Enter).press(key::Enter);
  importrez(run_);
  EXPECT_TRUE(term_.showed("Nume fisier: TRZ_B01_31012024.txt"));
  EXPECT_TRUE(term_.showed("Fisierului txt ales a fost importat."));
  EXPECT_EQ(table(), (std::vector<std::string>{"B09|31012024|1|1.00", "B01|31012024|12345|10.50"}));
  EXPECT_EQ(term_.pending(), 0u);
  fs::remove(run_.workdir / "TRZ_B01_31012024.txt");
  // Esc at the date changes nothing.
  SetUp();
  term_.press(key::Esc);
  importrez(run_);
  // Both rows are still there, so nothing is cleared before a date is accepted.
  EXPECT_EQ(table().size(), 2u);
}

TEST_F(Import, AWriterKilledAnywhereLeavesTheOldTableOrTheNewWhole) {
  const fs::path f = file("TRZ_B01_31012024.txt", {line("B01", "31012024")});
  // An empty path loads nothing but still clears the other dates, which gives the "old" state a
  // killed load may leave.
  ASSERT_TRUE(importTreasury(run_, "31012024", {}) == false);
  const std::vector<std::string> before = table();
  int killed = 0;
  for (int point = 1; point <= 8; ++point) {
    SetUp();
    // Clears the other dates ahead of the child, so that its kill can only show the old single row
    // or the loaded pair.
    ASSERT_FALSE(importTreasury(run_, "31012024", {}));
    const auto die = [point](int s) {
      if (s == point) ::kill(::getpid(), SIGKILL);
    };
    // The child calls `die` with its step numbers. A result other than -1 means it ended without
    // being killed at this point, so there is nothing to check.
    if (kempa::test::inChild([&] { importTreasury(run_, "31012024", f, die); }) != -1) continue;
    ++killed;
    expectWhole(run_.local("trezorerii.dbf"), point);
    const std::vector<std::string> now = table();
    // One row is the old table, two are B09 and the loaded line; nothing in between is accepted.
    EXPECT_TRUE(now == before || now.size() == 2u) << "point " << point;
  }
  // Without this the test would pass even if no step ever reached the kill.
  EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace kempa::transfers::test
