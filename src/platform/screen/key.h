// Keys as the widgets see them: a typed character (one byte of the program's code page,
// Windows-1250) or a named key. The terminals translate their device's keys into these.
#pragma once

#include <string>

namespace kempa::screen {

class Key {
 public:
  constexpr Key() = default;  // no key
  constexpr explicit Key(int code) : code_(code) {}

  // A typed character of the code page (0x20..0xFF but 0x7F).
  static constexpr Key ch(char c) { return Key(static_cast<unsigned char>(c)); }
  constexpr bool isChar() const { return code_ >= 0x20 && code_ <= 0xFF && code_ != 0x7F; }
  // The byte of a typed character; 0 for a named key.
  constexpr char byte() const { return isChar() ? static_cast<char>(code_) : '\0'; }

  constexpr int code() const { return code_; }
  constexpr bool operator==(const Key&) const = default;

  // A readable name for messages and test output ("Enter", "F1", "Ctrl+W", "'d'").
  std::string name() const;

 private:
  int code_ = 0;
};

namespace key {
inline constexpr int kNamed = 0x100;
inline constexpr Key None{0};
inline constexpr Key Timeout{kNamed + 0};  // no key came before the wait's time ran out
inline constexpr Key Enter{kNamed + 1};
inline constexpr Key Esc{kNamed + 2};
inline constexpr Key Tab{kNamed + 3};
inline constexpr Key BackTab{kNamed + 4};
inline constexpr Key Backspace{kNamed + 5};
inline constexpr Key Up{kNamed + 6};
inline constexpr Key Down{kNamed + 7};
inline constexpr Key Left{kNamed + 8};
inline constexpr Key Right{kNamed + 9};
inline constexpr Key Home{kNamed + 10};
inline constexpr Key End{kNamed + 11};
inline constexpr Key PgUp{kNamed + 12};
inline constexpr Key PgDn{kNamed + 13};
inline constexpr Key Ins{kNamed + 14};
inline constexpr Key Del{kNamed + 15};
inline constexpr int kF = kNamed + 0x20;     // F1 = kF + 1 .. F12 = kF + 12
inline constexpr int kCtrl = kNamed + 0x40;  // Ctrl+A = kCtrl + 1 .. Ctrl+Z = kCtrl + 26
inline constexpr Key F(int n) { return Key(kF + n); }
inline constexpr Key F1 = F(1), F2 = F(2), F9 = F(9), F10 = F(10);
// Ctrl with a letter, either case ("Ctrl+W" is ctrl('w') or ctrl('W')).
inline constexpr Key ctrl(char letter) {
  return Key(kCtrl + ((letter >= 'a' && letter <= 'z') ? letter - 'a' + 1 : letter - 'A' + 1));
}
inline constexpr Key ch(char c) { return Key::ch(c); }
}  // namespace key

}  // namespace kempa::screen
