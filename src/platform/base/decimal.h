// Exact decimal amounts: the one value type of every amount (DBF numeric fields, sums,
// differences, scaling by 1000 or 1,000,000, ratios). No binary floating point on any path.
// A value is an integer mantissa with a count of decimals; every operation is exact or
// rounds half away from zero where it says so, and overflow is an error, never a wrong number.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace kempa {

class Decimal {
 public:
  static constexpr int kMaxScale = 18;   // decimals kept at most by any operation
  static constexpr int kRatioScale = 12;  // decimals of a quotient unless asked otherwise

  Decimal() = default;
  Decimal(long long units) : m_(units), scale_(0) {}  // NOLINT: whole numbers convert freely

  // The value mantissa / 10^scale (scale 0..kMaxScale).
  static Decimal fromScaled(__int128 mantissa, int scale) {
    if (scale >= 0 && scale <= kMaxScale) return Decimal(mantissa, scale);  // inline: scans
    return fromScaledOutside(mantissa, scale);
  }

  // Parses "-1234.5", "  12.30", "+7", ".5"; surrounding blanks allowed, all blanks = 0.
  // Throws Error(kNumberSyntax) for anything else.
  static Decimal parse(std::string_view text);

  // Parses the text of a DBF numeric field (right-aligned, "." before the decimals); blanks
  // and an empty field are 0. Throws on text that is not a number (a field of "*" included).
  static Decimal parseField(std::string_view text);

  // The text of a DBF numeric field of `width` and `decimals`, right-aligned, rounded half away
  // from zero. Throws Error(kNumberOverflow) when the value does not fit.
  std::string toField(int width, int decimals) const;

  // Plain text with exactly `decimals` decimals after rounding ("-1234.50"), "." as point.
  std::string toString(int decimals) const;
  // Plain text with the decimals the value carries, trailing zeros dropped ("0.3", "12").
  std::string toString() const;

  // Printed amounts: "." between thousands, "," before the decimals ("-1.234.567,89").
  std::string toPrint(int decimals = 2) const;
  // Screen amounts: a whole number with "." between thousands ("1.234.568").
  std::string toScreen() const;

  Decimal round(int decimals) const;  // half away from zero
  Decimal trunc(int decimals) const;  // towards zero
  Decimal abs() const { return m_ < 0 ? negate() : *this; }
  Decimal negate() const;
  int sign() const { return m_ < 0 ? -1 : (m_ > 0 ? 1 : 0); }
  bool isZero() const { return m_ == 0; }
  int scale() const { return scale_; }
  __int128 mantissa() const { return m_; }

  // Whole part, for counts and indexes; throws when out of range of long long.
  long long toLong() const;

  Decimal operator+(const Decimal& o) const {
    __int128 r;
    if (scale_ == o.scale_ && !__builtin_add_overflow(m_, o.m_, &r)) return Decimal(r, scale_);
    return addOther(o);  // rescaling, or the overflow error
  }
  Decimal operator-(const Decimal& o) const;
  Decimal operator*(const Decimal& o) const;  // exact up to kMaxScale decimals, then rounded
  Decimal operator/(const Decimal& o) const { return div(*this, o, kRatioScale); }
  Decimal operator-() const { return negate(); }
  Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
  Decimal& operator-=(const Decimal& o) { return *this = *this - o; }
  Decimal& operator*=(const Decimal& o) { return *this = *this * o; }

  // a / b rounded half away from zero to `decimals`; throws Error(kDivideByZero) when b is 0.
  static Decimal div(const Decimal& a, const Decimal& b, int decimals);

  std::strong_ordering operator<=>(const Decimal& o) const;
  bool operator==(const Decimal& o) const { return (*this <=> o) == 0; }

  // |a - b| <= tolerance.
  static bool near(const Decimal& a, const Decimal& b, const Decimal& tolerance) {
    return (a - b).abs() <= tolerance;
  }

 private:
  Decimal(__int128 mantissa, int scale) : m_(mantissa), scale_(scale) {}  // scale in range
  static Decimal fromScaledOutside(__int128 mantissa, int scale);
  Decimal addOther(const Decimal& o) const;

  __int128 m_ = 0;  // mantissa
  int scale_ = 0;   // decimals: value = m_ / 10^scale_
};

}  // namespace kempa
