#include "install/catalogue.h"

namespace kempa::install {

namespace {

TableDef nomsurse() {
  TableDef t;
  t.name = "nomsurse";
  t.fields = {{"codsur", 'C', 2}, {"densursa", 'C', 100}};
  t.tags = {{"codsur", "codsur"}};
  t.rows = {
      {"00", "Toate sursele de finantare consolidat"},
      {"01", "Buget de stat"},
      {"02", "Buget local"},
      {"03", "Bugetul asigurarilor sociale de stat"},
      {"04", "Bugetul asigurarilor pentru somaj"},
      {"05", "Bugetul Fondului national unic de asigurari sociale de sanatate"},
      {"06", "Bugetul creditelor interne"},
      {"07", "Bugetul creditelor externe"},
      {"08", "Fonduri externe nerambursabile"},
      {"10", "Venituri proprii si subventii"},
      {"11", "Activitati finantate integral din venituri proprii"},
      {"12", "Alte surse"},
  };
  return t;
}

TableDef nomtipi() {
  TableDef t;
  t.name = "nomtipi";
  t.fields = {{"tipind", 'C', 2}, {"dentip", 'C', 30}};
  t.tags = {{"tipind", "tipind"}};
  t.rows = {
      {"01", "Capitol"},
      {"02", "Subcapitol"},
      {"03", "Paragraf"},
      {"04", "Grupa"},
      {"05", "Titlu"},
      {"06", "Articol"},
      {"07", "Alineat"},
      {"09", "Grupa la capitol"},
      {"10", "Titlu la capitol"},
      {"13", "Articol la capitol"},
      {"14", "Alineat la capitol"},
      {"15", "Titlu la subcapitol"},
      {"16", "Articol la subcapitol"},
      {"17", "Alineat la subcapitol"},
      {"18", "Titlu la paragraf"},
      {"19", "Articol la paragraf"},
      {"20", "Alineat la paragraf"},
      {"25", "Formular + rind"},
      {"26", "Capitol + formular + rind"},
      {"30", "Indicator independent"},
      {"50", "Total"},
      {"51", "Parte"},
  };
  return t;
}

TableDef nomform() {
  TableDef t;
  t.name = "nomform";
  t.fields = {{"codform", 'C', 2}, {"tipform", 'C', 1}, {"dens", 'C', 30}, {"denl", 'C', 100}};
  t.tags = {{"codform", "codform"}};
  t.demo = {
      {"01", "v", "Bilant", "Bilantul institutiilor publice"},
      {"02", "v", "Cont rezultat patrimonial", "Contul de rezultat patrimonial"},
      {"20", "v", "Venituri", "Contul de executie - venituri"},
      {"21", "v", "Cheltuieli", "Contul de executie - cheltuieli"},
      {"40", "v", "Arierate total", "Situatia platilor restante - total"},
      {"90", "e", "Anexa la legea bugetului", "Anexa la proiectul legii bugetului"},
      {"95", "c", "Calcul formular 49", "Grupare pentru calculul formularului 49"},
  };
  return t;
}

TableDef nomcol() {
  TableDef t;
  t.name = "nomcol";
  t.fields = {{"codform", 'C', 2}, {"codcol", 'C', 2}, {"colpro", 'C', 1}, {"dens", 'C', 30},
              {"denl", 'C', 100}};
  t.tags = {{"cheie1", "codform+codcol"}};
  t.demo = {
      {"01", "01", "n", "Sold inceput", "Sold la inceputul anului"},
      {"01", "02", "n", "Sold sfirsit", "Sold la sfirsitul perioadei"},
      {"20", "01", "n", "Prevederi initiale", "Prevederi bugetare initiale"},
      {"20", "02", "n", "Prevederi definitive", "Prevederi bugetare definitive"},
      {"20", "03", "n", "Drepturi constatate total", "Drepturi constatate total"},
      {"20", "04", "n", "Drepturi din anii precedenti", "Drepturi constatate din anii precedenti"},
      {"20", "05", "n", "Drepturi din anul curent", "Drepturi constatate din anul curent"},
      {"20", "06", "n", "Incasari realizate", "Incasari realizate"},
      {"20", "07", "n", "Drepturi anulate", "Drepturi constatate anulate"},
      {"20", "08", "n", "Drepturi de incasat", "Drepturi constatate de incasat"},
      {"20", "09", "b", "Incasari trim. precedent", "Incasari realizate in trimestrul precedent"},
      {"20", "10", "b", "Plan trim. I", "Plan trimestrul I"},
      {"20", "11", "b", "Plan trim. II", "Plan trimestrul II"},
      {"20", "12", "b", "Plan trim. III", "Plan trimestrul III"},
      {"20", "13", "b", "Executie trezorerie", "Executia trezoreriei"},
      {"20", "14", "b", "Luna precedenta", "Datele lunii precedente"},
      {"20", "15", "b", "Date lunare", "Datele lunare ale trimestrului"},
      {"21", "01", "n", "Credite initiale", "Credite bugetare initiale"},
      {"21", "02", "n", "Credite definitive", "Credite bugetare definitive"},
      {"21", "03", "n", "Plati efectuate", "Plati efectuate"},
      {"21", "04", "n", "Cheltuieli efective", "Cheltuieli efective"},
      {"21", "05", "n", "Angajamente bugetare", "Angajamente bugetare"},
      {"21", "06", "n", "Angajamente legale", "Angajamente legale"},
      {"21", "07", "n", "Plati nete", "Plati nete"},
      {"21", "08", "n", "Angajamente de platit", "Angajamente legale ramase de platit"},
      {"21", "09", "b", "Plati trim. precedent", "Plati in trimestrul precedent"},
      {"21", "10", "b", "Plan trim. I", "Plan trimestrul I"},
      {"21", "11", "b", "Plan trim. II", "Plan trimestrul II"},
      {"21", "12", "b", "Plan trim. III", "Plan trimestrul III"},
      {"21", "13", "b", "Executie trezorerie", "Executia trezoreriei"},
      {"21", "14", "b", "Luna precedenta", "Datele lunii precedente"},
      {"21", "15", "b", "Date lunare", "Datele lunare ale trimestrului"},
      {"40", "01", "n", "Plati restante total", "Plati restante total"},
  };
  return t;
}

TableDef variante() {
  TableDef t;
  t.name = "variante";
  t.fields = {{"codvar", 'C', 2}, {"codform", 'C', 2}, {"collot", 'C', 2}, {"colufi", 'C', 2},
              {"nrval", 'N', 2}};
  t.tags = {{"kvar", "codvar+codform+collot"}, {"codvar", "codvar"}};
  // Variant 02: forms 20 and 21 with all fifteen columns, the attached ones included, as the
  // period checks read them.
  for (const char* form : {"20", "21"})
    for (int c = 1; c <= 15; ++c) {
      const std::string col = (c < 10 ? "0" : "") + std::to_string(c);
      t.demo.push_back({"02", form, col, col, "15"});
    }
  t.demo.insert(t.demo.end(), {{"03", "01", "01", "01", "2"}, {"03", "01", "02", "02", "2"}, {"03", "40", "01", "01", "1"}});
  // Variant 02: the balance sheet, the arrears and annex 27 with all fifteen columns, the
  // previous periods' columns included, as the balance checks read them.
  for (const char* form : {"01", "27", "40"})
    for (int c = 1; c <= 15; ++c) {
      const std::string col = (c < 10 ? "0" : "") + std::to_string(c);
      t.demo.push_back({"02", form, col, col, "15"});
    }
  // Form 30 of the holders "65", with the four plan columns that the plan loaders fill.
  for (const char* col : {"01", "02", "03", "04"}) t.demo.push_back({"02", "30", col, col, "4"});
  return t;
}

TableDef nomdet() {
  TableDef t;
  t.name = "nomdet";
  t.fields = {{"codvar", 'C', 2}, {"codform", 'C', 2}, {"tipinde", 'C', 2}, {"tipindf", 'C', 2}};
  t.tags = {{"codvar", "codvar"}, {"varfor", "codvar+codform"}};
  t.demo = {
      {"02", "20", "10", "02"},
      {"02", "21", "14", "02"},
      {"03", "01", "25", ""},
      {"03", "40", "25", ""},
  };
  return t;
}

}  // namespace

// Funding sources, forms, columns, indicator types, variants and detail modes.
void addReferenceFrameTables(Catalogue& c) {
  c.add(nomsurse());
  c.add(nomtipi());
  c.add(nomform());
  c.add(nomcol());
  c.add(variante());
  c.add(nomdet());
}

}  // namespace kempa::install
