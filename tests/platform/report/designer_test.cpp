// The designer driven through the scripted terminal: a new layout from the skeleton, a stored
// one changed, and layouts the engine refuses, which are not saved.
#include <gtest/gtest.h>

#include "platform/report/designer.h"
#include "platform/report/output.h"
#include "platform/screen/scripted_terminal.h"
#include "report_fixture.h"
#include "testkit/testkit.h"

namespace kempa::report {
namespace {

using screen::ScriptedTerminal;
namespace key = screen::key;

class DesignerTest : public test::ReportTables {
 protected:
  DesignOffer offer() {
    DesignOffer o = DesignOffer::of(rows());
    o.values.push_back({"wln", 18, "data tastata"});
    o.related.push_back({"nomopc", holders().fields(), "cheie1", "codsect+codord"});
    return o;
  }
  std::string stored(const std::string& file) { return test::readFile(dir_.path() / file); }

  ManualClock clock_;
  ScriptedTerminal t_{clock_};
};

TEST_F(DesignerTest, NewLayoutFromTheSkeletonWithTextFieldsValuesAndRelatedFields) {
  t_.press(key::Up).type("LISTA")                                     // page header
      .press(key::Down).press(key::Home)
      .press(key::F2).press(key::Down).press(key::Enter)              // codi at column 0
      .press(key::Right, 15).press(key::F2).press(key::Down, 4).press(key::Enter)  // suma01
      .press(key::End).press(key::Right).press(key::F2).press(key::Down, 10).press(key::Enter)  // wln
      .press(key::End).press(key::Right).press(key::F2).press(key::Down, 13).press(key::Enter)  // nomopc->texts
      .press(key::F10);
  DesignOffer o = offer();
  EXPECT_TRUE(design(t_, dir_.path(), "CAP101", o));
  EXPECT_TRUE(t_.showed("Macheta CAP101"));
  EXPECT_TRUE(t_.showed("wln                     valoare 18  data tastata"));
  EXPECT_TRUE(t_.showed("suma01                  N17.2"));
  EXPECT_TRUE(t_.showed(kDesignerSaved));
  EXPECT_EQ(stored("cap101.lay"),
            "KEMPA LAYOUT 1\n"
            "width 80\n"
            "page 0\n"
            "var wln\n"
            "related nomopc tag cheie1 key = codsect+codord\n"
            "\n"
            "band pageheader lines 1\n"
            "text 0 0 = LISTA\n"
            "\n"
            "band detail lines 1\n"
            "field 0 0 14 = codi\n"
            "field 0 15 17 amount = suma01\n"
            "field 0 33 18 = wln\n"
            "field 0 52 28 = nomopc->texts\n"
            "\n"
            "band summary lines 1\n");
  // What was saved runs.
  Document d = runLayout(dir_.path(), "cap101", rows(), RunValues().set("wln", "azi"), {{"nomopc", &holders()}});
  EXPECT_EQ(d.lines()[1], "01                  1.234.567,89 azi                Primaria A");
}

TEST_F(DesignerTest, StoredLayoutChangedLinesAndFieldOptions) {
  test::writeFile(dir_.path() / "ANT007.LAY",
                  "KEMPA LAYOUT 1\nwidth 40\npage 0\nband detail lines 1\nfield 0 0 4 = codi\nfield 0 5 10 = texti\n");
  t_.press(key::F(4)).press(key::Enter, 5).type("d").press(key::Enter, 2)  // codi goes on over lines
      .press(key::Right, 5).press(key::Del)                             // texti removed
      .press(key::Ins).press(key::Home).type("Titlu")                  // a line above
      .press(key::F10);
  DesignOffer o = offer();
  EXPECT_TRUE(design(t_, dir_.path(), "ant007", o));
  EXPECT_EQ(stored("ANT007.LAY"),
            "KEMPA LAYOUT 1\n"
            "width 40\n"
            "page 0\n"
            "\n"
            "band detail lines 2\n"
            "text 0 0 = Titlu\n"
            "field 1 0 4 stretch = codi\n");
}

TEST_F(DesignerTest, TextTypedOverAFieldIsRefusedAndBandsComeAndGo) {
  t_.press(key::F2).press(key::Down).press(key::Enter).type("x")  // on the field: a beep
      .press(key::F(3)).press(key::Enter)                             // add the title band
      .press(key::Down, 5).press(key::Enter)                        // remove the summary (empty)
      .press(key::Esc)
      .type("y")                                                    // still in the detail band
      .press(key::Up, 3).type("TITLU")
      .press(key::F10);
  DesignOffer o = offer();
  EXPECT_TRUE(design(t_, dir_.path(), "cap102", o));
  EXPECT_EQ(t_.beeps(), 2);
  EXPECT_EQ(stored("cap102.lay"),
            "KEMPA LAYOUT 1\nwidth 80\npage 0\n\nband title lines 1\ntext 0 0 = TITLU\n\n"
            "band pageheader lines 1\n\nband detail lines 1\nfield 0 0 14 = codi\n");
}

TEST_F(DesignerTest, RefusedLayoutIsNotSaved) {
  const std::string text =
      "KEMPA LAYOUT 1\nwidth 40\npage 0\nrelated other key = codord\nband detail lines 1\n"
      "field 0 0 10 = other->x\n";
  test::writeFile(dir_.path() / "cap103.lay", text);
  t_.press(key::F10).press(key::Enter)  // refused: the message, Enter closes it
      .press(key::Esc);                  // nothing changed: leaves at once
  DesignOffer o = offer();
  EXPECT_FALSE(design(t_, dir_.path(), "cap103", o));
  EXPECT_TRUE(t_.showed("Macheta are erori si nu a fost salvata:"));
  EXPECT_TRUE(t_.showed("Tabela legata nedata"));
  EXPECT_EQ(stored("cap103.lay"), text);
}

TEST_F(DesignerTest, ABadExpressionIsRefusedAtOnce) {
  t_.press(key::F2).press(key::End).press(key::Up).press(key::Enter)  // <expresie>
      .type("codx").press(key::Enter, 7)                               // refused
      .press(key::Enter)                                               // the message closes
      .press(key::Esc)                                                 // the form gives up
      .press(key::Esc);                                                // nothing changed
  DesignOffer o = offer();
  EXPECT_FALSE(design(t_, dir_.path(), "cap104", o));
  EXPECT_TRUE(t_.showed("codx"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "cap104.lay"));
}

TEST_F(DesignerTest, WhatTheDesignerDoesNotShowIsKeptOnSaving) {
  // Groups, conditions, page items and bands without lines survive an edit elsewhere.
  const std::string text =
      "KEMPA LAYOUT 1\nwidth 40\npage 60\nvar wln\ngroup = sit\n\n"
      "band pageheader lines 1\nfield 0 0 5 when(wln <> \"\") = \"DATA:\"\npage 0 36 4\n\n"
      "band groupheader 1 lines 0\n\n"
      "band detail lines 1\nfield 0 0 12 stretch = textt\n";
  test::writeFile(dir_.path() / "cap107.lay", text);
  t_.press(key::Right, 20).type("x").press(key::F10);
  DesignOffer o = offer();
  EXPECT_TRUE(design(t_, dir_.path(), "cap107", o));
  EXPECT_EQ(stored("cap107.lay"),
            "KEMPA LAYOUT 1\nwidth 40\npage 60\nvar wln\ngroup = sit\n\n"
            "band pageheader lines 1\nfield 0 0 5 when(wln <> \"\") = \"DATA:\"\npage 0 36 4\n\n"
            "band groupheader 1 lines 0\n\n"
            "band detail lines 1\nfield 0 0 12 stretch = textt\ntext 0 20 = x\n");
}

TEST_F(DesignerTest, EscAsksWhetherToSaveAChangedLayout) {
  DesignOffer o = offer();
  t_.type("abc").press(key::Esc).type("n");
  EXPECT_FALSE(design(t_, dir_.path(), "cap105", o));
  EXPECT_TRUE(t_.showed("Salvati modificarile? (d/n):"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "cap105.lay"));
  t_.type("abc").press(key::Esc).type("d");
  EXPECT_TRUE(design(t_, dir_.path(), "cap105", o));
  EXPECT_NE(stored("cap105.lay").find("text 0 0 = abc"), std::string::npos);
}

TEST_F(DesignerTest, UnreadableStoredLayoutIsSaidAndStartsFresh) {
  test::writeFile(dir_.path() / "cap106.lay", "garbage\n");
  t_.press(key::Enter).press(key::Esc);
  DesignOffer o = offer();
  EXPECT_FALSE(design(t_, dir_.path(), "cap106", o));
  EXPECT_TRUE(t_.showed("Macheta existenta nu poate fi citita"));
  EXPECT_EQ(stored("cap106.lay"), "garbage\n");
}

TEST(DeclareUsed, DeclaresOfferedValuesAndRelatedTablesInUse) {
  Layout l = parseLayout("KEMPA LAYOUT 1\nvar anexa\nband detail lines 1\n"
                         "field 0 0 10 when(wsit = \"1\") = TRIM(wln) + nomopc->texts\n"
                         "field 0 20 4 = \"tit\"\n", "x");
  DesignOffer o;
  o.fields = {table::Field::character("codi", 4)};
  o.values = {{"wln", 18, {}}, {"wsit", 4, {}}, {"tit", 14, {}}, {"anexa", 4, {}}};
  o.related = {{"nomopc", {}, "cheie1", "codsect+codord"}, {"other", {}, {}, "codi"}};
  declareUsed(l, o);
  EXPECT_EQ(l.vars, (std::vector<std::string>{"anexa", "wln", "wsit"}));  // "tit" only in a literal
  ASSERT_EQ(l.related.size(), 1u);
  EXPECT_EQ(l.related[0].alias, "nomopc");
  EXPECT_EQ(l.related[0].key, "codsect+codord");
}

}  // namespace
}  // namespace kempa::report
