// Failure numbers of the screen kit (range 3000-3999 of the catalogue).
#pragma once

namespace kempa::err {
inline constexpr int kScreenTooSmall = 3001;  // terminal smaller than the screens need
inline constexpr int kTerminalStart = 3002;   // the terminal cannot be started
inline constexpr int kEncoding = 3003;        // the code page converter cannot be opened
inline constexpr int kScriptExhausted = 3010; // a scripted terminal ran out of keys (tests)
}  // namespace kempa::err
