// The column move and the monthly archive: the move over every row of the central base, the
// archive's four paths through its menu, the month prompt, the read-only view, other
// workstations holding the tables, and a move killed before and during its commit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "fixture.h"
#include "batches/central_update_journal.h"
#include "maintenance/archive.h"
#include "platform/table/file.h"
#include "platform/table/table.h"
#include "testkit/other_station.h"

namespace kempa::maintenance::test {
namespace {

namespace tb = kempa::table;
using kempa::test::OtherStation;

// Empty fields in the middle are kept, so "3|1||20" gives four fields with the third empty and the
// indexes after it stay right. An empty field at the very end is dropped, since getline finds
// nothing left to read there.
std::vector<std::string> split(const std::string& r) {
  std::vector<std::string> f;
  std::istringstream in(r);
  for (std::string x; std::getline(in, x, '|');) f.push_back(x);
  return f;
}

// A central-base row: the key and the amounts of the columns given (the others 0).
install::Row baseRow(const std::string& tipunt, const std::string& sect, const std::string& ord,
                     const std::string& form, const std::string& code, std::vector<std::pair<int, std::string>> vals) {
  // Six key fields come first, then 15 amounts, which makes the 21 fields. Column c sits at index
  // 5 + c: column 1 at 6, column 15 at 20. The caller must keep c within 1 to 15, as 0 would
  // overwrite the code and 16 would write past the end.
  install::Row r = {tipunt, sect, ord, form, "25", code};
  r.resize(21, "0");
  for (const auto& [c, v] : vals) r[5 + static_cast<size_t>(c)] = v;
  return r;
}

// A batch row of form `form`, its `val01` and `octv`.
install::Row batchRowOf(const std::string& sect, const std::string& ord, const std::string& form,
                        const std::string& code, const std::string& val01, const std::string& octv) {
  // Eleven fields are given and the rest are filled with "0" up to 25. The code is written twice,
  // and `val01` is the last given field, at index 10, which is where the restore test stops
  // comparing.
  install::Row r = {"3", sect, ord, form, "25", code, code, "4", octv, "n", val01};
  r.resize(25, "0");
  return r;
}

// The tests queue all the keys first and then run a module, which reads them to its end in one
// call. Results are checked on the screens shown and on the tables reopened from disk.
class Archive : public Maintenance {
 protected:
  std::filesystem::path base() const { return run_.dataDir() / "untforin.dbf"; }
  std::filesystem::path archive() const { return run_.dataDir() / "arhivadds.dbf"; }
  // Comparing whole files is stricter than comparing rows: a rewrite that left the rows the same
  // but changed the header would still be noticed.
  std::string bytes(const std::filesystem::path& f) { return kempa::test::readFile(f); }
  void run(void (*module)(kempa::Run&)) {
    module(run_);
    // Keys left over mean the module ended sooner, or asked for fewer answers, than the test
    // expects, so each test also fixes the number of prompts.
    EXPECT_EQ(term_.pending(), 0u) << seen();
  }
  // The menu: each path's keys, then "I. Iesire".
  void menu() {
    // The leaving key goes in after those the test has queued, so a path's own keys must be
    // pressed before this call.
    term_.press(key::ch('I'));
    run(intarhdds);
  }
  // Gives an empty string when nothing was shown, so a search in it fails as an ordinary
  // expectation instead of reading from an empty history.
  std::string last() const { return term_.history().empty() ? "" : term_.history().back(); }
};

// -- The column move ----------------------------------------------------------------------

class Move : public Archive {
 protected:
  void SetUp() override {
    // The first row has amounts in both column 5 and column 9, so overwriting can be told from
    // adding. The third has nothing in column 5, so its 3.00 in column 9 must be replaced by zero.
    make("untforin", {baseRow("3", "1", "1234", "21", "5102", {{1, "1.50"}, {5, "500.25"}, {9, "9.00"}}),
                      baseRow("3", "2", "555", "21", "6502", {{5, "-7.00"}, {15, "15.00"}}),
                      baseRow("1", "0", "", "21", "5102", {{9, "3.00"}})});
    // Read back from the table and not copied from the literals, so later comparisons use the
    // stored form of each amount.
    before_ = rows(base());
  }
  std::vector<std::string> before_;
};

TEST_F(Move, FiveIntoNineOverEveryRow) {
  // The line entries give source and destination, "d" confirms, and Enter answers the closing
  // message.
  term_.line("05").line("09").type("d").press(key::Enter);
  run(intava);
  EXPECT_TRUE(term_.showed("Arhivare coloane de sume in Baza centrala UNTFORIN"));
  EXPECT_TRUE(term_.showed("Arhivare terminata, Tastati ENTER"));
  const std::vector<std::string> after = rows(base());
  ASSERT_EQ(after.size(), before_.size());
  for (size_t i = 0; i < after.size(); ++i) {
    std::vector<std::string> want = split(before_[i]);
    // The destination is replaced, not added to: in the first row column 9 goes from 9.00 to
    // 500.25, not to 509.25. The copy must come before column 5 is set to zero on the next line.
    want[5 + 9] = want[5 + 5];
    want[5 + 5] = "0.00";
    EXPECT_EQ(split(after[i]), want) << after[i];
  }
  tb::Table t = tb::Table::open(base(), {tb::Access::Exclusive});
  t.setOrder("titind");
  // The key is the fields run together at fixed widths: 3, 1, "1234" padded to ten characters, 21,
  // 25 and 5102. Finding it shows that the index still leads to the row after the move.
  EXPECT_TRUE(t.seek(std::string("311234      21255102")));
}

// A take-over stopped against the old base must find its differences void after the move.
TEST_F(Move, TheMoveRaisesTheBaseGeneration) {
  make("untjurx", {});
  // Base and journal are opened afresh at each call and closed on return, so the second reading
  // comes from what the move stored and neither handle is held while the move runs.
  const auto generation = [&] {
    tb::Table b = tb::Table::open(base());
    batches::central::Journal j = batches::central::Journal::open(run_);
    return j.generation();
  };
  const long before = generation();
  term_.line("05").line("09").type("d").press(key::Enter);
  run(intava);
  EXPECT_GT(generation(), before);
}

TEST_F(Move, RefusalsAndTheConfirmationChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(screen::ScriptedTerminal&)> keys;
    const char* shown;
  };
  const Case cases[] = {
      // Equal codes pass the confirmation, are refused after it, and the codes are asked again.
      {"equal", [](auto& t) { t.line("05").line("05").type("d").press(key::Enter).press(key::Esc); },
       "Interzis, coloane egale!"},
      // A column beyond 15 is refused at its field.
      {"16", [](auto& t) { t.line("16").press(key::Enter).press(key::Esc); }, "Coloana trebuie sa fie intre 01 si 15"},
      {"00", [](auto& t) { t.line("01").line("00").press(key::Enter).press(key::Esc); },
       "Coloana trebuie sa fie intre 01 si 15"},
      // Esc at the confirmation means no: the codes are asked again.
      {"esc", [](auto& t) { t.line("05").line("09").press(key::Esc).press(key::Esc); }, "CORECT d,n "},
      {"n", [](auto& t) { t.line("05").line("09").type("n").press(key::Esc); }, "CORECT d,n "},
  };
  // The base is not made anew between cases. Each case must leave it equal to `before_`, so a
  // change is reported under the name of the case that made it.
  for (const Case& c : cases) {
    c.keys(term_);
    run(intava);
    EXPECT_TRUE(term_.showed(c.shown)) << c.name << seen();
    EXPECT_FALSE(term_.showed("Arhivare terminata")) << c.name;
    EXPECT_EQ(rows(base()), before_) << c.name;
  }
}

TEST_F(Move, EqualCodesAreRefusedOnlyAfterTheConfirmationAndNoShowsTheCodes) {
  // The codes are equal, yet "n" is answered first, so the comparison of the two is never reached
  // and no refusal is shown. The single Esc then leaves the prompt for the codes.
  term_.line("05").line("05").type("n");
  term_.press(key::Esc);
  run(intava);
  EXPECT_FALSE(term_.showed("Interzis, coloane egale!"));
  // Asked again with the codes typed before.
  EXPECT_NE(last().find("Cod coloana sursa      :05"), std::string::npos) << last();
  EXPECT_NE(last().find("Cod coloana destinatie :05"), std::string::npos) << last();
  EXPECT_EQ(last().find("CORECT d,n "), std::string::npos) << last();
}

TEST_F(Move, TheBaseOpenElsewhereRefusesTheMove) {
  const std::string was = bytes(base());
  OtherStation other(base(), OtherStation::Does::openShared);
  // Without this check the test would prove nothing if the other process had failed to open the
  // table. A shared open there is enough to refuse the move.
  ASSERT_TRUE(other.holding());
  term_.line("01").line("14").type("d").press(key::Enter);
  run(intava);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(term_.showed("Arhivare terminata"));
  EXPECT_EQ(bytes(base()), was);
}

// Each case runs the move in a child process that may be stopped partway, and the parent then
// reads what is on disk. Either outcome is accepted, but only if all rows agree on it.
TEST_F(Move, AKilledMoveLeavesEveryRowUnmovedOrEveryRowMoved) {
  struct Case {
    const char* what;
    const char* part;
    int nth;
  };
  // Before the commit (writing the new set), and at each rename of the commit.
  const Case cases[] = {{"write", "~untforin", 3}, {"rename", "untforin", 1}, {"rename", "untforin", 2},
                        {"rename", "untforin", 3}};
  bool killed = false;
  for (const Case& c : cases) {
    // An earlier case may have completed the move, so the three unmoved rows are put back before
    // the next one.
    SetUp();
    const int status = kempa::test::inChild([&] {
      // The hook is set inside the child only, so the parent's own table work, before and after,
      // runs without it.
      Kill::what = c.what;
      Kill::part = c.part;
      Kill::nth = c.nth;
      tb::probe::set(Kill::hook);
      term_.line("05").line("09").type("d").press(key::Enter);
      intava(run_);
    });
    // Status 7 is taken as the sign that the hook struck. Any other status means the move ran
    // through, and then the rows must be moved.
    killed = killed || status == 7;
    const std::vector<std::string> after = rows(base());
    ASSERT_EQ(after.size(), before_.size()) << c.what << c.nth;
    // The first row decides which state to expect of all the others. It can, because its column 5
    // holds 500.25 before the move and 0.00 after; the third row has zero there either way.
    bool moved = split(after[0])[5 + 5] == "0.00";
    if (status != 7) {
      EXPECT_TRUE(moved) << c.what << c.nth << " ran to its end";
    }
    for (size_t i = 0; i < after.size(); ++i) {
      std::vector<std::string> want = split(before_[i]);
      if (moved) {
        want[5 + 9] = want[5 + 5];
        want[5 + 5] = "0.00";
      }
      EXPECT_EQ(split(after[i]), want) << c.what << c.nth;
    }
    tb::Table t = tb::Table::open(base(), {tb::Access::Exclusive});
    t.setOrder("titind");
    // "3255" is only the start of the second row's key (3, 2, then 555), so the index must be
    // usable for a partial key whichever state the kill left.
    EXPECT_TRUE(t.seek(std::string("3255")));
    EXPECT_EQ(t.count(), 3) << c.what << c.nth;
  }
  // If the hook matched no file operation, each case would simply finish and the loop would pass.
  // This makes sure that at least one case was really interrupted.
  EXPECT_TRUE(killed);
}

// -- The archive --------------------------------------------------------------------------

class Months : public Archive {
 protected:
  void SetUp() override {
    // Only the first row belongs in the archive: the second differs in its first field, the third
    // in its form. Columns 1 and 2 hold different amounts, so the archived 500.00 can only come
    // from column 2.
    make("untforin", {baseRow("3", "1", "H", "73", "730100", {{1, "1.00"}, {2, "500.00"}}),
                      baseRow("1", "1", "", "73", "730100", {{2, "500.00"}}),
                      baseRow("3", "1", "H", "20", "200100", {{2, "8.00"}})});
    make("arhivadds", {});
  }
  // This only queues the keys of the path; nothing is archived until the menu runs.
  void archiveMonth(const std::string& month) { term_.type("a").line(month).type("d"); }
};

TEST_F(Months, ArchivingTwiceDeletingAndArchivingAgain) {
  archiveMonth("032024");
  menu();
  EXPECT_TRUE(term_.showed("Arhivare coloane de sume in fisierul ARHIVADDS"));
  EXPECT_TRUE(term_.showed("S-a arhivat luna 032024"));
  EXPECT_EQ(rows(archive()), (std::vector<std::string>{"032024|3|1|H|73|25|730100|500.00"}));
  // The second attempt needs one more key than the first, an Enter to close the notice that the
  // month is already there.
  archiveMonth("032024");
  term_.press(key::Enter);
  menu();
  EXPECT_TRUE(term_.showed("Data:032024 este deja arhivata-tastati corect luna raportarii"));
  EXPECT_TRUE(term_.showed("sau daca doriti rearhivarea stergeti mai intai luna, apoi reluati arhivarea"));
  EXPECT_EQ(rows(archive()).size(), 1u);
  term_.type("c").line("032024").type("d");
  menu();
  EXPECT_TRUE(term_.showed("S-a sters din arhiva luna032024"));
  EXPECT_TRUE(rows(archive()).empty());
  {
    // The block closes this exclusive handle before the archive is run again. The new amount of
    // 700 then shows that archiving after a deletion reads the base afresh.
    tb::Table t = tb::Table::open(base(), {tb::Access::Exclusive});
    t.goTop();
    t.setNum("val02", Decimal::parse("700"));
  }
  archiveMonth("032024");
  menu();
  EXPECT_EQ(rows(archive()), (std::vector<std::string>{"032024|3|1|H|73|25|730100|700.00"}));
}

TEST_F(Months, AKilledArchiveHoldsTheMonthWholeOrNotAtAll) {
  make("arhivadds", {{"022024", "3", "1", "H", "73", "25", "730100", "4.00"}});
  // Two rows qualify, so a half-written month would be visible: one row in the archive means
  // nothing was added, three means the whole month was, and two would be a torn write.
  make("untforin", {baseRow("3", "1", "H", "73", "730100", {{2, "500.00"}}),
                    baseRow("3", "1", "H", "74", "740100", {{2, "60.00"}})});
  bool killed = false;
  for (int nth : {1, 2, 3}) {
    make("arhivadds", {{"022024", "3", "1", "H", "73", "25", "730100", "4.00"}});
    const int status = kempa::test::inChild([&] {
      Kill::what = "rename";
      Kill::part = "arhivadds";
      Kill::nth = nth;
      tb::probe::set(Kill::hook);
      archiveMonth("032024");
      term_.press(key::ch('I'));
      intarhdds(run_);
    });
    killed = killed || status == 7;
    const std::vector<std::string> got = rows(archive());
    ASSERT_FALSE(got.empty()) << nth;
    // The older month has to survive a kill at each of the renames, not only the month being
    // written.
    EXPECT_EQ(got[0], "022024|3|1|H|73|25|730100|4.00") << nth;
    EXPECT_TRUE(got.size() == 1 || got.size() == 3) << nth << " " << got.size();
    if (status != 7) {
      EXPECT_EQ(got.size(), 3u) << nth << " ran to its end";
    }
    tb::Table t = tb::Table::open(archive(), {tb::Access::Exclusive});
    // The module's own answer must agree with the rows found. If it called a missing month
    // archived, the month could not be archived again.
    EXPECT_EQ(archived(t, "032024"), got.size() == 3) << nth;
  }
  EXPECT_TRUE(killed);
}

TEST_F(Months, ABaseWithoutArrearsRowsWritesNothingAndSaysSo) {
  // One row has the right form but first field 1, the other has first field 3 but form 81, so each
  // fails on one condition alone.
  make("untforin", {baseRow("1", "1", "", "73", "730100", {{2, "500.00"}}),
                    baseRow("3", "1", "H", "81", "810100", {{2, "8.00"}})});
  const std::string was = bytes(archive());
  archiveMonth("032024");
  menu();
  EXPECT_TRUE(term_.showed("Nu exista randuri de arhivat pentru luna 032024"));
  EXPECT_FALSE(term_.showed("S-a arhivat luna"));
  EXPECT_EQ(bytes(archive()), was);
}

TEST_F(Months, TheMonthPrompt) {
  // Refused months: the window, then Esc leaves the path with nothing shown.
  for (const char* m : {"002024", "132024", "2024"}) {
    // The month's two digits come first, so these are month 00, month 13 and an entry too short to
    // hold month and year. Enter closes the refusal and Esc leaves the prompt.
    term_.type("c").line(m).press(key::Enter).press(key::Esc);
    menu();
    EXPECT_TRUE(term_.showed("Luna trebuie sa fie intre 01 si 12")) << m;
    EXPECT_FALSE(term_.showed("nu este arhivata")) << m;
  }
  // Taken months go on to the archive.
  for (const char* m : {"012024", "122099"}) {
    // The archive is empty in this fixture, so the "not archived" notice proves that the month
    // passed the prompt and was looked up. January and December are the two ends of the range.
    term_.type("c").line(m).type("d").press(key::Enter);
    menu();
    EXPECT_TRUE(term_.showed(std::string("Data:") + m + " nu este arhivata")) << m;
  }
  // "n" asks again in an empty field.
  term_.type("c").line("012024").type("n").press(key::Esc);
  menu();
  // Here the typed month is gone after "n", unlike the codes of the column move, which come back
  // as typed.
  EXPECT_EQ(last().find("LUNA raportarii(llaaaa):012024"), std::string::npos);
  // Esc at the month: nothing held, nothing shown.
  const std::string was = bytes(archive());
  term_.press(key::Esc);
  run(arhmis);
  EXPECT_FALSE(term_.showed("S-a arhivat"));
  EXPECT_EQ(bytes(archive()), was);
  // Another process can open the base exclusively only if leaving at the prompt has released it.
  OtherStation other(base(), OtherStation::Does::openExclusive);
  EXPECT_TRUE(other.holding());
}

TEST_F(Months, TheMenuShowsItsBarsAndEscShowsItAgain) {
  // Only the final "I" may leave the menu. If Esc left it too, the "I" would stay unread and the
  // check in run() would fail.
  term_.press(key::Esc);
  menu();
  for (const char* s : {"Arhivare executie lunara Plati restante Partea II", "Arhiva", "Arhivare    ",
                        "a. arhivare ", "Dezarhivare ", "b. dezarhivare luna precedenta ", "Stergere ",
                        "c. stergere luna precizata ", "Afisare ", "e. Afisare arhiva(ARHIVADDS) ", "I. Iesire"})
    EXPECT_TRUE(term_.showed(s)) << s;
}

class Restore : public Archive {
 protected:
  void SetUp() override {
    make("untforin", {});
    // For 032024 there is a row that matches the batch, one of form 76 that the batch lacks, and
    // one of "Q", which has no row in the batch. The last row belongs to another month and must
    // not be used.
    make("arhivadds", {{"032024", "3", "1", "H", "73", "25", "x", "100.00"},
                       {"032024", "3", "1", "H", "76", "25", "w", "50.00"},
                       {"032024", "3", "1", "Q", "73", "25", "x", "30.00"},
                       {"022024", "3", "1", "H", "74", "25", "y", "99.00"}});
    makeBatch("0591", {batchRowOf("1", "H", "73", "x", "9", "0"), batchRowOf("1", "H", "74", "y", "4", "1"),
                       batchRowOf("1", "K", "75", "z", "7", "2"), batchRowOf("1", "H", "21", "v", "3", "1")});
  }
};

TEST_F(Restore, OneMonthIntoABatchThenAMissingBatchEndsThePath) {
  term_.type("b").line("032024").type("d").line("0591").type("d").press(key::Esc);
  menu();
  EXPECT_TRUE(term_.showed("Dezarhiveaza in LOTxxxx luna precedenta (col.01)"));
  EXPECT_TRUE(term_.showed("S-a dezarhivat luna precedenta"));
  EXPECT_TRUE(term_.showed("(pentru luna de raportare) 032024"));
  // The matched row goes from 9 to 100.00. Forms 74 and 75 have no row in that month and become
  // 0.00, not the 99.00 of February. Form 21 keeps its 3.00. The missing "w" row is appended at
  // the end with 50.00, while the "Q" row is not added.
  const std::vector<std::string> want = {
      "3|1|H|73|25|x|x|4|0|n|100.00", "3|1|H|74|25|y|y|4|1|n|0.00", "3|1|K|75|25|z|z|4|2|n|0.00",
      "3|1|H|21|25|v|v|4|1|n|3.00",   "3|1|H|76|25|w||0|0||50.00",
  };
  std::vector<std::string> got;
  for (const std::string& r : rows(batchFile("0591"))) {
    std::vector<std::string> f = split(r);
    std::string head;
    // Only the first eleven fields are compared, up to and including `val01`; the remaining
    // amounts are left out of the check.
    for (size_t i = 0; i < 11; ++i) head += (i ? "|" : "") + f[i];
    got.push_back(head);
  }
  EXPECT_EQ(got, want);
  const std::vector<std::string> restored = rows(batchFile("0591"));
  // Enter closes the notice about the missing batch and the path ends there. After the good batch
  // above, an Esc was needed because another batch was asked for.
  term_.type("b").line("032024").type("d").line("9999").type("d").press(key::Enter);
  menu();
  EXPECT_TRUE(term_.showed("lot9999 nu exista"));
  EXPECT_EQ(rows(batchFile("0591")), restored);
}

TEST_F(Restore, AMonthNotArchivedEndsBeforeAnyBatch) {
  const std::string batch = bytes(batchFile("0591"));
  // No batch code is queued, so the path has to end at the month check; a prompt for the batch
  // would upset the count of keys.
  term_.type("b").line("042024").type("d").press(key::Enter);
  menu();
  EXPECT_TRUE(term_.showed("Data:042024 nu este arhivata"));
  EXPECT_FALSE(term_.showed("COD LOT DESTINATIE:"));
  EXPECT_EQ(bytes(batchFile("0591")), batch);
}

TEST_F(Restore, TheViewShowsTheCaptionsKeepsTheFirstColumnAndTakesNoTyping) {
  // Fifty columns cannot show all seven captions together, which forces the view to scroll. The
  // run points at this local terminal, so it must live as long as the run uses it.
  screen::ScriptedTerminal narrow(clock_, 20, 50);
  run_.terminal = &narrow;
  const std::string was = bytes(archive());
  // Digits are typed before and after scrolling, and the file must stay byte for byte the same.
  // Six steps to the right lead from the first of the seven captions to the last.
  narrow.type("123").press(key::Right, 6).type("9").press(key::Esc);
  afisarhiva(run_);
  EXPECT_EQ(narrow.pending(), 0u);
  EXPECT_EQ(bytes(archive()), was);
  const std::vector<std::string>& h = narrow.history();
  ASSERT_FALSE(h.empty());
  std::string all;
  for (const std::string& p : h) all += p;
  size_t at = 0;
  for (const char* c : {"Data", "Sector", "Ordonator", "Tipind", "Indicator", "Formular", "Sold la finele perioadei"}) {
    // Captions visible on the first screen must stand in this order from left to right. Those
    // still off screen are skipped here and looked for in the text of all screens together.
    const size_t first = h.front().find(c);
    if (first != std::string::npos) {
      EXPECT_GE(first, at) << c;
      at = first;
    }
    EXPECT_NE(all.find(c), std::string::npos) << c;
  }
  EXPECT_NE(h.back().find("Sold la finele perioadei"), std::string::npos) << h.back();
  EXPECT_NE(h.back().find("Data"), std::string::npos) << h.back();
  EXPECT_NE(h.back().find("022024"), std::string::npos) << h.back();
}

TEST_F(Restore, TablesHeldElsewhereRefuseEveryPath) {
  // The base now holds a row that qualifies, so archiving would have something to write and only
  // the held table can stop it.
  make("untforin", {baseRow("3", "1", "H", "73", "730100", {{2, "500.00"}})});
  const std::string was = bytes(archive()), batch = bytes(batchFile("0591"));
  {
    OtherStation other(archive(), OtherStation::Does::openShared);
    ASSERT_TRUE(other.holding());
    // The three paths begin alike, with a month and its confirmation, so the same keys serve them
    // all. Enter closes the error.
    for (const char* keys : {"a", "b", "c"}) {
      term_.type(keys).line("032024").type("d").press(key::Enter);
      menu();
      EXPECT_TRUE(term_.showed("EROARE")) << keys;
      EXPECT_FALSE(term_.showed("S-a ")) << keys;
      EXPECT_FALSE(term_.showed("COD LOT DESTINATIE:")) << keys;
    }
    term_.type("e").press(key::Enter);
    menu();
    EXPECT_FALSE(term_.showed("Sold la finele perioadei"));
  }
  {
    // The first station is gone by now, so the archive is free and it is the base alone that stops
    // path "a".
    OtherStation other(base(), OtherStation::Does::openShared);
    ASSERT_TRUE(other.holding());
    term_.type("a").line("032024").type("d").press(key::Enter);
    menu();
    EXPECT_FALSE(term_.showed("S-a arhivat"));
  }
  EXPECT_EQ(bytes(archive()), was);
  EXPECT_EQ(bytes(batchFile("0591")), batch);
}

}  // namespace
}  // namespace kempa::maintenance::test
