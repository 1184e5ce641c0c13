#include "platform/base/decimal.h"

#include <algorithm>

#include "platform/base/error.h"

namespace kempa {
namespace {

using i128 = __int128;

// 10^n for n in 0..38.
i128 pow10(int n) {
  i128 r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

[[noreturn]] void overflow(const std::string& what) {
  throw Error(err::kNumberOverflow, "Valoare prea mare " + quote(what), "calcul");
}

i128 mulChecked(i128 a, i128 b) {
  i128 r;
  if (__builtin_mul_overflow(a, b, &r)) overflow("produs");
  return r;
}

i128 addChecked(i128 a, i128 b) {
  i128 r;
  if (__builtin_add_overflow(a, b, &r)) overflow("suma");
  return r;
}

// Mantissa of `m` (at `from` decimals) brought to `to` decimals, rounding half away from zero.
i128 rescale(i128 m, int from, int to) {
  if (to >= from) return mulChecked(m, pow10(to - from));
  i128 d = pow10(from - to);
  i128 q = m / d, r = m % d;
  if (r < 0) r = -r;
  if (2 * r >= d) q += (m < 0 ? -1 : 1);
  return q;
}

std::string digits(i128 v) {  // v >= 0
  if (v == 0) return "0";
  std::string s;
  while (v > 0) {
    s.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  std::reverse(s.begin(), s.end());
  return s;
}

std::string group(const std::string& intPart, char sep) {
  std::string out;
  int n = static_cast<int>(intPart.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(sep);
    out.push_back(intPart[i]);
  }
  return out;
}

}  // namespace

Decimal Decimal::fromScaledOutside(i128 mantissa, int scale) {
  Decimal d;
  if (scale < 0) {
    d.m_ = mulChecked(mantissa, pow10(-scale));
    d.scale_ = 0;
  } else if (scale > kMaxScale) {
    d.m_ = rescale(mantissa, scale, kMaxScale);
    d.scale_ = kMaxScale;
  } else {
    d.m_ = mantissa;
    d.scale_ = scale;
  }
  return d;
}

Decimal Decimal::parse(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\0')) --e;
  std::string_view t = text.substr(b, e - b);
  if (t.empty()) return Decimal();
  bool neg = false;
  size_t i = 0;
  if (t[0] == '-' || t[0] == '+') {
    neg = t[0] == '-';
    ++i;
  }
  i128 m = 0;
  int scale = 0, nd = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (point) {
        if (scale == kMaxScale) continue;  // digits past the last kept decimal are dropped
        ++scale;
      }
      m = addChecked(mulChecked(m, 10), c - '0');
      ++nd;
    } else {
      throw Error(err::kNumberSyntax, "Numar incorect " + quote(std::string(text)), "conversie");
    }
  }
  if (nd == 0) throw Error(err::kNumberSyntax, "Numar incorect " + quote(std::string(text)), "conversie");
  return fromScaled(neg ? -m : m, scale);
}

Decimal Decimal::parseField(std::string_view text) {
  // Some tools leave a lone "-" or "." in an empty field.
  size_t b = text.find_first_not_of(" \0", 0, 2);
  if (b == std::string_view::npos) return Decimal();
  std::string_view t = text.substr(b);
  if (t == "-" || t == "." || t == "-.") return Decimal();
  return parse(text);
}

std::string Decimal::toString(int decimals) const {
  i128 m = rescale(m_, scale_, decimals);
  bool neg = m < 0;
  std::string s = digits(neg ? -m : m);
  if (decimals > 0) {
    if (static_cast<int>(s.size()) <= decimals) s.insert(0, decimals + 1 - s.size(), '0');
    s.insert(s.size() - decimals, ".");
  }
  return neg ? "-" + s : s;
}

std::string Decimal::toString() const {
  int d = scale_;
  i128 m = m_;
  while (d > 0 && m % 10 == 0) {
    m /= 10;
    --d;
  }
  return fromScaled(m, d).toString(d);
}

std::string Decimal::toField(int width, int decimals) const {
  std::string s = toString(decimals);
  if (static_cast<int>(s.size()) > width) {
    throw Error(err::kNumberOverflow,
                "Valoare prea mare pentru camp " + quote(s + " N(" + std::to_string(width) + "," +
                                                         std::to_string(decimals) + ")"),
                "scriere");
  }
  return std::string(width - s.size(), ' ') + s;
}

std::string Decimal::toPrint(int decimals) const {
  i128 m = rescale(m_, scale_, decimals);
  bool neg = m < 0;
  std::string s = digits(neg ? -m : m);
  if (static_cast<int>(s.size()) <= decimals) s.insert(0, decimals + 1 - s.size(), '0');
  std::string ip = s.substr(0, s.size() - decimals), fp = s.substr(s.size() - decimals);
  std::string out = group(ip, '.');
  if (decimals > 0) out += "," + fp;
  return neg ? "-" + out : out;
}

std::string Decimal::toScreen() const {
  i128 m = rescale(m_, scale_, 0);
  bool neg = m < 0;
  std::string out = group(digits(neg ? -m : m), '.');
  return neg ? "-" + out : out;
}

Decimal Decimal::round(int decimals) const {
  if (decimals >= scale_) return *this;
  return fromScaled(rescale(m_, scale_, decimals), decimals);
}

Decimal Decimal::trunc(int decimals) const {
  if (decimals >= scale_) return *this;
  return fromScaled(m_ / pow10(scale_ - decimals), decimals);
}

Decimal Decimal::negate() const { return fromScaled(-m_, scale_); }

long long Decimal::toLong() const {
  i128 w = m_ / pow10(scale_);
  if (w > INT64_MAX || w < INT64_MIN) overflow(toString());
  return static_cast<long long>(w);
}

Decimal Decimal::addOther(const Decimal& o) const {
  if (scale_ == o.scale_) {
    Decimal d;
    d.m_ = addChecked(m_, o.m_);
    d.scale_ = scale_;
    return d;
  }
  int s = std::max(scale_, o.scale_);
  return fromScaled(addChecked(rescale(m_, scale_, s), rescale(o.m_, o.scale_, s)), s);
}

Decimal Decimal::operator-(const Decimal& o) const { return *this + o.negate(); }

Decimal Decimal::operator*(const Decimal& o) const {
  int s = scale_ + o.scale_;
  i128 a = m_, b = o.m_;
  int sa = scale_, sb = o.scale_;
  // Drop trailing zeros first so exact products of wide operands still fit.
  while (sa > 0 && a % 10 == 0) { a /= 10; --sa; }
  while (sb > 0 && b % 10 == 0) { b /= 10; --sb; }
  s = sa + sb;
  i128 r;
  if (__builtin_mul_overflow(a, b, &r)) {
    // Give up decimals beyond kMaxScale before calling it an overflow.
    if (sa > 0) a = rescale(a, sa, std::min(sa, kMaxScale / 2)), sa = std::min(sa, kMaxScale / 2);
    if (sb > 0) b = rescale(b, sb, std::min(sb, kMaxScale / 2)), sb = std::min(sb, kMaxScale / 2);
    s = sa + sb;
    r = mulChecked(a, b);
  }
  return fromScaled(r, s);
}

Decimal Decimal::div(const Decimal& a, const Decimal& b, int decimals) {
  if (b.m_ == 0) throw Error(err::kDivideByZero, "Impartire la zero " + quote(a.toString()), "calcul");
  // a/b = (ma / 10^sa) / (mb / 10^sb); compute with one guard digit, then round.
  int shift = decimals + 1 + b.scale_ - a.scale_;
  i128 num = a.m_, den = b.m_;
  if (shift >= 0) num = mulChecked(num, pow10(shift));
  else den = mulChecked(den, pow10(-shift));
  i128 q = num / den;  // truncated, one extra digit
  i128 rem = num % den;
  bool neg = (q < 0) || (q == 0 && ((num < 0) != (den < 0)) && rem != 0);
  i128 aq = q < 0 ? -q : q;
  i128 last = aq % 10;
  aq /= 10;
  // Half away from zero: the guard digit is >= 5 (a remainder only pushes it further from 0).
  if (last >= 5) ++aq;
  return fromScaled(neg ? -aq : aq, decimals);
}

std::strong_ordering Decimal::operator<=>(const Decimal& o) const {
  int s = std::max(scale_, o.scale_);
  i128 a = rescale(m_, scale_, s), b = rescale(o.m_, o.scale_, s);
  return a < b ? std::strong_ordering::less
               : (a > b ? std::strong_ordering::greater : std::strong_ordering::equal);
}

}  // namespace kempa
