/*
 * Turns the bytes of a record's fields into amounts, dates and logicals, and back. Numeric text is
 * read first by a strict pass that accepts one layout, then by a tolerant parser, which hands
 * numbers of more than 18 digits to Decimal. Writing brings the mantissa to the field's decimals
 * and lays the digits down from the right; a second writer does the same from a plain integer. The
 * functions keep no state between calls and work on the caller's buffers, which must hold 4 or 8
 * bytes for the binary types.
 */
#include "platform/table/codec.h"

#include <bit>
#include <charconv>
#include <cmath>

#include "platform/base/error.h"
#include "platform/table/table_errors.h"

namespace kempa::table {

unsigned char upper1250(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c < 0x80) return c;
  // These letters have their capital at some distance other than 0x20, or lie below the range
  // tested after the switch.
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9D: return 0x8D;
    case 0x9E: return 0x8E;
    case 0x9F: return 0x8F;
    case 0xB3: return 0xA3;
    case 0xB9: return 0xA5;
    case 0xBA: return 0xAA;
    case 0xBE: return 0xBC;
    case 0xBF: return 0xAF;
    default: break;
  }
  // 0xF7 is the division sign and 0xFF the dot above; neither has an upper case, so both come back
  // unchanged.
  if (c >= 0xE0 && c != 0xF7 && c != 0xFF) return static_cast<unsigned char>(c - 0x20);
  return c;
}

namespace {

[[noreturn]] void badNumber(std::string_view bytes) {
  throw Error(err::kFieldValue, "Valoare numerica gresita " + quote(std::string(bytes)), "citire");
}

// Numeric text of a field: blanks, sign, digits, point, digits, blanks.
Decimal parseNumericText(std::string_view t) {
  const char* p = t.data();
  const char* e = p + t.size();
  while (p + 8 <= e && std::memcmp(p, "        ", 8) == 0) p += 8;
  while (p < e && (*p == ' ' || *p == '\0')) ++p;
  // A field of blanks and NULs alone is empty, not wrong: it gives a default Decimal.
  if (p == e) return {};
  bool neg = false;
  if (*p == '-' || *p == '+') {
    neg = *p == '-';
    ++p;
  }
  long long m = 0;
  int digits = 0, scale = 0;
  const char* q = p;
  while (q < e && static_cast<unsigned>(*q - '0') < 10) m = m * 10 + (*q++ - '0');
  digits = static_cast<int>(q - p);
  if (q < e && *q == '.') {
    const char* f = ++q;
    while (q < e && static_cast<unsigned>(*q - '0') < 10) m = m * 10 + (*q++ - '0');
    // The scale counts the digits found after the point, not the declared decimals: "12.5" gives m
    // = 125 and scale 1.
    scale = static_cast<int>(q - f);
    digits += scale;
  }
  if (digits > 18) return Decimal::parseField(t);  // wider than the fast path
  // Only blanks and NULs may follow the number. This runs before the test for no digits, so "abc"
  // throws while a lone "-" does not.
  for (; q < e; ++q)
    if (*q != ' ' && *q != '\0') badNumber(t);
  if (digits == 0) return {};  // a lone "-" or "." left by some tools
  return Decimal::fromScaled(neg ? -m : m, scale);
}

// Digits of a field of `width` with `decimals` for mantissa `m` (at `decimals`), or false.
bool formatField(__int128 m, int width, int decimals, char* dst) {
  bool neg = m < 0;
  unsigned __int128 u = neg ? static_cast<unsigned __int128>(-m) : static_cast<unsigned __int128>(m);
  char buf[64];
  int pos = 64;
  int produced = 0;
  auto emit = [&](auto& x) {
    do {
      buf[--pos] = static_cast<char>('0' + static_cast<int>(x % 10));
      x /= 10;
      ++produced;
      // The loop runs until one digit more than `decimals` is out, so there is a whole part even
      // for small values: m = 5 with 2 decimals emits 5, 0, the point, 0, which reads "0.05". With
      // 0 decimals the count never matches here and no point is written.
      if (produced == decimals) buf[--pos] = '.';
    } while (x != 0 || produced <= decimals);
  };
  if (u <= UINT64_MAX) {
    uint64_t small = static_cast<uint64_t>(u);  // 64-bit division is much cheaper
    emit(small);
  } else {
    emit(u);
  }
  if (neg) buf[--pos] = '-';
  int len = 64 - pos;
  // Tested before `dst` is written, so a refused value leaves the field as it was.
  if (len > width) return false;
  std::memset(dst, ' ', width - len);
  std::memcpy(dst + width - len, buf + pos, len);
  return true;
}

}  // namespace

bool fastDecimalPlain(const char* p, int width, int decimals, long long& mantissa) {
  const char* e = p + width;
  while (p + 8 <= e && std::memcmp(p, "        ", 8) == 0) p += 8;
  while (p < e && *p == ' ') ++p;
  bool neg = false;
  if (p < e && *p == '-') {
    neg = true;
    ++p;
  }
  const char* q = p;
  // Unsigned, so that more digits than fit wrap instead of overflowing; refused below.
  unsigned long long m = 0;
  while (q < e && static_cast<unsigned>(*q - '0') < 10) m = m * 10 + static_cast<unsigned>(*q++ - '0');
  long digits = q - p;
  if (decimals > 0) {
    // The point and the decimals must fill the field exactly to its end. The length is compared
    // first, so `*q` is not read when the digits already reached the end.
    if (e - q != decimals + 1 || *q != '.') return false;
    for (++q; q < e; ++q) {
      unsigned d = static_cast<unsigned>(*q - '0');
      if (d > 9) return false;
      m = m * 10 + d;
    }
    digits += decimals;
  } else if (q != e) {
    return false;
  }
  // A lone "-" is refused, but a blank field without decimals passes as 0. A blank field with
  // decimals has already failed at the point.
  if (digits > 18 || (digits == 0 && neg)) return false;
  mantissa = neg ? -static_cast<long long>(m) : static_cast<long long>(m);
  return true;
}

Decimal fromDouble(double d) {
  if (!std::isfinite(d)) return {};
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  size_t dot = s.find('.');
  // `dot + 19` keeps the point and 18 digits after it; what follows is cut off.
  if (dot != std::string_view::npos && s.size() - dot - 1 > 18) s = s.substr(0, dot + 19);
  try {
    return Decimal::parse(s);
  } catch (const Error&) {
    return {};
  }
}

double toDouble(const Decimal& d) {
  double m = static_cast<double>(d.mantissa());
  return m / std::pow(10.0, d.scale());
}

Decimal decodeNumber(FieldType type, std::string_view bytes, int decimals) {
  switch (type) {
    case FieldType::Integer:
      return Decimal(static_cast<long long>(static_cast<int32_t>(getLe32(bytes.data()))));
    case FieldType::Currency: {
      // Copied rather than read through a cast, since the field may lie at any alignment in the
      // record.
      int64_t v;
      std::memcpy(&v, bytes.data(), 8);
      // The stored integer counts ten-thousandths: 12345 is 1.2345.
      return Decimal::fromScaled(v, 4);
    }
    case FieldType::Double: {
      double v;
      std::memcpy(&v, bytes.data(), 8);
      return fromDouble(v);
    }
    default: {
      long long m;
      // A refusal here is not yet an error; only the tolerant parser decides that the text is no
      // number.
      if (fastDecimal(bytes.data(), static_cast<int>(bytes.size()), decimals, m))
        return Decimal::fromScaled(m, decimals);
      return parseNumericText(bytes);
    }
  }
}

void encodeNumber(FieldType type, char* dst, int width, int decimals, const Decimal& v,
                  const std::string& fieldName) {
  switch (type) {
    case FieldType::Integer: {
      Decimal r = v.round(0);
      long long x = 0;
      try {
        x = r.toLong();
      } catch (const Error&) {
        // A value toLong refuses is made to fail the range check below, so that both cases give
        // the same error with the field's name.
        x = INT64_MAX;
      }
      if (x > INT32_MAX || x < INT32_MIN)
        throw Error(err::kFieldValue, "Valoare prea mare pentru campul " + quote(fieldName), "scriere");
      putLe32(dst, static_cast<uint32_t>(static_cast<int32_t>(x)));
      return;
    }
    case FieldType::Currency: {
      Decimal r = v.round(4);
      __int128 m = r.mantissa();
      // Brings a shorter scale up to 4: 12.5 has mantissa 125 at scale 1 and becomes 125000. The
      // range is checked only after this, in 128 bits.
      for (int s = r.scale(); s < 4; ++s) m *= 10;
      if (m > INT64_MAX || m < INT64_MIN)
        throw Error(err::kFieldValue, "Valoare prea mare pentru campul " + quote(fieldName), "scriere");
      int64_t x = static_cast<int64_t>(m);
      std::memcpy(dst, &x, 8);
      return;
    }
    case FieldType::Double: {
      double x = toDouble(v);
      std::memcpy(dst, &x, 8);
      return;
    }
    default: {
      // Rounds only when there are too many decimals; when there are too few, the loop below adds
      // zeros, so 12.5 in a field of 2 decimals becomes 1250.
      Decimal r = v.scale() > decimals ? v.round(decimals) : v;
      __int128 m = r.mantissa();
      for (int sc = r.scale(); sc < decimals; ++sc) m *= 10;
      if (!formatField(m, width, decimals, dst))
        throw Error(err::kFieldValue, "Valoare prea mare pentru campul " + quote(fieldName), "scriere");
    }
  }
}

namespace {
// "00" "01" ... "99": two digits of a number at a time.
constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
}  // namespace

bool encodeScaled(char* dst, int width, int decimals, long long mantissa) {
  if (width < 1 || width > 32 || decimals < 0 || decimals > 17) return false;
  const bool neg = mantissa < 0;
  // Negated as unsigned, so the smallest long long, which has no positive counterpart, also gets
  // its right magnitude.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(mantissa) : static_cast<uint64_t>(mantissa);
  // The text right-aligned in blanks, from its last digit: the decimals, the point, the whole
  // part (at least one digit, as formatField), the sign.
  char buf[32];
  std::memset(buf, ' ', sizeof buf);
  char* const end = buf + sizeof buf;
  char* p = end;
  // Writes the last two digits of `u` and drops them: 1234 puts "34" in front of `p` and leaves
  // 12.
  auto pair = [&] {
    const uint64_t q = u / 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (u - q * 100), 2);
    u = q;
  };
  int k = decimals;
  // Runs by the count of decimals and not by what is left of `u`, which keeps the zeros after the
  // point: mantissa 5 with 2 decimals writes "05", then the point and "0".
  for (; k >= 2; k -= 2) pair();
  // With odd decimals one digit remains before the point; taking a pair here would put the point
  // one place off.
  if (k == 1) {
    const uint64_t q = u / 10;
    *--p = static_cast<char>('0' + (u - q * 10));
    u = q;
  }
  if (decimals > 0) *--p = '.';
  while (u >= 100) pair();
  if (u >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * u, 2);
  } else {
    *--p = static_cast<char>('0' + u);
  }
  if (neg) *--p = '-';
  if (end - p > width) return false;
  // The buffer was filled with blanks, so its last `width` bytes already hold the padding and the
  // text.
  std::memcpy(dst, end - width, static_cast<size_t>(width));
  return true;
}

bool asEncoded(const char* p, int width, int decimals) {
  // For width 8 and 2 decimals this is byte 4: the point is byte 5 and the decimals are bytes 6
  // and 7.
  const int last = (decimals > 0 ? width - decimals - 1 : width) - 1;  // the units digit
  if (last < 0 || static_cast<unsigned>(p[last] - '0') > 9) return false;
  int i = 0;
  for (uint64_t w; std::endian::native == std::endian::little && i + 8 <= last; i += 8) {
    std::memcpy(&w, p + i, sizeof w);
    if (const uint64_t x = w ^ 0x2020202020202020ull) {
      // The lowest set bit lies in the first byte that is not blank, and dividing by 8 gives that
      // byte's place. This holds only in little-endian order, hence the test in the loop.
      i += __builtin_ctzll(x) / 8;  // the bytes of the text as they lie: the first one lowest
      break;
    }
  }
  while (i < last && p[i] == ' ') ++i;
  if (p[i] == '-') {
    ++i;
    bool zero = true;
    // Zero has no sign in a mantissa, so "-0.00" could not have been written from one.
    for (int k = i; k < width && zero; ++k) zero = p[k] == '0' || p[k] == '.';
    if (zero) return false;
  }
  // A leading zero is allowed only as the units digit: "0.50" passes, "00.50" does not.
  return p[i] != '0' || i == last;
}

bool decodeLogical(char c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; }

long julianDay(std::string_view d) {
  // Needs eight digits at the start; anything after them is ignored, and other text gives 0, the
  // empty date.
  if (d.size() < 8 || d.find_first_not_of("0123456789") < 8) return 0;
  int y = std::stoi(std::string(d.substr(0, 4))), m = std::stoi(std::string(d.substr(4, 2))),
      day = std::stoi(std::string(d.substr(6, 2)));
  // Counts years from March, so that the leap day falls at the end: `a` is 1 for January and
  // February, else 0. For 20000101, yy is 6799 and mm is 10, and the result is 2451545.
  int a = (14 - m) / 12;
  long yy = y + 4800 - a, mm = m + 12 * a - 3;
  return day + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

std::string fromJulianDay(long jd) {
  if (jd <= 0) return std::string(8, ' ');
  // The same steps backwards: 146097 is the days of 400 years, 1461 those of four, and 153 those
  // of five months from March.
  long a = jd + 32044, b = (4 * a + 3) / 146097, c = a - 146097 * b / 4;
  long d = (4 * c + 3) / 1461, e = c - 1461 * d / 4, m = (5 * e + 2) / 153;
  long day = e - (153 * m + 2) / 5 + 1, month = m + 3 - 12 * (m / 10), year = 100 * b + d - 4800 + m / 10;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04ld%02ld%02ld", year, month, day);
  return buf;
}

std::string decodeDate(FieldType type, std::string_view bytes) {
  // Only the first four bytes count, as the day number; 0 or a negative one gives blanks.
  if (type == FieldType::DateTime) return fromJulianDay(static_cast<int32_t>(getLe32(bytes.data())));
  std::string s(bytes.substr(0, 8));
  // The length 2 is passed because the set contains a NUL, which would otherwise end it after the
  // blank.
  if (s.find_first_not_of(" \0", 0, 2) == std::string::npos) return std::string(8, ' ');
  return s;
}

void encodeDate(FieldType type, char* dst, std::string_view d) {
  bool empty = d.find_first_not_of(' ') == std::string_view::npos;
  if (type == FieldType::DateTime) {
    // Text that is not a date also becomes 0 here, and so reads back as blanks.
    putLe32(dst, empty ? 0 : static_cast<uint32_t>(julianDay(d)));
    putLe32(dst + 4, 0);
    return;
  }
  if (empty) {
    std::memset(dst, ' ', 8);
    return;
  }
  std::memcpy(dst, d.data(), std::min<size_t>(8, d.size()));
  if (d.size() < 8) std::memset(dst + d.size(), ' ', 8 - d.size());
}

std::string formatStr(const Decimal& n, int width, int decimals) {
  if (width <= 0) return {};
  if (decimals < 0) decimals = 0;
  decimals = std::min(decimals, Decimal::kMaxScale);
  // Gives up one decimal at a time: 12 with 2 decimals in width 3 tries "12.00" and "12.0", then
  // returns " 12".
  for (int d = decimals; d >= 0; --d) {
    std::string s = n.toString(d);
    if (static_cast<int>(s.size()) <= width) return std::string(width - s.size(), ' ') + s;
  }
  return std::string(width, '*');
}

Decimal parseVal(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  size_t b = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool point = false;
  size_t digits = 0;
  // Stops at the first byte that cannot continue the number, a second point included: "12.5.7" is
  // read as 12.5.
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return {};
  std::string_view t = s.substr(b, i - b);
  // "12." is passed on as "12". There is at least one digit here, so the text is not empty.
  if (t.back() == '.') t.remove_suffix(1);
  try {
    return Decimal::parse(t);
  } catch (const Error&) {
    return {};
  }
}

}  // namespace kempa::table
