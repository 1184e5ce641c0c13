// The variant maintainer (add of the value columns, the grids and their checks), the detail-mode
// maintainer and `tabvar`.
#include <gtest/gtest.h>

#include "fixture.h"
#include "reference/actvar.h"
#include "reference/reference.h"
#include "reference/tabvar.h"

namespace kempa::reference::test {
namespace {

// Covers the variant tables from three sides: the plain check functions on bare texts, actvar and
// actdet driven by queued keys, and buildTabvar on an open table. The fixture ties them together:
// variante holds the pairs of variant and form from which actdet picks, nomcol feeds the column
// lists and nomtipi the detail types. pickLine goes by position on such a list, so a row added in
// SetUp can shift what a test picks.
class Variants : public Maintainers {
 protected:
  void SetUp() override {
    make("nomform", {{"20", "v", "Venituri", ""}, {"21", "v", "Cheltuieli", ""}});
    std::vector<install::Row> cols;
    for (const char* c : {"01", "02", "03", "04", "05", "06", "07"}) cols.push_back({"20", c, "n", std::string("Col ") + c, ""});
    make("nomcol", cols);
    // Fields are variant, form, batch column, central-base column and number of values, the last
    // repeated on each row of a form: 02/20 has three rows, all with 3.
    make("variante", {{"02", "20", "01", "01", "3"}, {"02", "20", "02", "02", "3"}, {"02", "20", "03", "03", "3"},
                      {"02", "21", "01", "04", "1"}, {"03", "20", "01", "01", "1"}});
    make("nomdet", {{"02", "20", "07", "03"}, {"02", "21", "14", ""}, {"03", "20", "25", ""}});
    make("nomtipi", {{"01", "Capitol"}, {"02", "Subcapitol"}, {"03", "Paragraf"}, {"07", "Alineat"},
                     {"14", "Alineat la capitol"}, {"25", "Formular + rind"}});
  }
  // Picks line `i` (0-based) of the list on screen.
  screen::ScriptedTerminal& pickLine(screen::ScriptedTerminal& t, int i) {
    if (i) t.press(key::Down, i);
    return t.press(key::Enter);
  }
  std::vector<std::string> variantRows(const std::string& var) {
    std::vector<std::string> out;
    for (const auto& r : rows("variante"))
      if (r.rfind(var, 0) == 0) out.push_back(r);
    return out;
  }
};

TEST(VariantChecks, ColumnsAndNumberOfValues) {
  struct Case {
    const char* text;
    bool column;  // accepted as a batch or central-base column
    bool count;   // accepted as a number of values
  };
  // A column needs two digits from 01 to 15, so a blank on either side refuses it, while a number
  // of values may be one digit with the blank before or after: 9 passes both ways, but not as a
  // column. 00 and 16 fall just outside the range for both.
  const Case cases[] = {
      {"01", true, true},  {"15", true, true},   {"16", false, false}, {"00", false, false},
      {"1 ", false, true}, {" 1", false, true},  {"0A", false, false}, {"1A", false, false},
      {"  ", false, false}, {"-1", false, false}, {" 9", false, true},  {"9 ", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checkColumn("01", c.text).accepted, c.column) << c.text;
    EXPECT_EQ(checkValueCount(" 1", c.text).accepted, c.count) << c.text;
  }
  EXPECT_FALSE(checkColumn("01", "16").message.empty());
}

TEST(VariantChecks, DetailTypes) {
  const std::pair<const char*, bool> cases[] = {{"54", true}, {"01", true}, {"14", true},
                                                {"55", false}, {"00", false}, {"  ", false}};
  for (auto [text, ok] : cases) EXPECT_EQ(checkDetailType("07", text).accepted, ok) << text;
}

TEST_F(Variants, AddsTheValueColumnsOfANewVariant) {
  term_.press(key::ch('a')).line("07");
  pickLine(term_, 0);  // form 20
  term_.line("3");
  for (int p = 0; p < 3; ++p) {
    pickLine(term_, p);      // batch columns 01, 02, 03
    pickLine(term_, 4 + p);  // central-base columns 05, 06, 07
  }
  term_.press(key::Enter);  // S-au completat coloanele de suma
  term_.press(key::ch('I'));
  actvar(run_);
  EXPECT_TRUE(term_.showed("Sint  3 coloane sume:"));
  EXPECT_TRUE(term_.showed("S-au completat coloanele de suma-tastati ENTER"));
  EXPECT_EQ(variantRows("07"), (std::vector<std::string>{"07|20|01|05|3", "07|20|02|06|3", "07|20|03|07|3"}));
}

TEST_F(Variants, EnteringAFormAgainRewritesItsRowsInPlace) {
  term_.press(key::ch('a')).line("02");
  pickLine(term_, 0);
  // The count typed, 2, is below the three rows stored: the third keeps its columns 03 and 03 but
  // takes the new count, and form 21 of the same variant is untouched.
  term_.line("2");
  pickLine(term_, 0), pickLine(term_, 6);  // 01 -> 07
  pickLine(term_, 1), pickLine(term_, 5);  // 02 -> 06
  term_.press(key::Enter).press(key::ch('I'));
  actvar(run_);
  EXPECT_EQ(variantRows("02"), (std::vector<std::string>{"02|20|01|07|2", "02|20|02|06|2", "02|20|03|03|2",
                                                        "02|21|01|04|1"}));
}

TEST_F(Variants, EscAtACentralBasePickEndsTheAddKeepingThePairsBefore) {
  term_.press(key::ch('a')).line("08");
  pickLine(term_, 0);
  term_.line("3");
  pickLine(term_, 0), pickLine(term_, 0);
  // The second pair has its batch column but no central-base one when Esc comes, so it is not
  // stored; the first pair keeps the 3 that was typed, although two pairs are absent.
  pickLine(term_, 1);
  term_.press(key::Esc).press(key::Enter);  // IESIRE FORTATA
  term_.press(key::ch('I'));
  actvar(run_);
  EXPECT_TRUE(term_.showed("IESIRE FORTATA, fisierul ramine necompletat"));
  EXPECT_EQ(variantRows("08"), (std::vector<std::string>{"08|20|01|01|3"}));
}

TEST_F(Variants, AnEmptyPickIsAskedAgain) {
  // Form 21 has no columns: each pick comes back empty.
  term_.press(key::ch('a')).line("09");
  pickLine(term_, 1);
  term_.line("1");
  term_.press(key::Enter).press(key::Enter);  // empty pick, the notices
  // Esc at a batch pick gives the notice but goes on to the central-base pick; it is Esc at that
  // one that ends the add, with no pair stored.
  term_.press(key::Esc).press(key::Enter);    // IESIRE FORTATA at the batch column
  term_.press(key::Enter).press(key::Enter);  // empty pick of the central-base column
  term_.press(key::Esc).press(key::Enter);    // IESIRE FORTATA: the add ends
  term_.press(key::ch('I'));
  actvar(run_);
  EXPECT_TRUE(term_.showed("Atentie! Nu ati selectat nici o coloana !Tastati ENTER"));
  // The two messages differ by the blank after "nr." alone, so each needs its own assertion.
  EXPECT_TRUE(term_.showed("S-au ales  1 coloane si nr. total coloane este=         1"));
  EXPECT_TRUE(term_.showed("S-au ales  1 coloane si nr.total coloane este=         1"));
  EXPECT_TRUE(variantRows("09").empty());
}

TEST_F(Variants, APickThatWouldDoubleABatchColumnIsRefused) {
  // Position 1 of 02/20 holds batch column 01; picking the row of 03 for it is refused.
  term_.press(key::ch('a')).line("02");
  pickLine(term_, 0);
  term_.line("1");
  pickLine(term_, 2).press(key::Enter);  // refused
  pickLine(term_, 0), pickLine(term_, 0);
  term_.press(key::Enter).press(key::ch('I'));
  actvar(run_);
  EXPECT_TRUE(term_.showed("Pozitia 01 are deja coloana lot 01"));
  EXPECT_EQ(variantRows("02")[0], "02|20|01|01|1");
  EXPECT_EQ(variantRows("02")[2], "02|20|03|03|1");
}

TEST_F(Variants, TheModifyGridRefusesAColumnOutOfRangeAndKeepsTheCursorInTheCell) {
  term_.press(key::ch('m'));
  pickLine(term_, 0);                               // variant 02
  pickLine(term_, 0);                               // form 20
  term_.press(key::Tab, 4).type("16").press(key::Enter);  // refused
  term_.press(key::Enter);                          // the message
  term_.press(key::Esc);                            // the edit is abandoned, the cell stays
  term_.type("15").press(key::Enter);               // accepted
  term_.press(key::ctrl('w')).press(key::Enter);    // S-a terminat modificarea
  term_.press(key::ch('I'));
  actvar(run_);
  EXPECT_TRUE(term_.showed("Coloana este intre 01 si 15"));
  EXPECT_TRUE(term_.showed("S-a terminat modificarea"));
  EXPECT_EQ(variantRows("02")[0], "02|20|01|15|3");
}

TEST_F(Variants, TheDeleteGridRemovesTheMarkedRowsWithNoQuestion) {
  // F2 marks the first and the fourth row, 02/20/01 and 02/21/01, and Esc, instead of abandoning,
  // leaves the grid and purges what is marked.
  term_.press(key::ch('t')).press(key::F2).press(key::Down, 3).press(key::F2).press(key::Esc);
  term_.press(key::ch('I'));
  actvar(run_);
  EXPECT_EQ(rows("variante"), (std::vector<std::string>{"02|20|02|02|3", "02|20|03|03|3", "03|20|01|01|1"}));
}

TEST_F(Variants, TabvarHoldsTheDistinctVariantsOrPairs) {
  table::Table v = table::Table::open(file("variante"));
  v.setOrder("kvar");
  auto lines = [&](bool pairs) {
    std::vector<std::string> out;
    for (const auto& r : buildTabvar(run_, v, pairs)) out.push_back(tabvarLine(r, pairs));
    return out;
  };
  EXPECT_EQ(lines(false), (std::vector<std::string>{"02", "03"}));
  EXPECT_EQ(lines(true), (std::vector<std::string>{"02 20", "02 21", "03 20"}));
  // The table itself, in the working directory.
  table::Table t = table::Table::open(run_.local("tabvar"));
  // The call for pairs came last and replaced the table of the first call: three pairs, not 2 + 3
  // records.
  EXPECT_EQ(t.recordCount(), 3);
}

// Uses the same tables under its own suite name. In SetUp nomdet already has a row for each pair
// in variante, so an add needs a new pair before it can succeed.
class DetailModes : public Variants {};

TEST_F(DetailModes, AddsForAPairOnceAndEscLeavesATypeBlank) {
  term_.press(key::ch('a'));
  pickLine(term_, 0).press(key::Enter);  // 02 20: dublura
  term_.press(key::ch('a'));
  pickLine(term_, 2);                    // 03 20: has a row
  term_.press(key::Enter);
  // variante gets a new pair, then it is added
  term_.press(key::ch('I'));
  actdet(run_);
  EXPECT_TRUE(term_.showed("dublura 02 20"));
  EXPECT_TRUE(term_.showed("dublura 03 20"));

  // The remade variante lists 02 20 and 04 21; the second has no nomdet row, so this add goes
  // through.
  make("variante", {{"02", "20", "01", "01", "3"}, {"04", "21", "01", "01", "1"}});
  screen::ScriptedTerminal t(clock_);
  run_.terminal = &t;
  t.press(key::ch('a'));
  pickLine(t, 1);        // 04 21
  pickLine(t, 0);        // economic: the first type above 03 (07)
  t.press(key::Esc);     // functional: left blank
  t.press(key::ch('I'));
  actdet(run_);
  EXPECT_EQ(rows("nomdet").back(), "04|21|07|");
  run_.terminal = &term_;
}

TEST_F(DetailModes, TheGridTakesTypesAboveZeroAndBelowFiftyFive) {
  term_.press(key::ch('m'));
  pickLine(term_, 0);                                     // 02 20: every row of variant 02
  term_.press(key::Tab, 2).type("55").press(key::Enter);  // refused
  term_.press(key::Enter).press(key::Esc);
  term_.type("54").press(key::Enter);                     // accepted, on to the functional type
  term_.type("00").press(key::Enter).press(key::Enter).press(key::Esc);  // refused, abandoned
  term_.press(key::ctrl('w')).press(key::Enter).press(key::ch('I'));
  actdet(run_);
  // The 00 was refused and its edit abandoned, so the functional type is still 03.
  EXPECT_EQ(rows("nomdet")[0], "02|20|54|03");
}

TEST_F(DetailModes, SearchShowsTheFirstFormAndNextEndsOnTheNextVariant) {
  term_.press(key::ch('c')).line("02");
  term_.press(key::ch('u'));
  term_.press(key::ch('I'));
  actdet(run_);
  const auto& h = term_.history();
  // After the search: the variant's first form and its types' names.
  bool searched = false, nexted = false;
  // The forms pass by during one run, so the whole history is scanned, and a form's code and its
  // type's name must stand on the same screen: 20 with type 07, 21 with type 14, both of variant
  // 02.
  for (const auto& s : h) {
    if (s.find("Cod formular :              20") != std::string::npos &&
        s.find("07  Alineat") != std::string::npos)
      searched = true;
    if (s.find("Cod formular :              21") != std::string::npos &&
        s.find("14  Alineat la capitol") != std::string::npos)
      nexted = true;
  }
  EXPECT_TRUE(searched);
  EXPECT_TRUE(nexted);
}

TEST_F(DetailModes, DeleteGridPurgesTheMarkedRows) {
  term_.press(key::ch('t')).press(key::Down).press(key::F2).press(key::Esc).press(key::ch('I'));
  actdet(run_);
  EXPECT_EQ(rows("nomdet"), (std::vector<std::string>{"02|20|07|03", "03|20|25|"}));
}

}  // namespace
}  // namespace kempa::reference::test
