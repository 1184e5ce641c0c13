// The text-list panel over edtsit: the names it takes and refuses, what it writes, the lists
// byte for byte, and the file a killed writer leaves.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/base/text.h"
#include "platform/report/textlist.h"
#include "platform/table/table.h"
#include "print_fixture.h"
#include "reports/output/output.h"
#include "reports/output/textfile.h"

namespace kempa::output::test {
namespace {

namespace tb = kempa::table;

// Shown only after a list has been written, so its absence also proves that a refused or blank
// name wrote nothing.
constexpr const char* kNotice = "S-a creat fisierul txt, tastati Enter !!!";

struct PanelCase {
  const char* label;
  // Only the keys for the panel itself belong here. The test queues the date before them, and the
  // Enter for the notice and the print dialog after them.
  std::function<void(screen::ScriptedTerminal&)> keys;  // at the panel
  const char* written;                                  // the list's file; empty: none
  bool refused;                                         // a refusal was told
};

class Panel : public Print, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(Panel, NamesAndWhatTheyWrite) {
  const PanelCase& c = GetParam();
  printLines(mixedLines());
  // The content is no table at all, so it can only survive if nothing touches the file: it must
  // stay when no list is written and give way to a real table when one is.
  kempa::test::writeFile(work_ / "tirox.dbf", "old tirox");
  date();
  c.keys(term_);
  // The notice opens only when a file was made. Without one, this Enter would go to the next
  // window and shift the rest of the script.
  if (*c.written) term_.press(key::Enter);  // the notice
  dialog();
  edtsit(run_);
  EXPECT_EQ(run_.varer, 0);
  // A refusal or an Esc at the panel doesn't cancel the printing.
  EXPECT_EQ(printer_.jobs().size(), 1u) << "the printing follows the panel";
  EXPECT_TRUE(term_.showed("Creare fisiere text"));
  EXPECT_TRUE(term_.showed("Iesire cu Esc"));
  EXPECT_TRUE(term_.showed("Introduceti numele fisierului (max. 8 caractere si .txt):"));
  // The prompt, which is shown in each case, has numele with a small letter, so the capital N is
  // what marks the refusal.
  EXPECT_EQ(term_.showed("Numele"), c.refused);
  if (std::string(c.written).empty()) {
    EXPECT_EQ(kempa::test::readFile(work_ / "tirox.dbf"), "old tirox");
    EXPECT_FALSE(term_.showed(kNotice));
    // The scan finds a list written under another name as well; lis1.txt is the one text file that
    // may be there.
    for (const auto& e : std::filesystem::directory_iterator(work_))
      if (e.path().filename() != "lis1.txt") {
        EXPECT_NE(e.path().extension(), ".txt") << e.path();
      }
    // The checks below hold only when a list was written.
    return;
  }
  EXPECT_TRUE(exists(c.written));
  EXPECT_TRUE(term_.showed(kNotice));
  EXPECT_EQ(kempa::test::tableRows(work_ / "tirox.dbf").size(), 7u);
}

// The name is closed with Enter, but the one-letter answer is not. Here d accepts the name and n
// asks for it again.
void typeName(screen::ScriptedTerminal& t, const char* name, const char* answer = "d") {
  t.type(name).press(key::Enter).type(answer);
}

// The label becomes part of the test's name, so it must be unique and hold only letters and
// digits. A blank name confirmed with d ends the panel without a file, while Esc at the
// confirmation counts as acceptance.
INSTANTIATE_TEST_SUITE_P(
    Print, Panel,
    ::testing::Values(
        PanelCase{"EscUntouched", [](screen::ScriptedTerminal& t) { t.press(key::Esc); }, "", false},
        PanelCase{"WithoutExtension", [](screen::ScriptedTerminal& t) { typeName(t, "lista"); }, "lista.txt", false},
        PanelCase{"ExtensionKept", [](screen::ScriptedTerminal& t) { typeName(t, "lista.prn"); }, "lista.prn", false},
        PanelCase{"NoAsksAgain",
                  [](screen::ScriptedTerminal& t) {
                    // After n the panel takes a fresh name, so the list goes to doua.txt.
                    typeName(t, "prima", "n");
                    typeName(t, "doua");
                  },
                  "doua.txt", false},
        PanelCase{"BlankConfirmed", [](screen::ScriptedTerminal& t) { t.press(key::Enter).type("d"); }, "", false},
        PanelCase{"EscAtCorectAccepts",
                  [](screen::ScriptedTerminal& t) { t.type("lista").press(key::Enter).press(key::Esc); }, "lista.txt",
                  false},
        PanelCase{"LeavesTheDirectory",
                  [](screen::ScriptedTerminal& t) {
                    // The first Enter ends the name and the second closes the refusal; the panel
                    // is then still open, so Esc is needed to leave it.
                    t.type("../x").press(key::Enter).press(key::Enter);  // the refusal's window
                    t.press(key::Esc);
                  },
                  "", true},
        PanelCase{"NamesABatch",
                  [](screen::ScriptedTerminal& t) {
                    t.type("LOT0102.DBF").press(key::Enter).press(key::Enter);
                    t.press(key::Esc);
                  },
                  "", true},
        PanelCase{"NamesAFileOfTheRun",
                  [](screen::ScriptedTerminal& t) {
                    // Same two Enters as above, but here a valid name follows, which shows that a
                    // refusal doesn't spoil the next attempt.
                    t.type("titt.txt").press(key::Enter).press(key::Enter);
                    typeName(t, "bun");
                  },
                  "bun.txt", true}),
    [](const ::testing::TestParamInfo<PanelCase>& i) { return std::string(i.param.label); });

// The lists byte for byte: edtsit up to suma08, edtsit_tit up to suma09, in stored order.
TEST_F(Print, GoldenLists) {
  // D1 has amounts at 1, 8 and 9 so that the two lists differ: the one up to suma08 must leave
  // 9.00 out.
  printLines({{"D1", "Date D1", "0", "0001", "101", "201", "9", {{1, "1234.5"}, {8, "8"}, {9, "9"}}},
              {"T1", "Titlu", "1", "0001", "101", "201", "1", {}}});
  // The text must not be longer than w: the unsigned difference would wrap round and the string
  // constructor would throw.
  auto left = [](std::string t, size_t w) { return t + std::string(w - t.size(), ' '); };
  auto right = [](std::string t) { return std::string(17 - t.size(), ' ') + t; };
  auto list = [&](int last, std::vector<std::vector<std::string>> rows) {
    std::string h = left("cod", 14) + " " + left("text", 54);
    for (int i = 1; i <= last; ++i) h += " " + left("suma0" + std::to_string(i), 17);
    // The header loses its trailing blanks. With eight sums the full width is 14 + 1 + 54 + 8 * 18
    // = 213, and the 11 blanks after suma08 go, which leaves 202.
    std::string out = rtrim(h) + "\n";
    for (const auto& r : rows) {
      std::string l = left(r[0], 14) + " " + left(r[1], 54);
      // r holds the code and the text first, so sum i is at index i + 1. A row that ends earlier,
      // such as T1, gets 0.00 in the remaining columns.
      for (int i = 1; i <= last; ++i) l += " " + right(static_cast<size_t>(i) + 1 < r.size() ? r[static_cast<size_t>(i) + 1] : "0.00");
      out += rtrim(l) + "\n";
    }
    return out;
  };
  std::vector<std::string> d1 = {"D1", "Date D1", "1234.50", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "8.00", "9.00"};
  std::vector<std::string> t1 = {"T1", "Titlu"};

  date();
  typeName(term_, "sit");
  // This Enter closes the notice that the file was made; the print dialog comes after it.
  term_.press(key::Enter);
  dialog();
  edtsit(run_);
  EXPECT_EQ(file("sit.txt"), list(8, {d1, t1}));

  date();
  typeName(term_, "tit");
  term_.press(key::Enter);
  dialog();
  edtsit_tit(run_);
  EXPECT_EQ(file("tit.txt"), list(9, {d1, t1}));
}

// A writer killed while it writes the list leaves the older file whole or the new one whole.
TEST_F(Print, KilledWriterLeavesAWholeFile) {
  std::vector<PL> many;
  // The list is this long so that the kill has a fair chance of landing in the middle of a write.
  for (int i = 0; i < 20000; ++i) many.push_back({std::to_string(i), "Linia " + std::to_string(i), "0", "0001", "101", "201", "", {{1, "1"}}});
  printLines(many);
  std::filesystem::path list = work_ / "lista.txt";
  {
    // The block closes the table before the fork, so the child doesn't inherit an open one and
    // opens its own.
    tb::Table l12 = tb::Table::open(work_ / "l12", {tb::Access::Shared, true});
    report::writeList(l12, listColumns(8), work_ / "whole.txt");
  }
  const std::string whole = kempa::test::readFile(work_ / "whole.txt");
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Each attempt starts from the old content again, since the child before may have replaced it.
    kempa::test::writeFile(list, "old list\n");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      tb::Table l12 = tb::Table::open(work_ / "l12", {tb::Access::Shared, true});
      // The child never leaves this loop, so it can't run on into the parent's checks; only the
      // signal ends it.
      for (;;) report::writeList(l12, listColumns(8), list);
    }
    // The waits are 20, 35 and 50 milliseconds, so that the kill meets the writer at different
    // moments.
    usleep(static_cast<useconds_t>(20000 + attempt * 15000));
    // SIGKILL can't be caught, so the writer gets no chance to tidy up.
    kill(pid, SIGKILL);
    // The list is read only once the child is gone, so no write can still be under way.
    waitpid(pid, nullptr, 0);
    std::string now = kempa::test::readFile(list);
    // Any other content would be a partly written list; its size is printed because the text
    // itself is too long to show.
    EXPECT_TRUE(now == "old list\n" || now == whole) << now.size();
  }
}

}  // namespace
}  // namespace kempa::output::test
