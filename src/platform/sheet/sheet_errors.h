// Catalogue numbers of the worksheet layer (4200-4299). Every message names the file written in
// single quotes.
#pragma once

namespace kempa::sheet::err {

inline constexpr int kWorksheetWrite = 4201;  // "Eroare la scrierea foii de calcul 'bnr.xlsx'"
inline constexpr int kWorksheetRows = 4202;   // "Prea multe randuri pentru o foaie de calcul 'bnr.xlsx'"
inline constexpr int kDbfWrite = 4203;        // "Eroare la scrierea tabelei 'bnr.dbf'"

}  // namespace kempa::sheet::err
