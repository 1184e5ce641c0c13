// Catalogue numbers of the table layer (2000-2999). Every message names its variable part in
// single quotes: the file, the field, the tag or the part of an expression that failed.
#pragma once

namespace kempa::table::err {

// files
inline constexpr int kTableMissing = 2001;     // "Fisier inexistent 'tabel.dbf'"
inline constexpr int kTableDamaged = 2002;     // "Fisier deteriorat 'tabel.dbf'"
inline constexpr int kTableVariant = 2003;     // "Tip de fisier necunoscut 'tabel.dbf'"
inline constexpr int kRead = 2004;             // "Eroare la citire 'tabel.dbf'"
inline constexpr int kWrite = 2005;            // "Eroare la scriere 'tabel.dbf'"
inline constexpr int kMemoDamaged = 2006;      // "Fisier memo deteriorat 'tabel.fpt'"
inline constexpr int kMemoMissing = 2007;      // "Fisier memo inexistent 'tabel.fpt'"
// structure and values
inline constexpr int kFieldUnknown = 2010;     // "Camp inexistent 'suma9'"
inline constexpr int kFieldType = 2011;        // "Tip de camp nepotrivit 'cod'"
inline constexpr int kFieldValue = 2012;       // "Valoare prea mare pentru campul 'suma'"
inline constexpr int kStructure = 2013;        // "Structura gresita 'cod'"
inline constexpr int kNoRecord = 2014;         // "Inregistrare inexistenta '12'"
inline constexpr int kNotOpen = 2015;          // "Tabela nedeschisa 'tabel.dbf'"
inline constexpr int kReadOnly = 2016;         // "Tabela deschisa numai pentru citire 'tabel.dbf'"
// index
inline constexpr int kIndexMissing = 2020;     // "Fisier index inexistent 'tabel.cdx'"
inline constexpr int kIndexDamaged = 2021;     // "Fisier index deteriorat 'tabel.cdx'"
inline constexpr int kIndexStale = 2022;       // "Index nepotrivit cu datele 'tabel.cdx'"
inline constexpr int kTagUnknown = 2023;       // "Cheie de index inexistenta 'cheie'"
inline constexpr int kKeyTooLong = 2024;       // "Cheie de index prea lunga 'cheie'"
inline constexpr int kTagName = 2025;          // "Nume de cheie gresit 'cheie'"
inline constexpr int kTagKind = 2026;          // "Cheie de index nesuportata 'cheie'" (a key of no known layout)
inline constexpr int kTagUnreadable = 2027;    // "Eticheta 'tabel.cdx cheie' nu poate fi citita" (a database container's name)
// expressions
inline constexpr int kExprSyntax = 2030;       // "Expresie gresita 'cod+'"
inline constexpr int kExprName = 2031;         // "Nume necunoscut in expresie 'codx'"
inline constexpr int kExprFunction = 2032;     // "Functie nepermisa in expresie 'DATE'"
inline constexpr int kExprType = 2033;         // "Tipuri nepotrivite in expresie 'SUBSTR'"
// sharing
inline constexpr int kOpenRefused = 2040;      // "Fisier folosit de alta statie 'tabel.dbf'"
inline constexpr int kTableLocked = 2041;      // "Fisier blocat de alta statie 'tabel.dbf'"
inline constexpr int kRowLocked = 2042;        // "Inregistrare blocata de alta statie '12'"
inline constexpr int kExclusiveNeeded = 2043;  // "Tabela nu este deschisa exclusiv 'tabel.dbf'"
inline constexpr int kHeld = 2044;             // "Tabela retinuta de alta statie 'tabel.dbf'"
inline constexpr int kLockNeeded = 2045;       // "Scriere fara blocare 'tabel.dbf'"

}  // namespace kempa::table::err
