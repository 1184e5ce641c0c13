// The one place where text crosses between the program's code page (Windows-1250, one byte per
// character) and the terminal's encoding (UTF-8). Built on iconv once per process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kempa::screen {

// The Unicode character of a Windows-1250 byte; U+FFFD for the few undefined bytes.
char32_t fromCodePage(unsigned char byte);
// The Windows-1250 byte of a Unicode character, if the code page has it.
std::optional<char> toCodePage(char32_t ch);

// The character the terminal draws for a byte of the screen: the mark byte 16 as U+25BA
// (black right-pointing pointer), the other control bytes and undefined bytes as "?", so no
// control byte reaches the terminal.
char32_t shownChar(unsigned char byte);
inline constexpr char kMarkByte = 16;

// Windows-1250 text to UTF-8; undefined bytes become "?".
std::string toUtf8(std::string_view cp1250);
// UTF-8 text to Windows-1250; characters the code page lacks, and malformed bytes, become "?".
std::string fromUtf8(std::string_view utf8);

}  // namespace kempa::screen
