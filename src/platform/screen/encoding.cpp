#include "platform/screen/encoding.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <unordered_map>

#include "platform/base/error.h"
#include "platform/screen/screen_errors.h"

namespace kempa::screen {

namespace {

// Both directions as tables, filled from iconv at first use.
struct Tables {
  std::array<char32_t, 256> toUni{};
  std::unordered_map<char32_t, char> fromUni;

  Tables() {
    iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1250");
    if (cd == reinterpret_cast<iconv_t>(-1))
      throw Error(err::kEncoding, "Conversie de caractere indisponibila 'WINDOWS-1250'",
                  "iconv_open");
    for (int b = 0; b < 256; ++b) {
      char in = static_cast<char>(b);
      unsigned char out[8] = {};
      char* ip = &in;
      char* op = reinterpret_cast<char*>(out);
      size_t il = 1, ol = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 4) {
        toUni[b] = U'\uFFFD';
        continue;
      }
      toUni[b] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
      fromUni.emplace(toUni[b], static_cast<char>(b));
    }
    iconv_close(cd);
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

void appendUtf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

char32_t fromCodePage(unsigned char byte) { return tables().toUni[byte]; }

char32_t shownChar(unsigned char byte) {
  if (byte == static_cast<unsigned char>(kMarkByte)) return U'\u25BA';
  char32_t c = fromCodePage(byte);
  return c == U'\uFFFD' || c < 0x20 || c == 0x7F ? U'?' : c;
}

std::optional<char> toCodePage(char32_t ch) {
  const auto& m = tables().fromUni;
  auto it = m.find(ch);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

std::string toUtf8(std::string_view cp1250) {
  std::string s;
  s.reserve(cp1250.size());
  for (char b : cp1250) {
    char32_t c = fromCodePage(static_cast<unsigned char>(b));
    if (c == U'\uFFFD') c = U'?';
    appendUtf8(s, c);
  }
  return s;
}

std::string fromUtf8(std::string_view utf8) {
  std::string s;
  s.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > utf8.size()) {
      s += '?';
      ++i;
      continue;
    }
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char cb = static_cast<unsigned char>(utf8[i + k]);
      if ((cb >> 6) != 2) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
      s += '?';
      ++i;
      continue;
    }
    i += len;
    auto byte = toCodePage(c);
    s += byte ? *byte : '?';
  }
  return s;
}

}  // namespace kempa::screen
