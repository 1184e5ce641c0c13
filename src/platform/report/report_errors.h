// Catalogue numbers of the report layer (4100-4199). Every message names its variable part in
// single quotes: the layout, the destination or the file.
#pragma once

namespace kempa::report::err {

inline constexpr int kLayoutMissing = 4101;    // "Macheta inexistenta 'cap101'"
inline constexpr int kLayoutMalformed = 4102;  // "Macheta gresita 'cap101 linia 7': ..."
inline constexpr int kRelatedMissing = 4103;   // "Tabela legata nedata 'cap888: nomopc'"
inline constexpr int kPrint = 4110;            // "Eroare la tiparire 'HP_LaserJet'"
inline constexpr int kNoPrinter = 4111;        // "Nu este configurata nicio imprimanta ''"

}  // namespace kempa::report::err
