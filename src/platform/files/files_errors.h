// Catalogue numbers of the file layer (4000-4099). The general file failures (missing, read,
// write, refused name) are the base catalogue's kFileMissing..kFileName; these are the ones
// only this layer raises. Every message names its variable part in single quotes.
#pragma once

namespace kempa::files::err {

inline constexpr int kNoRemovable = 4001;      // "Nu este montata nicio unitate amovibila ''"
inline constexpr int kRemovableWrite = 4002;   // "Unitatea amovibila nu permite scrierea '/media/usb'"
inline constexpr int kDelimitedLine = 4010;    // "Linie gresita 'trez.txt linia 3': ..."
inline constexpr int kDelimitedType = 4011;    // "Tip de camp neincarcabil 'data'"

}  // namespace kempa::files::err
