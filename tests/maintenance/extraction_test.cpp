// The extraction of marked holders from the central base into a batch: the batch's definition,
// the rows written, the notices, the double question on an existing batch and its removal when
// nothing was extracted.
#include <gtest/gtest.h>

#include "fixture.h"
#include "maintenance/extraction.h"
#include "platform/files/files.h"
#include "platform/table/table.h"

namespace kempa::maintenance::test {
namespace {

namespace tb = kempa::table;
using install::Row;

// A central-base row of `ord` (sector 1), form, type 01, code, with val03 = `v3`.
Row base(const std::string& ord, const std::string& form, const std::string& code, const std::string& v3) {
  // The first six fields identify the row and the values start at the seventh, so 1, 2 and `v3`
  // are the first three values.
  Row r = {"3", "1", ord, form, "01", code, "1", "2", v3};
  // Fills the row up to 21 fields: the nine given and twelve zeros, which makes fifteen values in
  // all.
  r.resize(21, "0");
  return r;
}

// A test queues a complete dialog with the helpers, in the order define, mark, generate, leave,
// and only then calls the module. The number of notices is part of the script, so one more or one
// fewer shifts the keys that follow.
class Extracting : public Maintenance {
 protected:
  void SetUp() override {
    make("lot0000", {}, true);
    // The last field is the number of values, 4 for form 20 and 9 for form 21. Form 77 has no row
    // here, and that is what gives the notice for a missing form.
    make("variante", {{"02", "20", "01", "05", "4"}, {"02", "20", "02", "06", "4"}, {"02", "21", "01", "01", "9"}});
    // The first record has no holder code and must stay out of the list. The codes 1234 and 123456
    // are chosen because one begins with the other, so a comparison by prefix would mix up their
    // rows.
    make("nomopc", {{"1", "1", "", "", "TOTAL SECTOR 1", "1", "TOTAL SECTOR DE STAT"},
                    {"3", "1", "4221306", "10", "MINISTERUL FINANTELOR", "1", "MINISTERUL FINANTELOR PUBLICE"},
                    {"3", "1", "1234", "20", "UNITATEA 1234", "1", "UNITATEA 1234"},
                    {"3", "1", "123456", "21", "UNITATEA 123456", "1", "UNITATEA 123456"}});
    // Holder 4221306 has two rows of form 20 that can be extracted and one of form 77 that cannot.
    // The other two holders have one row each.
    make("untforin", {base("4221306", "20", "0702", "30"), base("4221306", "20", "1102", "30"),
                      base("4221306", "77", "7701", "5"), base("1234", "21", "5101", "7"),
                      base("123456", "21", "5102", "8"), {"1", "1", "", "20", "01", "0702", "9", "9", "9"}});
  }

  // "Numar LOT:" and the variant (the first line).
  void define(const std::string& number) { term_.line(number).press(key::Enter); }
  // The holder list: INS on the lines `marked` (list order: 4221306, 1234, 123456), Enter.
  void mark(const std::vector<int>& marked) {
    // The cursor stays on a line after INS, so only the distance to the next line is pressed: {0,
    // 1, 2} gives 0, 1 and 1 Downs. The lines must therefore be passed in ascending order.
    int at = 0;
    for (int i : marked) {
      term_.press(key::Down, i - at).press(key::Ins);
      at = i;
    }
    term_.press(key::Enter);
  }
  // GENERARE with `notices` windows, then its end.
  void generate(int notices = 0) { term_.press(key::Enter).press(key::Enter, notices).press(key::Enter); }
  // IESIRE and the answer at "Continuati...".
  void leave(const std::string& answer = "n") {
    // The cursor starts on GENERARE, and one step to the right reaches IESIRE.
    term_.press(key::Right).press(key::Enter);
    // "enter" and "esc" stand for the keys themselves, and other answers are typed as they are.
    if (answer == "enter")
      term_.press(key::Enter);
    else if (answer == "esc")
      term_.press(key::Esc);
    else
      term_.type(answer);
  }
  // An absent file and a batch without rows both give an empty list. Tests that need to know that
  // the files are gone ask noBatchFiles as well.
  std::vector<std::string> batch() const {
    return std::filesystem::exists(batchFile("0702")) ? rows(batchFile("0702")) : std::vector<std::string>{};
  }
  bool noBatchFiles() const {
    // The pattern has no extension, so a tag file or another leftover of the batch counts too.
    return files::listFiles(run_.workdir, "lot0702*").empty();
  }
};

TEST_F(Extracting, EveryRowOfAHolderWithTheVariantsNumberOfValues) {
  define("07");
  mark({0});
  generate(1);  // the form-77 row: one notice
  leave();
  // The last window, the one telling that the batch was generated. It comes after IESIRE and needs
  // its own Enter, whereas a run that extracted nothing has no such key in its script.
  term_.press(key::Enter);
  extindt1(run_);
  EXPECT_EQ(run_.varer, 0) << seen();
  const std::vector<std::string> r = batch();
  ASSERT_EQ(r.size(), 2u) << seen();
  // The 4 after the code is the number of values that VARIANTE gives for form 20. The values
  // follow with two decimals: the three set by `base`, then twelve zeros.
  EXPECT_EQ(r[0], "3|1|4221306|20|01|0702||4|0||1.00|2.00|30.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00");
  EXPECT_EQ(r[1].substr(0, 31), "3|1|4221306|20|01|1102||4|0||1.");
  EXPECT_TRUE(term_.showed("Cod formular lipsa in VARIANTE"));
  EXPECT_TRUE(term_.showed("LOT0702 a fost generat "));
  EXPECT_FALSE(term_.showed("TOTAL SECTOR 1")) << "a sector's own record is no holder";
  EXPECT_EQ(term_.pending(), 0u);
  // The tags are those of the template, sound for any reader.
  tb::Table t = tb::Table::open(batchFile("0702"), {tb::Access::Shared, true});
  EXPECT_EQ(t.tags().size(), 4u);
  t.setOrder("titind");
  // A partial key, "31" and the first six digits of 4221306, so the seek shows that the tag is
  // both usable and filled.
  EXPECT_TRUE(t.seek("31422130"));
}

TEST_F(Extracting, AnExistingBatchIsKeptUnlessBothAnswersAreYes) {
  // Seven rows are the five old ones plus the two of form 20. The last case replaces the batch and
  // generates nothing, so the new empty batch is removed on leaving and no row remains. "D" counts
  // as a yes here.
  struct Case {
    std::string a1, a2;
    bool generate;
    size_t rows;  // 0: no file left
  } cases[] = {{"d", "n", true, 7}, {"n", "d", true, 7}, {" ", "d", true, 7}, {"D", "d", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a1 + c.a2);
    std::vector<Row> five;
    // These rows belong to sector 2 and another unit, so they cannot be taken for the holder
    // extracted below.
    for (const char* code : {"6601", "6602", "6603", "6604", "6605"}) five.push_back(batchRow("2", "4262152", code, "4", "1"));
    makeBatch("0702", five);
    define("07");
    term_.type(c.a1).type(c.a2);
    mark({0});
    if (c.generate) generate(1);
    leave();
    // The closing notice appears only where something was generated.
    if (c.generate) term_.press(key::Enter);
    extindt1(run_);
    const std::vector<std::string> r = batch();
    ASSERT_EQ(r.size(), c.rows) << seen();
    if (c.rows) {
      EXPECT_EQ(r[0].substr(0, 22), "3|2|4262152|21|01|6601");
      // Index 5 is the first row after the five old ones: new rows are added at the end and the
      // old ones keep their places.
      EXPECT_EQ(r[5].substr(0, 22), "3|1|4221306|20|01|0702");
    } else {
      EXPECT_TRUE(noBatchFiles());
    }
    EXPECT_TRUE(term_.showed("Se sterge LOT0702 ? "));
    EXPECT_EQ(term_.pending(), 0u);
  }
}

TEST_F(Extracting, NothingIsLeftBehindWithoutGenerareOrAfterEsc) {
  define("07");
  // A holder is marked, but GENERARE is not chosen before IESIRE. By then the batch may already
  // have been created, and leaving must take it away again.
  mark({0});
  leave();
  extindt1(run_);
  EXPECT_TRUE(noBatchFiles());
  term_.line("07").press(key::Esc);  // Esc at the variant list
  extindt1(run_);
  term_.press(key::Esc);  // Esc at the number
  extindt1(run_);
  EXPECT_TRUE(noBatchFiles());
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Extracting, AHolderAlreadyThereIsPassedOverWhole) {
  // The row of 4221306 has form 21 while the base has this holder on form 20. It is still passed
  // over, so the unit alone decides and not the single row.
  makeBatch("0702", {batchRow("1", "4221306", "5101", "4", "1"), batchRow("1", "123456", "5102", "4", "1")});
  define("07");
  term_.type("n").type("n");
  mark({0, 1, 2});
  generate(2);  // 4221306 and 123456 there; 1234 is another unit and comes in
  // A second GENERARE without leaving the window. Unit 1234 came in with the first one, so now all
  // three give a notice and nothing is added.
  term_.press(key::Enter).press(key::Enter, 3).press(key::Enter);  // again: all three there
  leave();
  term_.press(key::Enter);
  extindt1(run_);
  const std::vector<std::string> r = batch();
  ASSERT_EQ(r.size(), 3u) << seen();
  // Two rows were there and one was added, the single base row of 1234.
  EXPECT_EQ(r[2].substr(0, 19), "3|1|1234|21|01|5101");
  EXPECT_TRUE(term_.showed("Cod ordonator 314221306 exista in lot"));
  EXPECT_TRUE(term_.showed("Cod ordonator 311234 exista in lot"));
  EXPECT_EQ(term_.pending(), 0u);
}

// A further mark after an answer shows that another pass began. After "D" none is queued, because
// the upper-case letter ends the work here, unlike at the question about the existing batch.
TEST_F(Extracting, ContinuingStartsAnotherPassOnEnterEscAndDOnly) {
  define("07");
  mark({1});
  // Only the first pass generates. The later ones just mark and leave, so the batch must still
  // have its one row at the end.
  generate();
  leave("enter");
  mark({1});
  leave("esc");
  mark({1});
  leave("d");
  mark({1});
  leave("D");
  term_.press(key::Enter);
  extindt1(run_);
  EXPECT_EQ(batch().size(), 1u) << seen();
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Extracting, BadBatchNumbersAreRefused) {
  for (const char* typed : {"7", "", "a1"}) {
    SCOPED_TRACE(typed);
    // The Enter after the typed number closes the refusal, and Esc then leaves at the number,
    // which is asked again.
    term_.line(typed).press(key::Enter).press(key::Esc);
    extindt1(run_);
    EXPECT_TRUE(term_.showed("Numarul lotului are doua cifre (00-99)"));
    EXPECT_TRUE(noBatchFiles());
    EXPECT_EQ(term_.pending(), 0u);
  }
}

TEST_F(Extracting, VarianteOpenElsewhereRefusesThePath) {
  const std::filesystem::path file = run_.shared("variante.dbf");
  // The table is handed back by the lambda so that it stays open in the other process for as long
  // as `other` exists. It is opened without asking for exclusive access, and even that stops the
  // extraction.
  kempa::test::OtherProcess other([file] { return std::make_shared<tb::Table>(tb::Table::open(file)); });
  ASSERT_TRUE(other.holding());
  term_.press(key::Enter);
  extindt1(run_);
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_TRUE(noBatchFiles());
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Extracting, WhileAPathRunsNoOtherProcessOpensVariante) {
  const std::filesystem::path file = run_.shared("variante.dbf");
  // Starts at a value that shows whether the trap ran at all, since the child's result overwrites
  // it.
  int status = -1;
  // At "Numar LOT:" another process tries to open `variante`.
  screen::KeyTrap probe(term_, key::F9, [&] { status = kempa::test::inChild([file] { tb::Table::open(file); }); });
  term_.press(key::F9).press(key::Esc);
  extindt1(run_);
  EXPECT_EQ(status, 9);
}

TEST_F(Extracting, AKilledExtractionLeavesWholeRows) {
  // A batch of many rows, so that writes of the batch's data file come one after another.
  std::vector<Row> rowsOfH;
  // Gives 200 different codes, 700000 to 700199, all on form 20. With no form 77 among them the
  // generation has no notice, which is why generate() is called without a count below.
  for (int i = 0; i < 200; ++i) rowsOfH.push_back(base("4221306", "20", std::to_string(700000 + i), "30"));
  make("untforin", rowsOfH);
  makeBatch("0702", {batchRow("2", "4262152", "6601", "4", "1")});
  bool killed = false;
  for (int nth : {1, 2, 5}) {
    // The run goes into a child process because the hook ends the process it runs in. The keys and
    // the Kill settings are set inside the child too, so the parent's script stays empty for the
    // next round.
    const int status = kempa::test::inChild([&] {
      Kill::what = "write";
      Kill::part = "lot0702.dbf";
      Kill::nth = nth;
      tb::probe::set(Kill::hook);
      define("07");
      term_.type("n").type("n");
      mark({0});
      generate();
      leave();
      term_.press(key::Enter);
      extindt1(run_);
    });
    // Collected over the rounds and checked at the end: if the hook had not ended a single run,
    // the checks on the rows would pass without having tested anything.
    killed = killed || status == 7;
    tb::Table t = tb::Table::open(batchFile("0702"), {tb::Access::Shared, true});
    for (t.goTop(); !t.eof(); t.skip(1)) {
      // Record 1 is the row the batch started with. It belongs to another unit, so the expected
      // values do not apply to it.
      if (t.recno() == 1) continue;
      // The field is ten characters wide, so the seven digits come back with three blanks.
      // Together with the number of values and the third value this shows that the row was filled
      // in and not just appended.
      EXPECT_EQ(t.str("codord"), "4221306   ") << nth << " row " << t.recno();
      EXPECT_EQ(t.num("nrval"), Decimal(4)) << nth << " row " << t.recno();
      EXPECT_EQ(t.num("val03").toString(2), "30.00") << nth << " row " << t.recno();
    }
    t.close();
    // Drops the rows left by the ended run, so that the next round starts from one row and does
    // not find the holder already there.
    makeBatch("0702", {batchRow("2", "4262152", "6601", "4", "1")});
  }
  EXPECT_TRUE(killed);
}

TEST_F(Extracting, AKilledReplacementLeavesTheOldBatchOrTheNewEmptyOne) {
  bool killed = false;
  for (int nth : {1, 2, 3}) {
    makeBatch("0702", {batchRow("2", "4262152", "6601", "4", "1"), batchRow("2", "4262152", "6602", "4", "1")});
    const int status = kempa::test::inChild([&] {
      // This time the hook counts renames, the step by which files of the new batch take the place
      // of the old ones. The name is given without an extension, so it covers the data file and
      // the tag file alike.
      Kill::what = "rename";
      Kill::part = "lot0702";
      Kill::nth = nth;
      tb::probe::set(Kill::hook);
      define("07");
      term_.type("d").type("d");
      mark({0});
      leave();
      extindt1(run_);
    });
    killed = killed || status == 7;
    // A child that ran to its end has removed the new empty batch on leaving, so its result says
    // nothing about an interrupted replacement.
    if (status != 7) continue;
    const size_t n = batch().size();
    // Two rows are the old batch and none the new one. A count of one would mean that a
    // replacement had been caught halfway.
    EXPECT_TRUE(n == 2 || n == 0) << nth << ": " << n;
  }
  EXPECT_TRUE(killed);
}

TEST_F(Extracting, TheChoiceIsShownAgainAfterEachPathUntilEsc) {
  // The second path needs these three tables just to reach its first question, and they may be
  // empty because it is left there.
  for (const char* t : {"nomdet", "nomind", "nomtipi"}) make(t, {});
  term_.press(key::Enter).press(key::Esc);                       // "t", Esc at the number
  term_.press(key::Down).press(key::Enter).press(key::Esc);      // "s", Esc at the number
  term_.press(key::Esc);
  ext(run_);
  EXPECT_TRUE(term_.showed("=====Selectare indicatori din Baza Centrala in LOTxxxx ======"));
  EXPECT_TRUE(term_.showed("Varianta si formular:"));
  EXPECT_TRUE(noBatchFiles());
  EXPECT_EQ(term_.pending(), 0u);
}

// One holder's marked chapters and types: the ordinary writing by type and chapter group, and
// the chapter-form-row writing row by row.
class ExtractingSome : public Extracting {
 protected:
  // Not the SetUp of the framework, which has already run by then: a test calls this one itself,
  // because `detail` decides how the rows are written. "10" leads to the writing by groups and
  // "26" to the writing row by row.
  void setUp(const std::string& detail) {
    make("nomdet", {{"02", "21", detail, "01"}});
    make("nomind", {{"01", "5110", "21", "02", "", "CAP 5110", "CAPITOLUL 5110", "1", "5110"},
                    {"01", "511099", "21", "02", "", "CAP LUNG", "CAPITOL LUNG", "1", "511099"}});
    make("nomtipi", cat_.find("nomtipi")->rows);
    // Replaces the base made by SetUp, so only holder 4221306 has rows from here on. Types 02 and
    // 26 have two rows each, so a group passed over whole can be told from a single row passed
    // over.
    make("untforin", {base("4221306", "21", "5110", "1"), type(base("4221306", "21", "511001", "2"), "02"),
                      type(base("4221306", "21", "511002", "3"), "02"), type(base("4221306", "21", "511021001", "4"), "26"),
                      type(base("4221306", "21", "511021002", "5"), "26")});
    // The batch already has the first row of type 02 and the first of type 26, but not the second
    // of either.
    makeBatch("0702", {type(batchRow("1", "4221306", "511001", "9", "0"), "02"),
                       type(batchRow("1", "4221306", "511021001", "9", "0"), "26")});
  }
  static Row type(Row r, const std::string& t) {
    // Field 4 is the type, at the same place in the rows of the base and of the batch.
    r[4] = t;
    return r;
  }
  // Number 07, variant 02 form 21, the batch kept, the first holder.
  void begin() { term_.line("07").press(key::Down).press(key::Enter).type("n").type("n").press(key::Enter); }
  // Works like `mark`, but for the chapter and type lists. The lines must ascend here too, and
  // Enter is pressed on the last one marked.
  void marks(const std::vector<int>& lines) {
    int at = 0;
    for (int i : lines) {
      term_.press(key::Down, i - at).press(key::Ins);
      at = i;
    }
    term_.press(key::Enter);
  }
  void finish(int notices) {
    term_.press(key::Enter).press(key::Enter, notices).press(key::Enter);  // GENERARE, notices, its end
    term_.press(key::Right).press(key::Enter).type("n").press(key::Enter);
  }
  std::vector<std::string> codes() {
    std::vector<std::string> out;
    // Cuts out type and code, as in "02|511001" from "3|1|4221306|21|02|511001|...". The type
    // starts at 15 and the code at 18, which holds only for a holder code of seven digits and a
    // form of two.
    for (const std::string& r : batch()) out.push_back(r.substr(15, r.find('|', 18) - 15));
    return out;
  }
};

TEST_F(ExtractingSome, AGroupWhoseFirstRowIsThereIsPassedOverWhole) {
  setUp("10");
  begin();
  marks({0});     // chapter 5110
  marks({0, 1});  // types 01 and 02, Enter last on 02
  // The one notice is for type 02. Its group is judged by its first row, 511001, which is there,
  // so 511002 is not written either although the batch lacks it. Type 01 has no row yet and 5110
  // comes in.
  finish(1);
  extinds(run_);
  EXPECT_EQ(codes(), (std::vector<std::string>{"02|511001", "26|511021001", "01|5110"})) << seen();
  // The notice shows the unit key filled up to twelve characters, then form 21, type 02 and code
  // 511001 without separators.
  EXPECT_TRUE(term_.showed("Cod 314221306   2102511001"));
  EXPECT_TRUE(term_.showed("LOT0702 a fost generat "));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(ExtractingSome, TheChapterFormRowWritingGoesRowByRow) {
  setUp("26");
  begin();
  marks({0, 1});  // 5110 and the longer code, both as "26"
  // Type 26 stands fourteen lines below the top of the list taken from the catalogue. A type added
  // ahead of it there would move it.
  marks({14});    // type 26, Enter on it
  // One notice again, for 511021001 alone. Here a row already present does not hold back the next
  // one, and 511021002 is written.
  finish(1);
  extinds(run_);
  EXPECT_EQ(codes(), (std::vector<std::string>{"02|511001", "26|511021001", "26|511021002"})) << seen();
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(ExtractingSome, AHolderMissingFromTheBaseIsTold) {
  setUp("10");
  // The Down before the last Enter picks the second holder, 1234. The list still offers it, but
  // its base row went when setUp replaced the table.
  term_.line("07").press(key::Down).press(key::Enter).type("n").type("n").press(key::Down).press(key::Enter);
  marks({0});
  marks({0});
  term_.press(key::Enter).press(key::Enter).press(key::Enter);
  term_.press(key::Right).press(key::Enter).type("n").press(key::Enter);
  extinds(run_);
  EXPECT_TRUE(term_.showed("Cod ordonator311234 negasit in UNTFORIN")) << seen();
  // The two rows from before are still there, so the batch is kept on leaving even though this run
  // added nothing.
  EXPECT_EQ(batch().size(), 2u);
  EXPECT_EQ(term_.pending(), 0u);
}

}  // namespace
}  // namespace kempa::maintenance::test
