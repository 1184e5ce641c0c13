#include "centralisation/rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/base/decimal.h"

namespace kempa::centralisation {

namespace tb = kempa::table;

std::string valName(int n) { return (n < 10 ? "val0" : "val") + std::to_string(n); }

std::vector<int> fieldOffsets(const tb::Table& t) {
  std::vector<int> off;
  int o = 1;  // the deletion byte
  for (const tb::Field& f : t.fields()) {
    off.push_back(o);
    o += f.width;
  }
  off.push_back(o);
  return off;
}

namespace {

// Cents of a stored number of 2 decimals ("   -1234.50"); false when the text is not plain.
bool fastCents(const char* p, int width, __int128& out) {
  int i = 0;
  while (i < width && p[i] == ' ') ++i;
  if (i == width) {
    out = 0;
    return true;
  }
  bool neg = false;
  if (p[i] == '-') neg = true, ++i;
  __int128 v = 0;
  int digits = 0, dec = -1;
  for (; i < width; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      ++digits;
      if (dec >= 0) ++dec;
    } else if (c == '.' && dec < 0) {
      dec = 0;
    } else {
      return false;
    }
  }
  if (digits == 0 || dec > 2) return false;
  for (int d = dec < 0 ? 0 : dec; d < 2; ++d) v *= 10;
  out = neg ? -v : v;
  return true;
}

}  // namespace

RowLayout::RowLayout(const tb::Table& t) {
  std::vector<int> off = fieldOffsets(t);
  for (int k = 0; k < 6; ++k) {
    keyIdx_[k] = t.field(kKeyFieldNames[k]);
    keyOff_[k] = off[static_cast<size_t>(keyIdx_[k])];
    keyWidth_[k] = t.fields()[static_cast<size_t>(keyIdx_[k])].width;
  }
  keyRun_ = keyOff_[0];
  for (int k = 0, at = keyOff_[0]; k < 6; at += kKeyFieldWidths[k], ++k)
    if (keyOff_[k] != at || keyWidth_[k] != kKeyFieldWidths[k]) keyRun_ = -1;
  for (int v = 0; v < kVals; ++v) {
    valIdx_[v] = t.field(valName(v + 1));
    const tb::Field& f = t.fields()[static_cast<size_t>(valIdx_[v])];
    valOff_[v] = off[static_cast<size_t>(valIdx_[v])];
    valWidth_[v] = f.width;
    valDec_[v] = f.decimals;
    valShape_[v] = tb::NumericShape(f.width, f.decimals);
    valType_[v] = f.type;
    valField_[v] = f.name;
  }
}

void RowLayout::keyInto(const tb::Table& t, char* out) const { keyInto(t.record(), out); }

void RowLayout::keyInto(const char* r, char* out) const {
  if (keyRun_ >= 0) {
    std::memcpy(out, r + keyRun_, kKeyWidth);
    return;
  }
  for (int i = 0; i < 6; ++i) {
    const int have = keyWidth_[i], want = kKeyFieldWidths[i];
    std::memcpy(out, r + keyOff_[i], static_cast<size_t>(std::min(have, want)));
    if (have < want) std::memset(out + have, ' ', static_cast<size_t>(want - have));
    out += want;
  }
}

bool RowLayout::plainCents(int v, const char* r, __int128& out, uint32_t& asStored) const {
  if (valDec_[v] != 2) return false;
  const char* p = r + valOff_[v];
  long long m = 0;
  if (!tb::fastDecimal(valShape_[v], p, m)) return fastCents(p, valWidth_[v], out);
  out = m;
  if (tb::asEncoded(p, valWidth_[v], 2)) asStored |= 1u << v;
  return true;
}

bool RowLayout::cents(const char* r, Cents& out, uint32_t& asStored) const {
  asStored = 0;
  for (int v = 0; v < kVals; ++v)
    if (!plainCents(v, r, out[static_cast<size_t>(v)], asStored)) return false;
  return true;
}

uint32_t RowLayout::cents(const tb::Table& t, Cents& out) const {
  uint32_t asStored = 0;
  for (int v = 0; v < kVals; ++v)
    if (!plainCents(v, t.record(), out[static_cast<size_t>(v)], asStored))
      out[static_cast<size_t>(v)] = Decimal::parse(t.num(valIdx_[v]).toString(2)).mantissa();
  return asStored;
}

bool RowLayout::copiesFrom(const tb::Table& to, const tb::Table& from) const {
  if (to.fieldCount() != 6 + kVals) return false;
  for (int i = 0; i < to.fieldCount(); ++i) {
    const tb::Field& a = to.fields()[static_cast<size_t>(i)];
    const int f = from.findField(a.name);
    if (f < 0 || a.type == tb::FieldType::Memo) return false;
    const tb::Field& b = from.fields()[static_cast<size_t>(f)];
    if (a.type != b.type || a.width != b.width || a.decimals != b.decimals) return false;
  }
  for (int k = 0; k < 6; ++k)
    if (to.fields()[static_cast<size_t>(keyIdx_[k])].width != kKeyFieldWidths[k]) return false;
  for (int v = 0; v < kVals; ++v)
    if (valDec_[v] != 2 || to.fields()[static_cast<size_t>(valIdx_[v])].type != tb::FieldType::Numeric) return false;
  return true;
}

std::string RowLayout::key(const tb::Table& t) const {
  std::string k;
  k.reserve(kKeyWidth);
  const char* r = t.record();
  for (int i = 0; i < 6; ++i) {
    std::string_view s(r + keyOff_[i], static_cast<size_t>(t.fields()[static_cast<size_t>(keyIdx_[i])].width));
    std::string part(s.substr(0, static_cast<size_t>(kKeyFieldWidths[i])));
    part.resize(static_cast<size_t>(kKeyFieldWidths[i]), ' ');
    k += part;
  }
  return k;
}

Cents RowLayout::cents(const tb::Table& t) const {
  Cents c{};
  const char* r = t.record();
  for (int v = 0; v < kVals; ++v) {
    if (valDec_[v] == 2 && fastCents(r + valOff_[v], valWidth_[v], c[static_cast<size_t>(v)])) continue;
    Decimal d = Decimal::parse(t.num(valIdx_[v]).toString(2));
    c[static_cast<size_t>(v)] = d.mantissa();
  }
  return c;
}

void RowLayout::set(tb::Table& t, std::string_view key, const Cents& vals) const {
  size_t p = 0;
  for (int i = 0; i < 6; ++i) {
    t.setStr(keyIdx_[i], key.substr(p, static_cast<size_t>(kKeyFieldWidths[i])));
    p += static_cast<size_t>(kKeyFieldWidths[i]);
  }
  setVals(t, vals);
}

void RowLayout::setVals(tb::Table& t, const Cents& vals, uint32_t which) const {
  for (int v = 0; v < kVals; ++v)
    if (which >> v & 1) t.setNum(valIdx_[v], Decimal::fromScaled(vals[static_cast<size_t>(v)], 2));
}

void RowLayout::encodeVals(char* record, const Cents& vals, uint32_t which) const {
  for (int v = 0; v < kVals; ++v) {
    if (!(which >> v & 1)) continue;
    const __int128 m = vals[static_cast<size_t>(v)];
    char* p = record + valOff_[v];
    const bool numeric = valType_[v] == tb::FieldType::Numeric || valType_[v] == tb::FieldType::Float;
    if (numeric && valDec_[v] >= 2 && valDec_[v] <= 17) {
      __int128 at = m;
      bool fits = true;
      for (int d = 2; d < valDec_[v] && fits; ++d) fits = (at = at * 10, at <= INT64_MAX && at >= INT64_MIN);
      if (fits && at <= INT64_MAX && at >= INT64_MIN &&
          tb::encodeScaled(p, valWidth_[v], valDec_[v], static_cast<long long>(at)))
        continue;
    }
    tb::encodeNumber(valType_[v], p, valWidth_[v], valDec_[v], Decimal::fromScaled(m, 2), valField_[v]);
  }
}

}  // namespace kempa::centralisation
