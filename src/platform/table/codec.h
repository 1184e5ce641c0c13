// Byte-level coding of field values and of the integers in the file headers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/decimal.h"
#include "platform/table/value.h"

namespace kempa::table {

// Upper case of one Windows-1250 byte (ASCII and the letters of the code page).
unsigned char upper1250(unsigned char c);

// The amount in a numeric-like field of `type` (N, F as text; I, Y, B binary).
// Throws Error(kFieldValue) naming the text when it is not a number.
Decimal decodeNumber(FieldType type, std::string_view bytes, int decimals);
// Writes `v` into a field of `type`, `width`, `decimals`; throws Error(kFieldValue) when too wide.
void encodeNumber(FieldType type, char* dst, int width, int decimals, const Decimal& v,
                  const std::string& fieldName);
bool decodeLogical(char c);
// "YYYYMMDD" or 8 blanks.
std::string decodeDate(FieldType type, std::string_view bytes);
void encodeDate(FieldType type, char* dst, std::string_view yyyymmdd);

// STR(n, w, d) of the xBase family: right-aligned in w, fewer decimals when the whole part
// needs the room, asterisks when even that does not fit.
std::string formatStr(const Decimal& n, int width, int decimals);
// VAL(s): the number at the start of the text (blanks skipped), 0 when none.
Decimal parseVal(std::string_view s);

// A double converted to the nearest exact decimal with at most 18 decimals.
Decimal fromDouble(double d);
double toDouble(const Decimal& d);

// Julian day number of a "YYYYMMDD" date and back (0 for the empty date).
long julianDay(std::string_view yyyymmdd);
std::string fromJulianDay(long jd);

// The mantissa (at `decimals`) of the numeric text of a field of `width` as this family writes
// it, right-aligned: blanks, an optional "-", at most 18 digits, and "." with exactly `decimals`
// digits. False for anything else, which takes the careful road.
bool fastDecimal(const char* p, int width, int decimals, long long& mantissa);

inline uint16_t getLe16(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t getLe32(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
inline uint32_t getBe32(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}
inline uint16_t getBe16(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
inline void putLe16(void* p, uint16_t v) {
  auto* b = static_cast<unsigned char*>(p);
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
}
inline void putLe32(void* p, uint32_t v) {
  auto* b = static_cast<unsigned char*>(p);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void putBe32(void* p, uint32_t v) {
  auto* b = static_cast<unsigned char*>(p);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * (3 - i)));
}
inline void putBe16(void* p, uint16_t v) {
  auto* b = static_cast<unsigned char*>(p);
  b[0] = static_cast<unsigned char>(v >> 8);
  b[1] = static_cast<unsigned char>(v);
}

}  // namespace kempa::table
