/*
 * Sets up small reference tables for a generation and turns each step of its screens into queued
 * key presses. The helpers only script the terminal: nothing is generated until run() is called,
 * so a test chains them in the order the screens appear and runs afterwards. The tables and the
 * list line numbers in the header depend on each other, so adding a row here can shift the line a
 * test picks.
 */
#include "genlot1_fixture.h"

namespace kempa::batches::test {

void Generating::SetUp() {
  makeTemplate();
  // The lists do not follow this order: sector 1's 4221306 is shown first although it is stored
  // last. The row with a blank holder must never be offered, and the second line of 4262152 must
  // not become a holder of its own.
  make("nomopc", {
                     {"1", "2", "", "", "TOTAL SECTOR 2 - LOCAL", "1", "TOTAL SECTOR LOCAL"},
                     {"3", "2", "4262152", "01", "JUDETUL ALBA", "1", "JUDETUL ALBA"},
                     {"3", "2", "4262152", "01", "JUDETUL ALBA", "2", "SI LINIA A DOUA"},
                     {"3", "1", "4221306", "10", "MINISTERUL FINANTELOR", "1", "MINISTERUL FINANTELOR"},
                 });
  auto ind = [](const char* type, const char* code, const char* form, const char* texts,
                const char* nrrd = "1") {
    return install::Row{type, code, form, "02", "", texts, texts, nrrd, code};
  };
  // Codes of types 13 and 14 are a chapter followed by an article or alineat: 5101 with 2001 gives
  // 51012001, and with 200103 gives 5101200103. Chapter 5102 has no such rows. Codes repeated with
  // nrrd 2 must still give one batch row.
  make("nomind", {
                     ind("01", "5101", "21", "AUTORITATI (STAT)"),
                     ind("01", "5102", "21", "AUTORITATI PUBLICE"),
                     ind("01", "5102", "21", "AUTORITATI PUBLICE", "2"),
                     ind("01", "0702", "20", "IMPOZITE PE PROPRIETATE"),
                     ind("02", "510101", "21", "EXECUTIVE (STAT)"),
                     ind("02", "510201", "21", "AUTORITATI EXECUTIVE"),
                     ind("03", "51010103", "21", "EXECUTIVE PARAGRAF"),
                     ind("06", "2001", "21", "BUNURI SI SERVICII"),
                     ind("06", "2002", "21", "REPARATII CURENTE"),
                     ind("07", "200103", "21", "INCALZIT, ILUMINAT"),
                     ind("07", "200104", "21", "APA, CANAL"),
                     ind("10", "510120", "21", "BUNURI SI SERVICII"),
                     ind("13", "51012001", "21", "BUNURI SI SERVICII"),
                     ind("13", "51012001", "21", "BUNURI SI SERVICII", "2"),
                     ind("14", "5101200103", "21", "INCALZIT, ILUMINAT"),
                     ind("14", "5101200104", "21", "APA, CANAL"),
                     ind("13", "07022001", "20", "BUNURI (VENITURI)"),
                     ind("25", "01001", "01", "ACTIVE NECURENTE"),
                     ind("25", "01085", "01", "TOTAL ACTIV"),
                     ind("25", "01085", "01", "TOTAL ACTIV", "2"),
                     ind("26", "510140001", "40", "PLATI RESTANTE TOTAL"),
                     ind("26", "510240001", "40", "PLATI RESTANTE TOTAL"),
                     ind("26", "510240002", "40", "PLATI RESTANTE 30-90"),
                 });
  make("nomtipi", {{"01", "Capitol"}, {"02", "Subcapitol"}, {"03", "Paragraf"}, {"04", "Grupa"},
                   {"05", "Titlu"}, {"06", "Articol"}, {"07", "Alineat"}, {"09", "Grupa la capitol"},
                   {"10", "Titlu la capitol"}, {"13", "Articol la capitol"}, {"14", "Alineat la capitol"},
                   {"15", "Titlu la subcapitol"}, {"25", "Formular + rind"},
                   {"26", "Capitol + formular + rind"}, {"30", "Indicator independent"}});
  // Only the "01" rows become lines of the variant list; the last field is the count copied into
  // new batch rows.
  make("variante", {{"02", "20", "01", "01", "3"}, {"02", "20", "02", "02", "3"}, {"02", "21", "01", "01", "4"},
                    {"02", "21", "02", "02", "4"}, {"03", "40", "01", "01", "1"}, {"03", "01", "01", "01", "2"},
                    {"04", "21", "01", "01", "4"}});
  // Variant 04 with form 21 is left out on purpose of this table, which brings up the NOMDET
  // message.
  make("nomdet", {{"02", "21", "14", "02"}, {"02", "20", "10", "02"}, {"03", "40", "26", ""},
                  {"03", "01", "25", ""}});
}

Generating& Generating::start(const std::string& number, int line) {
  term_.line(number);
  term_.press(key::Down, line).press(key::Enter);
  return *this;
}

Generating& Generating::pick(const std::vector<int>& marked) {
  int at = 0;
  for (int i : marked) {
    if (i > at) term_.press(key::Down, i - at);
    if (i < at) term_.press(key::Up, at - i);
    term_.press(key::Ins);
    at = i;
  }
  term_.press(key::Enter);
  return *this;
}

// The first Enter chooses GENERARE, the second closes the notice, whether or not rows were added.
Generating& Generating::generate() {
  term_.press(key::Enter).press(key::Enter);
  return *this;
}

Generating& Generating::leave(char answer) {
  term_.press(key::Right).press(key::Enter).type(std::string(1, answer));
  return *this;
}

}  // namespace kempa::batches::test
