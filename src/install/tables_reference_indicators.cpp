#include <initializer_list>
#include <string>

#include "install/catalogue.h"

namespace kempa::install {

namespace {

// The rows of one indicator: one per long-text line, each repeating the key and short fields.
// Field order: tipind, codind, codform, codsur, codparin, texts, textl, nrrd, codsort.
void indicator(std::vector<Row>& out, const std::string& tipind, const std::string& codind,
               const std::string& codform, const std::string& codsur, const std::string& codparin,
               const std::string& texts, const std::string& codsort,
               std::initializer_list<const char*> lines) {
  int n = 0;
  for (const char* line : lines) {
    out.push_back({tipind, codind, codform, codsur, codparin, texts, line, std::to_string(++n), codsort});
  }
}

// The same with the sort key of the types that are not combined: the code itself, or eight
// zeros before an economic code.
void plain(std::vector<Row>& out, const std::string& tipind, const std::string& codind,
           const std::string& codform, const std::string& codsur, const std::string& codparin,
           const std::string& texts, std::initializer_list<const char*> lines) {
  bool economic = tipind >= "04" && tipind <= "07";
  indicator(out, tipind, codind, codform, codsur, codparin, texts,
            economic ? "00000000" + codind : codind, lines);
}

TableDef nomind() {
  TableDef t;
  t.name = "nomind";
  t.fields = {{"tipind", 'C', 2},  {"codind", 'C', 14}, {"codform", 'C', 2},
              {"codsur", 'C', 2},  {"codparin", 'C', 14}, {"texts", 'C', 30},
              {"textl", 'C', 54},  {"nrrd", 'C', 1},    {"codsort", 'C', 14}};
  t.tags = {{"cheie1", "tipind+codind"}, {"codsort", "codsort"}, {"codind", "codind"}};

  // Installed: the groups and titles of the economic classification.
  auto& r = t.rows;
  plain(r, "04", "01", "21", "00", "", "CHELTUIELI CURENTE", {"CHELTUIELI CURENTE"});
  plain(r, "04", "70", "21", "00", "", "CHELTUIELI DE CAPITAL", {"CHELTUIELI DE CAPITAL"});
  plain(r, "04", "79", "21", "00", "", "OPERATIUNI FINANCIARE", {"OPERATIUNI FINANCIARE"});
  plain(r, "05", "10", "21", "00", "01", "CHELTUIELI DE PERSONAL", {"TITLUL I CHELTUIELI DE PERSONAL"});
  plain(r, "05", "20", "21", "00", "01", "BUNURI SI SERVICII", {"TITLUL II BUNURI SI SERVICII"});
  plain(r, "05", "30", "21", "00", "01", "DOBINZI", {"TITLUL III DOBINZI"});
  plain(r, "05", "51", "21", "00", "01", "TRANSFERURI INTRE UNITATI",
        {"TITLUL VI TRANSFERURI INTRE UNITATI ALE", "ADMINISTRATIEI PUBLICE"});
  plain(r, "05", "57", "21", "00", "01", "ASISTENTA SOCIALA", {"TITLUL IX ASISTENTA SOCIALA"});
  plain(r, "05", "59", "21", "00", "01", "ALTE CHELTUIELI", {"TITLUL X ALTE CHELTUIELI"});
  plain(r, "05", "71", "21", "00", "70", "ACTIVE NEFINANCIARE", {"TITLUL XII ACTIVE NEFINANCIARE"});
  plain(r, "05", "81", "21", "00", "79", "RAMBURSARI DE CREDITE", {"TITLUL XVI RAMBURSARI DE CREDITE"});

  // Demo: two more titles, for the title-85 and commitment checks.
  plain(t.demo, "05", "56", "21", "00", "01", "PROIECTE FONDURI EXTERNE",
        {"TITLUL VIII PROIECTE CU FINANTARE DIN FONDURI", "EXTERNE NERAMBURSABILE"});
  plain(t.demo, "05", "85", "21", "00", "", "PLATI ANI PREC. RECUPERATE",
        {"TITLUL XIX PLATI EFECTUATE IN ANII PRECEDENTI", "SI RECUPERATE IN ANUL CURENT"});

  // Demo: chapters of the state and local budgets with their subchapters and paragraphs,
  // articles and alineats, form rows, totals, an independent indicator, a part, and some
  // combinations as the generation writes them.
  auto& d = t.demo;
  plain(d, "01", "0702", "20", "02", "", "IMPOZITE SI TAXE PE PROPRIETAT",
        {"IMPOZITE SI TAXE PE PROPRIETATE"});
  plain(d, "01", "1102", "20", "02", "", "SUME DEFALCATE DIN TVA",
        {"SUME DEFALCATE DIN TAXA PE VALOAREA ADAUGATA"});
  plain(d, "01", "5101", "21", "01", "", "AUTORITATI PUBLICE (STAT)",
        {"AUTORITATI PUBLICE SI ACTIUNI EXTERNE"});
  plain(d, "01", "5102", "21", "02", "", "AUTORITATI PUBLICE",
        {"AUTORITATI PUBLICE SI ACTIUNI EXTERNE"});
  plain(d, "01", "6502", "21", "02", "", "INVATAMINT", {"INVATAMINT"});
  plain(d, "01", "6510", "21", "10", "", "INVATAMINT (VENITURI PROPRII)", {"INVATAMINT - VENITURI PROPRII"});
  plain(d, "01", "6602", "21", "02", "", "SANATATE", {"SANATATE"});
  plain(d, "01", "6802", "21", "02", "", "ASIGURARI SI ASISTENTA SOCIALA",
        {"ASIGURARI SI ASISTENTA SOCIALA"});
  plain(d, "02", "070201", "20", "02", "0702", "IMPOZIT PE CLADIRI", {"IMPOZIT SI TAXA PE CLADIRI"});
  // Rows of the consolidated forms: a deficit row of the balance sheet, rows of the result
  // account with a surplus/deficit pair, row 015 of form 03.
  plain(d, "25", "01086", "01", "00", "", "DEFICIT", {"DEFICIT"});
  plain(d, "25", "02004", "02", "00", "", "VENITURI DIN TRANSFERURI", {"VENITURI DIN TRANSFERURI"});
  plain(d, "25", "02015", "02", "00", "", "EXCEDENT PATRIMONIAL", {"EXCEDENT PATRIMONIAL"});
  plain(d, "25", "02016", "02", "00", "", "DEFICIT PATRIMONIAL", {"DEFICIT PATRIMONIAL"});
  plain(d, "25", "03015", "03", "00", "", "TRANSFERURI CONSOLIDABILE", {"TRANSFERURI CONSOLIDABILE"});
  plain(d, "02", "510201", "21", "02", "5102", "AUTORITATI EXECUTIVE",
        {"AUTORITATI EXECUTIVE SI LEGISLATIVE"});
  plain(d, "02", "650203", "21", "02", "6502", "INVATAMINT PRESCOLAR SI PRIMAR",
        {"INVATAMINT PRESCOLAR SI PRIMAR"});
  plain(d, "02", "650204", "21", "02", "6502", "INVATAMINT SECUNDAR", {"INVATAMINT SECUNDAR"});
  plain(d, "02", "680205", "21", "02", "6802", "ASISTENTA SOCIALA BOLI",
        {"ASISTENTA SOCIALA IN CAZ DE BOLI", "SI INVALIDITATI"});
  plain(d, "03", "51020103", "21", "02", "510201", "AUTORITATI EXECUTIVE",
        {"AUTORITATI EXECUTIVE"});
  plain(d, "03", "65020301", "21", "02", "650203", "INVATAMINT PRESCOLAR", {"INVATAMINT PRESCOLAR"});
  plain(d, "03", "65020302", "21", "02", "650203", "INVATAMINT PRIMAR", {"INVATAMINT PRIMAR"});
  plain(d, "03", "65020401", "21", "02", "650204", "INVATAMINT SECUNDAR INFERIOR",
        {"INVATAMINT SECUNDAR INFERIOR"});
  plain(d, "06", "1001", "21", "00", "10", "CHELTUIELI SALARIALE IN BANI",
        {"CHELTUIELI SALARIALE IN BANI"});
  plain(d, "06", "1003", "21", "00", "10", "CONTRIBUTII", {"CONTRIBUTII"});
  plain(d, "06", "2001", "21", "00", "20", "BUNURI SI SERVICII", {"BUNURI SI SERVICII"});
  plain(d, "06", "2002", "21", "00", "20", "REPARATII CURENTE", {"REPARATII CURENTE"});
  plain(d, "06", "7101", "21", "00", "71", "ACTIVE FIXE", {"ACTIVE FIXE"});
  plain(d, "07", "100101", "21", "00", "1001", "SALARII DE BAZA", {"SALARII DE BAZA"});
  plain(d, "07", "200103", "21", "00", "2001", "INCALZIT, ILUMINAT",
        {"INCALZIT, ILUMINAT SI FORTA MOTRICA"});
  plain(d, "07", "200104", "21", "00", "2001", "APA, CANAL SI SALUBRITATE",
        {"APA, CANAL SI SALUBRITATE"});
  plain(d, "07", "710101", "21", "00", "7101", "CONSTRUCTII", {"CONSTRUCTII"});
  plain(d, "25", "01001", "01", "00", "", "ACTIVE NECURENTE", {"ACTIVE NECURENTE - TOTAL"});
  plain(d, "25", "01085", "01", "00", "", "TOTAL ACTIV", {"TOTAL ACTIV"});
  plain(d, "25", "4000101", "40", "00", "", "PLATI RESTANTE FURNIZORI",
        {"PLATI RESTANTE CATRE FURNIZORI", "PESTE 30 DE ZILE"});
  plain(d, "26", "510240001", "40", "02", "", "PLATI RESTANTE TOTAL", {"PLATI RESTANTE - TOTAL"});
  plain(d, "26", "510240002", "40", "02", "", "PLATI RESTANTE 30-90 ZILE",
        {"PLATI RESTANTE INTRE 30 SI 90 DE ZILE"});
  plain(d, "30", "9001", "21", "00", "", "NUMAR DE POSTURI APROBATE", {"NUMAR DE POSTURI APROBATE"});
  plain(d, "50", "000201", "20", "02", "", "TOTAL VENITURI BUGET LOCAL",
        {"TOTAL VENITURI ALE BUGETELOR LOCALE"});
  plain(d, "50", "5002", "21", "02", "", "TOTAL CHELTUIELI BUGET LOCAL",
        {"TOTAL CHELTUIELI ALE BUGETELOR LOCALE"});
  plain(d, "51", "990201", "21", "02", "", "PARTEA I SERVICII PUBLICE",
        {"PARTEA I-a SERVICII PUBLICE GENERALE"});

  // Combinations: code, parent and sort key as the generation builds them.
  indicator(d, "09", "510201", "21", "02", "5102", "CHELTUIELI CURENTE", "5102000001",
            {"CHELTUIELI CURENTE"});
  indicator(d, "10", "510210", "21", "02", "5102000001", "CHELTUIELI DE PERSONAL", "5102000010",
            {"TITLUL I CHELTUIELI DE PERSONAL"});
  indicator(d, "10", "510220", "21", "02", "5102000001", "BUNURI SI SERVICII", "5102000020",
            {"TITLUL II BUNURI SI SERVICII"});
  indicator(d, "10", "510256", "21", "02", "5102000001", "PROIECTE FONDURI EXTERNE", "5102000056",
            {"TITLUL VIII PROIECTE CU FINANTARE DIN FONDURI", "EXTERNE NERAMBURSABILE"});
  indicator(d, "10", "510285", "21", "02", "51020000", "PLATI ANI PREC. RECUPERATE", "5102000085",
            {"TITLUL XIX PLATI EFECTUATE IN ANII PRECEDENTI", "SI RECUPERATE IN ANUL CURENT"});
  indicator(d, "10", "650251", "21", "02", "6502000001", "TRANSFERURI INTRE UNITATI", "6502000051",
            {"TITLUL VI TRANSFERURI INTRE UNITATI ALE", "ADMINISTRATIEI PUBLICE"});
  indicator(d, "13", "51022001", "21", "02", "5102000020", "BUNURI SI SERVICII", "510200002001",
            {"BUNURI SI SERVICII"});
  indicator(d, "14", "5102200103", "21", "02", "510200002001", "INCALZIT, ILUMINAT",
            "51020000200103", {"INCALZIT, ILUMINAT SI FORTA MOTRICA"});
  indicator(d, "15", "65020310", "21", "02", "6502030001", "CHELTUIELI DE PERSONAL", "6502030010",
            {"TITLUL I CHELTUIELI DE PERSONAL"});
  indicator(d, "16", "6502031001", "21", "02", "6502030010", "CHELTUIELI SALARIALE IN BANI",
            "650203001001", {"CHELTUIELI SALARIALE IN BANI"});
  indicator(d, "18", "6502030120", "21", "02", "6502030101", "BUNURI SI SERVICII", "6502030120",
            {"TITLUL II BUNURI SI SERVICII"});
  indicator(d, "20", "65020301200104", "21", "02", "650203012001", "APA, CANAL SI SALUBRITATE",
            "65020301200104", {"APA, CANAL SI SALUBRITATE"});
  indicator(d, "26", "650240001", "40", "02", "", "PLATI RESTANTE TOTAL", "650240001",
            {"PLATI RESTANTE - TOTAL"});
  return t;
}

// The rows of one unit: one per long-name line. Field order: tipunt, codsect, codord, codclas,
// texts, nrrd, textl.
void unit(std::vector<Row>& out, const std::string& tipunt, const std::string& codsect,
          const std::string& codord, const std::string& codclas, const std::string& texts,
          std::initializer_list<const char*> lines) {
  int n = 0;
  for (const char* line : lines) {
    out.push_back({tipunt, codsect, codord, codclas, texts, std::to_string(++n), line});
  }
}

TableDef nomopc() {
  TableDef t;
  t.name = "nomopc";
  t.fields = {{"tipunt", 'C', 1}, {"codsect", 'C', 1}, {"codord", 'C', 10}, {"codclas", 'C', 4},
              {"texts", 'C', 30}, {"nrrd", 'C', 1},    {"textl", 'C', 54}};
  t.tags = {{"cheie1", "codsect+codord"}, {"codclas", "codsect+codclas"}};

  // Installed: the sector totals, each under its sector and a blank holder code.
  auto& r = t.rows;
  unit(r, "1", "0", "", "", "TOTAL GENERAL", {"TOTAL GENERAL (SECTOARELE 1,2,4,5,6,7)"});
  unit(r, "1", "1", "", "", "TOTAL SECTOR 1 - STAT", {"TOTAL SECTOR DE STAT"});
  unit(r, "1", "2", "", "", "TOTAL SECTOR 2 - LOCAL", {"TOTAL SECTOR LOCAL (JUDETE)"});
  unit(r, "1", "3", "", "", "TOTAL SECTOARE 1 SI 2", {"TOTAL SECTOARELE 1 SI 2"});
  unit(r, "1", "4", "", "", "TOTAL ACTIVITATE PROPRIE JUDET", {"TOTAL ACTIVITATE PROPRIE A JUDETULUI"});
  unit(r, "1", "5", "", "", "TOTAL MUNICIPII", {"TOTAL MUNICIPII"});
  unit(r, "1", "6", "", "", "TOTAL ORASE", {"TOTAL ORASE"});
  unit(r, "1", "7", "", "", "TOTAL COMUNE", {"TOTAL COMUNE"});

  // Demo: holders of every sector with valid fiscal codes.
  auto& d = t.demo;
  unit(d, "3", "1", "4221306", "10", "MINISTERUL FINANTELOR", {"MINISTERUL FINANTELOR PUBLICE"});
  unit(d, "3", "1", "4335122", "11", "MINISTERUL EDUCATIEI", {"MINISTERUL EDUCATIEI"});
  unit(d, "3", "1", "4375267", "12", "MINISTERUL SANATATII", {"MINISTERUL SANATATII"});
  unit(d, "3", "1", "4501268", "13", "MINISTERUL MUNCII",
       {"MINISTERUL MUNCII SI", "SOLIDARITATII SOCIALE"});
  unit(d, "3", "1", "4183059", "14", "MINISTERUL JUSTITIEI", {"MINISTERUL JUSTITIEI"});
  unit(d, "3", "1", "13574005", "15", "SECRETARIATUL GENERAL GUVERN", {"SECRETARIATUL GENERAL AL GUVERNULUI"});
  unit(d, "3", "2", "4262152", "01", "JUDETUL ALBA", {"JUDETUL ALBA"});
  unit(d, "3", "2", "4389718", "02", "JUDETUL ARAD", {"JUDETUL ARAD"});
  unit(d, "3", "2", "4690515", "03", "JUDETUL ARGES", {"JUDETUL ARGES"});
  unit(d, "3", "4", "4350602", "01", "CONSILIUL JUDETEAN ALBA", {"CONSILIUL JUDETEAN ALBA"});
  unit(d, "3", "4", "28735088", "02", "DIRECTIA ASISTENTA SOCIALA", {"DIRECTIA GENERALA DE ASISTENTA SOCIALA"});
  unit(d, "3", "4", "4420490", "03", "DIRECTIA DRUMURI JUDETENE", {"DIRECTIA DRUMURI JUDETENE"});
  unit(d, "3", "4", "27926330", "04", "SPITALUL JUDETEAN", {"SPITALUL JUDETEAN DE URGENTA"});
  unit(d, "3", "5", "4721131", "01", "MUNICIPIUL ALBA IULIA", {"MUNICIPIUL ALBA IULIA"});
  unit(d, "3", "5", "4243550", "02", "MUNICIPIUL AIUD", {"MUNICIPIUL AIUD"});
  unit(d, "3", "6", "4398201", "01", "ORASUL ABRUD", {"ORASUL ABRUD"});
  unit(d, "3", "6", "4417362", "02", "ORASUL CUGIR", {"ORASUL CUGIR"});
  unit(d, "3", "7", "4520901", "01", "COMUNA ALBAC", {"COMUNA ALBAC"});
  unit(d, "3", "7", "4588230", "02", "COMUNA ARIESENI", {"COMUNA ARIESENI", "JUDETUL ALBA"});
  return t;
}

}  // namespace

// Indicators and budget holders.
void addIndicatorTables(Catalogue& c) {
  c.add(nomind());
  c.add(nomopc());
}

}  // namespace kempa::install
