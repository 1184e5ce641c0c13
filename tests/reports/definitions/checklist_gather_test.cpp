// The gathering of the check lists into `temp`, as tables of cases over the fixture's batch and
// central base, and the temporary tag's life.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "checklist_fixture.h"
#include "install/installer.h"
#include "reports/definitions/liste_gather.h"

namespace kempa::definitions::test {

namespace {

namespace tb = kempa::table;

// Each case names its choices by code. run() turns them into a Gathering through buildColumns,
// buildHolders and buildChapters, gathers, and reads `temp` back as text, so one vector comparison
// covers both the rows and their order.
class Gather : public CheckListFixture {
 protected:
  struct Case {
    const char* name;
    const Twin* twin;
    bool byIndicator;
    std::vector<std::string> columns;   // codes marked
    std::vector<std::string> holders;   // codord marked (first entry of that code)
    std::vector<std::string> chapters;  // codes marked
    std::vector<std::string> expected;  // tempRows(values)
    int values = 2;
  };

  // Builds the choice of case `c`, gathers it and returns the rows of `temp`. A code that matches
  // no entry is skipped without an error and shows only as a difference from `expected`.
  std::vector<std::string> run(const Case& c) {
    tb::Table nomcol = open("nomcol", true), nomopc = open("nomopc", true), nomind = open("nomind", true);
    Gathering g;
    g.twin = c.twin;
    g.byIndicator = c.byIndicator;
    g.form = "20";
    // The outer loop follows buildColumns, so the order of the codes in the case has no effect:
    // the case that marks 07 before 03 still expects the amount of 03 first, as in 30.00|70.00.
    for (const auto& col : buildColumns(nomcol, "20"))
      for (const auto& want : c.columns)
        if (col.codcol == want) g.columns.push_back(col);
    std::vector<HolderEntry> holders = buildHolders(nomopc, *c.twin);
    // Here the order of the case counts. The codes are compared by prefix because codord is padded
    // to ten characters ("4221306   "), and the break keeps one entry where the register lists a
    // code more than once.
    for (const auto& want : c.holders)
      for (const auto& h : holders)
        if (h.codord.substr(0, want.size()) == want) {
          g.holders.push_back(h);
          break;
        }
    for (const auto& want : c.chapters)
      for (const auto& ch : buildChapters(nomind))
        if (ch.codind == want) g.chapters.push_back(ch);
    tb::Table source = c.twin->batch ? open("lot0102") : open("untforin");
    tb::Table temp = open("temp");
    gather(source, nomind, nomopc, temp, g);
    // Checked while the source is still open: neither temporary tag may outlive a gathering,
    // whichever mode ran.
    EXPECT_FALSE(source.hasTag("untind")) << c.name;
    EXPECT_FALSE(source.hasTag("indunt")) << c.name;
    // tempRows() takes no table and reads `temp` by itself, so the unshared hold of this handle
    // has to end first.
    temp.close();
    return tempRows(c.values);
  }
};

TEST_F(Gather, CasesOverTheBatchAndTheBase) {
  // Thirty stars fill the whole width of denumire.
  const std::string stars(30, '*');
  // Marking both 5101 and FFFF gathers the 5101 row once under each, so the first case expects
  // 30.00|70.00 twice for holder 4262152. Code 5199 belongs to no marked chapter but the whole
  // form, hence its single row.
  const std::vector<Case> cases = {
      {"listl: columns 03 and 07 under a chapter; a zero row dropped, its holder row kept; a 'd' row "
       "never; a 'b' row kept; no nomind record gives stars",
       &kListl, false, {"03", "07"}, {"4262152", "4221306"}, {"5101", "FFFF"},
       {"201|4262152|Judetul Alba|0.00|0.00", "5101||Autoritati publice|30.00|70.00",
        "5101||Autoritati publice|30.00|70.00", "110|4221306|Ministerul Finantelor|0.00|0.00",
        "5101||Autoritati publice|3.00|7.00", "5101||Autoritati publice|3.00|7.00",
        "5199||" + stars + "|8.00|0.00"}},
      {"liste mode t: the zero row stays; any unit type of the holder",
       &kListe, false, {"03", "07"}, {"4221306"}, {"5101"},
       {"110|4221306|Ministerul Finantelor|0.00|0.00", "5101||Autoritati publice|3.00|7.00",
        "510101||Executive|0.00|0.00"}},
      {"liste mode i: the code present in two sectors gives both in capitals; no register entry: "
       "14 blanks",
       &kListe, true, {"07", "03"}, {"4262152"}, {"5101"},
       {"5101||Autoritati publice|0.00|0.00", "01||JUDETUL ALBA|30.00|70.00", "||JUDETUL ALBA|31.00|71.00",
        "510101||Executive|0.00|0.00"}},
      {"F2 on every column: each in code order; the whole form",
       &kListl, false, {"01", "02", "03", "04", "05", "06", "07"}, {"4221306"}, {"FFFF"},
       {"110|4221306|Ministerul Finantelor|0.00|0.00|0.00|0.00|0.00|0.00|0.00", "5101||Autoritati publice|1.00|2.00|3.00|4.00|5.00|6.00|7.00",
        "5199||" + stars + "|0.00|0.00|8.00|0.00|0.00|0.00|0.00"}, 7},
      {"a holder without rows of a chapter gives its holder row alone",
       &kListl, false, {"03"}, {"4262152"}, {"6801"}, {"201|4262152|Judetul Alba|0.00|0.00"}},
  };
  // run() does not empty `temp` between cases and each `expected` holds one case only, so rows
  // left from the case before would show as a mismatch.
  for (const Case& c : cases) EXPECT_EQ(run(c), c.expected) << c.name;
}

TEST_F(Gather, ModeIndicatorKeepsTheCodeOfTheRegisterWhole) {
  // The base row's holder has the register's 4-character class code; cod holds it whole.
  make("nomopc", {{"3", "2", "4262152", "0123", "Judetul Alba", "1", "JUDETUL ALBA"}});
  // `expected` stays empty because only the start of one row is checked below.
  Case c{"", &kListe, true, {"03"}, {"4262152"}, {"5101"}, {}, 1};
  std::vector<std::string> rows = run(c);
  // rows[0] is the heading row of the chapter and rows[1] its first holder; without this stop the
  // next line could read past the end.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1].substr(0, 5), "0123|");
}

TEST_F(Gather, ATagLeftByAKilledRunIsReplacedAndAFailureStillDropsIt) {
  {
    // The inner block closes the base again, so the stray tag stays in its index file and run()
    // can open the base for itself.
    tb::Table base = open("untforin");
    base.indexOn({"untind", "codform", {}});  // left behind with another key
  }
  Case c{"", &kListe, false, {"03"}, {"4221306"}, {"5101"}, {}, 1};
  EXPECT_EQ(run(c), (std::vector<std::string>{"110|4221306|Ministerul Finantelor|0.00",
                                              "5101||Autoritati publice|3.00", "510101||Executive|0.00"}));
  // A column the source lacks fails the gathering after the tag was added: the tag goes too.
  tb::Table nomind = open("nomind", true), nomopc = open("nomopc", true);
  // The base stays open across the failure so that its tags can be looked at afterwards.
  tb::Table base = open("untforin"), temp = open("temp");
  Gathering g;
  g.twin = &kListe;
  g.form = "20";
  g.columns = {{"16", "Nu exista"}};
  g.holders = {{"", "1", "10", "4221306   ", "x"}};
  g.chapters = {{"5101", "x"}};
  EXPECT_NE(kempa::test::errorOf([&] { gather(base, nomind, nomopc, temp, g); }), 0);
  EXPECT_FALSE(base.hasTag("untind"));
  // Only the temporary tag goes: titind belongs to the base and must survive the clean-up.
  EXPECT_TRUE(base.hasTag("titind"));
}

TEST_F(Gather, ColbrHoldsTheMarkedColumnsInOrderAndTheRestBlank) {
  tb::Table colbr = open("colbr");
  fillColbr(colbr, {{"03", "Coloana 03 venit"}, {"07", "Coloana 07 venit"}});
  colbr.goTop();
  EXPECT_EQ(colbr.recordCount(), 1);
  // The number in a field name is a position, not a column code: code 03 goes to col01 and code 07
  // to the second pair.
  EXPECT_EQ(colbr.str("col01"), "03");
  // The name given has 16 characters and the field holds 15, so the final "t" is cut.
  EXPECT_EQ(colbr.str("den02"), "Coloana 07 veni");
  EXPECT_EQ(colbr.str("col03"), "  ");
}

}  // namespace

}  // namespace kempa::definitions::test

namespace kempa::definitions::test {
namespace {

// A central base of `n` rows: 200 holders of sector 1, form 20, chapters 5000.. by row.
void bigBase(const std::filesystem::path& file, const install::TableDef& def, long n) {
  tb::Table t = install::createTable(def, file);
  for (long i = 0; i < n; ++i) {
    t.appendBlank();
    t.setStr(0, "3");
    t.setStr(1, "1");
    // The holder repeats every 200 rows: rows 123 and 100123 both belong to 4000123.
    t.setStr(2, std::to_string(4000000 + i % 200));
    t.setStr(3, "20");
    t.setStr(4, "02");
    // The chapter code is unique to its row, and val01 holds the row number, so a record reached
    // through a tag can be told by its amount.
    t.setStr(5, std::to_string(500000 + i));
    t.setNum(6, Decimal(i));
  }
}

TEST_F(Gather, KilledWhileItsTagIsBuiltTheBaseStaysWholeAndTheNextRunReplacesTheTag) {
  const long n = 200000;
  std::filesystem::path file = run_.shared("untforin");
  bigBase(file, *cat_.find("untforin"), n);
  std::filesystem::path cdx = file;
  cdx.replace_extension(".cdx");
  // Taken before the fork, as the size the parent compares with to see that the child has begun to
  // write the index.
  auto before = std::filesystem::file_size(cdx);
  Gathering g;
  g.twin = &kListe;
  g.form = "20";
  g.columns = {{"01", "Coloana 01"}};
  g.holders = {{"", "1", "10", "4000007   ", "Titular"}};
  g.chapters = {{kWholeForm, "Formular"}};
  // Through the pipe the child reports that its tables are open, so the wait for the index to
  // change does not start too early.
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves by _exit on every path, so it never runs the rest of this test in a second
  // process.
  if (pid == 0) {
    ::close(pipefd[0]);
    try {
      tb::Table nomind = open("nomind", true), nomopc = open("nomopc", true);
      tb::Table base = open("untforin"), temp = open("temp");
      char c = 'x';
      if (::write(pipefd[1], &c, 1) != 1) ::_exit(3);
      gather(base, nomind, nomopc, temp, g);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  ::close(pipefd[1]);
  char c;
  // If the child dies before it writes, read returns 0 and the assertion fails. That works only
  // because the parent has closed its own copy of the write end; otherwise read would block.
  ASSERT_EQ(::read(pipefd[0], &c, 1), 1);
  ::close(pipefd[0]);
  // Killed once the index file begins to change, or at the latest after a bounded spin.
  auto start = std::chrono::steady_clock::now();
  while (std::filesystem::file_size(cdx) == before &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::yield();
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that ended by itself keeps its exit status until waitpid, so a kill that came too late
  // is reported here.
  EXPECT_TRUE(WIFSIGNALED(status));  // killed, not finished

  tb::Table base = open("untforin");
  EXPECT_EQ(base.recordCount(), n);
  // The key of a unit is type "3", sector "1" and the code padded to ten characters.
  const std::string unit = "31" + std::string("4000123   ");
  base.setOrder("titind");
  // "2002" is form 20 and type 02; chapter 500123 is row 123, whose val01 is 123.
  ASSERT_TRUE(base.seek(unit + "2002" + "500123"));
  EXPECT_EQ(base.num("val01"), Decimal(123));
  base.setOrder("indtit");
  // Here the chapter comes before the unit, so it must be padded to its full 14 characters. 600123
  // is 500000 + 100123, hence the amount 100123.
  ASSERT_TRUE(base.seek(std::string("2002") + "600123        " + unit));
  EXPECT_EQ(base.num("val01"), Decimal(100123));
  base.setOrder("k1");
  ASSERT_TRUE(base.seek(unit + "20"));
  EXPECT_EQ(base.str("codord"), "4000123   ");
  base.close();
  // The next run builds its own tag over whatever was left, and drops it.
  tb::Table nomind = open("nomind", true), nomopc = open("nomopc", true);
  tb::Table again = open("untforin"), temp = open("temp");
  gather(again, nomind, nomopc, temp, g);
  // One holder row and the 200000 / 200 = 1000 rows of holder 4000007 make 1001, so nothing the
  // killed child may have put in `temp` can remain.
  EXPECT_EQ(temp.recordCount(), 1 + n / 200);
  EXPECT_FALSE(again.hasTag("untind"));
}

}  // namespace
}  // namespace kempa::definitions::test
