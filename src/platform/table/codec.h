// Byte-level coding of field values and of the integers in the file headers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// The road of encodeNumber for N and F fields taken without a Decimal: the text of mantissa
// `mantissa` at `decimals` (an amount in cents into N(17,2)) written two digits at a time,
// byte for byte what encodeNumber writes for that value. False, with `dst` untouched, when the
// text does not fit `width` or the field is outside this road (width above 32, decimals above
// 17): encodeNumber then gives the answer, or the error.
bool encodeScaled(char* dst, int width, int decimals, long long mantissa);
// Whether the numeric text at `p`, which fastDecimal took, is byte for byte what encodeScaled
// writes for its value (no leading zeros, a whole part, no sign on zero): such a text can be
// copied where its value would be written.
bool asEncoded(const char* p, int width, int decimals);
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
inline bool fastDecimal(const char* p, int width, int decimals, long long& mantissa);
// The same, byte by byte: the road of fields the sixteen-byte reading does not take.
bool fastDecimalPlain(const char* p, int width, int decimals, long long& mantissa);

// What the reading of one numeric field's text needs, worked out once per field of a table so
// that a scan does not redo it for every row.
struct NumericShape {
  int width = 0, decimals = 0;
#if defined(__SSE2__)
  bool block = false;  // read as one 16-byte block (see below)
  __m128i whole, dot, frac;  // bytes of the block: of the whole part, the ".", the decimals
#endif
  NumericShape() = default;
  NumericShape(int w, int d) : width(w), decimals(d) {
#if defined(__SSE2__)
    block = w >= 16 && d >= 1 && d <= 14;
    const __m128i iota = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i at = _mm_set1_epi8(static_cast<char>(15 - d));
    whole = _mm_cmpgt_epi8(at, iota);
    dot = _mm_cmpeq_epi8(at, iota);
    frac = _mm_cmpgt_epi8(iota, at);
#endif
  }
};

#if defined(__SSE2__)
// Fields of at least 16 bytes with decimals whose first width-16 bytes are blank are read as
// one 16-byte block: every byte is checked at once (a digit or a "-" must be followed by a
// digit, or by the "."), then the digits are combined in pairs, fours and eights, without
// branches on the sign or the length. A scan spends most of its time here.
// The checks of that reading: whether the block `v` is numeric text of the shape `s`; `digit`
// and `minus` mark its digits and its "-".
[[gnu::always_inline]] inline bool checkBlock(const NumericShape& s, __m128i v, __m128i& digit,
                                              __m128i& minus) {
  digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  const __m128i blank = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
  minus = _mm_cmpeq_epi8(v, _mm_set1_epi8('-'));
  const __m128i next = _mm_srli_si128(_mm_or_si128(digit, s.dot), 1);
  __m128i ok = _mm_and_si128(s.whole, _mm_or_si128(blank, _mm_and_si128(_mm_or_si128(digit, minus), next)));
  ok = _mm_or_si128(ok, _mm_and_si128(s.dot, _mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
  ok = _mm_or_si128(ok, _mm_and_si128(s.frac, digit));
  return _mm_movemask_epi8(ok) == 0xFFFF;
}

// Whether the bytes before the 16-byte block are blank, as the block reading needs.
[[gnu::always_inline]] inline bool blankLead(const NumericShape& s, const char* p) {
  for (const char* q = p, *w = p + s.width - 16; q < w; ++q)
    if (*q != ' ') return false;
  return true;
}

[[gnu::always_inline]] inline bool fastDecimal(const NumericShape& s, const char* p,
                                                long long& mantissa) {
  if (!s.block || !blankLead(s, p)) return fastDecimalPlain(p, s.width, s.decimals, mantissa);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s.width - 16));
  __m128i digit, minus;
  if (!checkBlock(s, v, digit, minus)) return false;
  const unsigned long long neg = _mm_movemask_epi8(minus) != 0;
  __m128i d = _mm_and_si128(_mm_sub_epi8(v, _mm_set1_epi8('0')), digit);
  // The whole part moves one byte up over the "." (then a 0 digit).
  const __m128i up = _mm_or_si128(s.whole, s.dot);
  d = _mm_or_si128(_mm_and_si128(up, _mm_slli_si128(d, 1)), _mm_andnot_si128(up, d));
  // Digits in pairs, fours, then eights: 16-bit lanes multiplied and added side by side.
  const __m128i zero = _mm_setzero_si128();
  __m128i p2 = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(d, zero), _mm_set1_epi32(0x0001000A)),
                               _mm_madd_epi16(_mm_unpackhi_epi8(d, zero), _mm_set1_epi32(0x0001000A)));
  __m128i p4 = _mm_madd_epi16(p2, _mm_set1_epi32(0x00010064));
  __m128i p8 = _mm_madd_epi16(_mm_packs_epi32(p4, p4), _mm_set1_epi32(0x00012710));
  unsigned long long m = static_cast<uint32_t>(_mm_cvtsi128_si32(p8)) * 100000000ull +
                         static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(p8, 4)));
  mantissa = static_cast<long long>((m ^ (0 - neg)) + neg);
  return true;
}

// The sum of one field's numeric text over many rows, digit place by digit place: a row adds
// its digit bytes to byte counters (positive and negative rows apart), without combining its
// digits into a number; the counters are widened before they can overflow and the places are
// weighed once, at the end.
class DigitSums {
 public:
  // Adds the field at `p`; false when it is not of the block reading's shape (nothing added).
  [[gnu::always_inline]] bool add(const NumericShape& s, const char* p) {
    if (!s.block || !blankLead(s, p)) return false;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s.width - 16));
    __m128i digit, minus;
    if (!checkBlock(s, v, digit, minus)) return false;
    const __m128i d = _mm_and_si128(_mm_sub_epi8(v, _mm_set1_epi8('0')), digit);
    const __m128i neg = _mm_set1_epi8(_mm_movemask_epi8(minus) != 0 ? -1 : 0);
    pos8_ = _mm_add_epi8(pos8_, _mm_andnot_si128(neg, d));
    neg8_ = _mm_add_epi8(neg8_, _mm_and_si128(neg, d));
    if (++rows8_ == kRows8) widen8();
    return true;
  }
  // The sum of what was added, as a mantissa at the shape's decimals.
  __int128 total(const NumericShape& s) {
    widen8();
    widen16();
    __int128 t = 0, w = 1;
    for (int i = 15; i >= 0; --i) {
      if (i == 15 - s.decimals) continue;  // the "."
      t += (static_cast<__int128>(pos_[i]) - static_cast<__int128>(neg_[i])) * w;
      w *= 10;
    }
    return t;
  }

 private:
  static constexpr int kRows8 = 28;     // 28 digits of 9 fit a byte
  static constexpr int kRows16 = 256;   // 256 of those fit 16 bits
  void widen8() {
    const __m128i zero = _mm_setzero_si128();
    pos16lo_ = _mm_add_epi16(pos16lo_, _mm_unpacklo_epi8(pos8_, zero));
    pos16hi_ = _mm_add_epi16(pos16hi_, _mm_unpackhi_epi8(pos8_, zero));
    neg16lo_ = _mm_add_epi16(neg16lo_, _mm_unpacklo_epi8(neg8_, zero));
    neg16hi_ = _mm_add_epi16(neg16hi_, _mm_unpackhi_epi8(neg8_, zero));
    pos8_ = neg8_ = zero;
    rows8_ = 0;
    if (++rows16_ == kRows16) widen16();
  }
  void widen16() {
    uint16_t a[8], b[8], c[8], e[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a), pos16lo_);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b), pos16hi_);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c), neg16lo_);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e), neg16hi_);
    for (int i = 0; i < 8; ++i) {
      pos_[i] += a[i];
      pos_[i + 8] += b[i];
      neg_[i] += c[i];
      neg_[i + 8] += e[i];
    }
    pos16lo_ = pos16hi_ = neg16lo_ = neg16hi_ = _mm_setzero_si128();
    rows16_ = 0;
  }
  __m128i pos8_ = _mm_setzero_si128(), neg8_ = _mm_setzero_si128();
  __m128i pos16lo_ = _mm_setzero_si128(), pos16hi_ = _mm_setzero_si128();
  __m128i neg16lo_ = _mm_setzero_si128(), neg16hi_ = _mm_setzero_si128();
  int rows8_ = 0, rows16_ = 0;
  uint64_t pos_[16] = {}, neg_[16] = {};  // digits of each place, widened
};
#else
inline bool fastDecimal(const NumericShape& s, const char* p, long long& mantissa) {
  return fastDecimalPlain(p, s.width, s.decimals, mantissa);
}
// Without the block reading every field takes the road of one number at a time.
class DigitSums {
 public:
  bool add(const NumericShape&, const char*) { return false; }
  __int128 total(const NumericShape&) { return 0; }
};
#endif

[[gnu::always_inline]] inline bool fastDecimal(const char* p, int width, int decimals,
                                                long long& mantissa) {
  return fastDecimal(NumericShape(width, decimals), p, mantissa);
}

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
