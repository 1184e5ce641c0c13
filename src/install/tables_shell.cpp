#include "install/catalogue.h"

#include "platform/base/error.h"
#include "platform/files/files_errors.h"
#include "platform/report/report_errors.h"
#include "platform/screen/screen_errors.h"
#include "platform/sheet/sheet_errors.h"
#include "platform/table/table_errors.h"

namespace kempa::install {

namespace {

// The texts of our error catalogue, by number; a part in single quotes stands for the variable
// part of the failure's own message. Keep in step with the layers' error headers.
std::vector<Row> messages() {
  namespace t = table::err;
  auto row = [](int n, const char* text) { return Row{std::to_string(n), text}; };
  return {
      row(err::kNumberOverflow, "Valoare prea mare 'valoare'"),
      row(err::kNumberSyntax, "Numar incorect 'text'"),
      row(err::kDivideByZero, "Impartire la zero 'valoare'"),
      row(err::kSettings, "Fisier de setari incorect 'kempa.toml'"),
      row(err::kAccessCode, "Cod de acces refuzat"),
      row(err::kFileMissing, "Fisier inexistent 'fisier'"),
      row(err::kFileRead, "Eroare la citire 'fisier'"),
      row(err::kFileWrite, "Eroare la scriere 'fisier'"),
      row(err::kFileName, "Nume de fisier nepermis 'fisier'"),
      row(t::kTableMissing, "Fisier inexistent 'tabela'"),
      row(t::kTableDamaged, "Fisier deteriorat 'tabela'"),
      row(t::kTableVariant, "Tip de fisier necunoscut 'tabela'"),
      row(t::kRead, "Eroare la citire 'tabela'"),
      row(t::kWrite, "Eroare la scriere 'tabela'"),
      row(t::kMemoDamaged, "Fisier memo deteriorat 'tabela'"),
      row(t::kMemoMissing, "Fisier memo inexistent 'tabela'"),
      row(t::kFieldUnknown, "Camp inexistent 'camp'"),
      row(t::kFieldType, "Tip de camp nepotrivit 'camp'"),
      row(t::kFieldValue, "Valoare prea mare pentru campul 'camp'"),
      row(t::kStructure, "Structura gresita 'camp'"),
      row(t::kNoRecord, "Inregistrare inexistenta 'nr'"),
      row(t::kNotOpen, "Tabela nedeschisa 'tabela'"),
      row(t::kReadOnly, "Tabela deschisa numai pentru citire 'tabela'"),
      row(t::kIndexMissing, "Fisier index inexistent 'index'"),
      row(t::kIndexDamaged, "Fisier index deteriorat 'index'"),
      row(t::kIndexStale, "Index nepotrivit cu datele 'index'"),
      row(t::kTagUnknown, "Cheie de index inexistenta 'cheie'"),
      row(t::kKeyTooLong, "Cheie de index prea lunga 'cheie'"),
      row(t::kTagName, "Nume de cheie gresit 'cheie'"),
      row(t::kExprSyntax, "Expresie gresita 'expresie'"),
      row(t::kExprName, "Nume necunoscut in expresie 'nume'"),
      row(t::kExprFunction, "Functie nepermisa in expresie 'functie'"),
      row(t::kExprType, "Tipuri nepotrivite in expresie 'expresie'"),
      row(t::kOpenRefused, "Fisier folosit de alta statie 'tabela'"),
      row(t::kTableLocked, "Fisier blocat de alta statie 'tabela'"),
      row(t::kRowLocked, "Inregistrare blocata de alta statie 'nr'"),
      row(t::kExclusiveNeeded, "Tabela nu este deschisa exclusiv 'tabela'"),
      row(t::kHeld, "Tabela retinuta de alta statie 'tabela'"),
      row(t::kLockNeeded, "Scriere fara blocare 'tabela'"),
      row(err::kScreenTooSmall, "Ecranul este prea mic 'marime'"),
      row(err::kTerminalStart, "Terminalul nu poate fi pornit 'terminal'"),
      row(err::kEncoding, "Conversia de caractere nu poate fi pornita 'cod'"),
      row(files::err::kNoRemovable, "Nu este montata nicio unitate amovibila"),
      row(files::err::kRemovableWrite, "Unitatea amovibila nu permite scrierea 'unitate'"),
      row(files::err::kDelimitedLine, "Linie gresita 'fisier linia'"),
      row(files::err::kDelimitedType, "Tip de camp neincarcabil 'camp'"),
      row(report::err::kLayoutMissing, "Macheta inexistenta 'macheta'"),
      row(report::err::kLayoutMalformed, "Macheta gresita 'macheta linia'"),
      row(report::err::kRelatedMissing, "Tabela legata nedata 'tabela'"),
      row(report::err::kPrint, "Eroare la tiparire 'imprimanta'"),
      row(report::err::kNoPrinter, "Nu este configurata nicio imprimanta"),
      row(sheet::err::kWorksheetWrite, "Eroare la scrierea foii de calcul 'fisier'"),
      row(sheet::err::kWorksheetRows, "Prea multe randuri pentru o foaie de calcul 'fisier'"),
      row(sheet::err::kDbfWrite, "Eroare la scrierea tabelei 'fisier'"),
  };
}

}  // namespace

void addShellTables(Catalogue& c) {
  c.add({"erori", Where::data,
         {{"coder", 'C', 5}, {"text", 'C', 56}},
         {{"coder", "coder"}},
         messages(),
         {}});
}

}  // namespace kempa::install
