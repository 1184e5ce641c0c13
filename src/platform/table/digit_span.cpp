/*
 * Sums several numeric fields that lie side by side in each record, 32 bytes at a time across
 * field borders. The constructor turns the field shapes into byte masks; addRows checks each row
 * against them and adds its signed digits to 8-bit counters, which spill into 16-bit ones and then
 * into wide sums. total weighs the digit places of one field into a mantissa. Rows that fail the
 * checks are left out whole and their numbers handed back to the caller. The shapes must have
 * passed fits, and available must be true before rows are added this way.
 */
#include "platform/table/digit_span.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define KEMPA_SPAN_AVX2 1
#endif

namespace kempa::table {

namespace {

// Bits [q, q + 32) of the bit string `w`.
inline uint32_t bits32(const uint64_t* w, int q) {
  int i = q / 64, s = q % 64;
  uint64_t x = w[i] >> s;
  // The next word is touched only when the 32 bits cross into it, so a read that ends with the
  // last word stays inside the array.
  if (s > 32) x |= w[i + 1] << (64 - s);
  return static_cast<uint32_t>(x);
}

inline void orBits32(uint64_t* w, int q, uint32_t v) {
  int i = q / 64, s = q % 64;
  // Bits are merged with OR, so the last vector may repeat bytes of the one before it without
  // harm.
  w[i] |= static_cast<uint64_t>(v) << s;
  if (s > 32) w[i + 1] |= static_cast<uint64_t>(v) >> (64 - s);
}

// 14 * 9 = 126 stays within 127, and 256 * 126 = 32256 within 32767; a larger count could
// overflow.
constexpr int kRows8 = 14;    // 14 digits of 9, either sign, fit a signed byte
constexpr int kRows16 = 256;  // 256 of those fit 16 signed bits

}  // namespace

bool SpanSums::available() {
#if KEMPA_SPAN_AVX2
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
#else
  return false;
#endif
}

bool SpanSums::takes(const NumericShape& s) {
#if defined(__SSE2__)
  return s.block;
#else
  (void)s;
  return false;
#endif
}

bool SpanSums::fits(std::span<const NumericShape> shapes) {
  int len = 0;
  for (const NumericShape& s : shapes) {
    if (!takes(s)) return false;
    len += s.width;
  }
  // The last vector begins 32 bytes before the end, so a shorter stretch would put it before the
  // first field; a longer one would overrun the mask arrays.
  return len >= 32 && len <= kMaxBytes;
}

SpanSums::SpanSums(std::span<const NumericShape> shapes) : shapes_(shapes.begin(), shapes.end()) {
  unsigned char cls[kMaxBytes] = {};  // 1 lead blank, 2 whole, 3 dot, 4 decimals
  for (const NumericShape& s : shapes_) {
    at_.push_back(len_);
    for (int i = 0; i < s.width; ++i) {
      // For width 17 and 2 decimals the block begins at byte 1, so byte 0 must be blank, byte 14
      // is the point and bytes 15 and 16 are the decimals.
      int b = i - (s.width - 16);  // place in the sixteen-byte block
      cls[len_ + i] = b < 0 ? 1 : b < 15 - s.decimals ? 2 : b == 15 - s.decimals ? 3 : 4;
    }
    len_ += s.width;
    // One bit at the last byte of each field; the sign step subtracts from these bits.
    ends_[(len_ - 1) / 64] |= uint64_t{1} << ((len_ - 1) % 64);
  }
  vectors_ = (len_ + 31) / 32;
  for (int j = 0; j < vectors_; ++j) {
    // The last vector is moved back to end with the stretch: 40 bytes are read at 0 and at 8, so
    // bytes 8 to 31 are seen twice.
    int q = j + 1 < vectors_ ? 32 * j : len_ - 32;
    for (int b = 0; b < 32; ++b) {
      int c = cls[q + b], n = q + b + 1 < len_ ? cls[q + b + 1] : 0;
      int slot = 32 * j + b;
      blankOk_[slot] = c == 1 || c == 2 ? 0xFF : 0;
      whole_[slot] = c == 2 ? 0xFF : 0;
      beforeDot_[slot] = c == 2 && n == 3 ? 0xFF : 0;
      dot_[slot] = c == 3 ? 0xFF : 0;
      frac_[slot] = c == 4 ? 0xFF : 0;
    }
  }
  // Marks the bytes no earlier vector covered. For 40 bytes these are the last 8 of the second
  // vector.
  for (int b = 0; b < 32; ++b) fresh_[b] = len_ - 32 + b >= 32 * (vectors_ - 1) ? 0xFF : 0;
}

#if KEMPA_SPAN_AVX2

namespace {

// Every row of a block through the stretch: first the checks of each 32 bytes (the same as the
// sixteen-byte reading's, place by place) and the digits, then the sign of each byte from its
// field's "-" (from the "-" to the field's end: the last byte of each field minus the "-"s, as
// one long subtraction), and the signed digits added to byte counters.
struct Avx2 {
  [[gnu::target("avx2")]] static __m256i at(const unsigned char* c, int j) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(c + 32 * j));
  }
  [[gnu::target("avx2")]] static long rows(const char* row, size_t recLen, int offset, long n, bool hide,
                                           int vectors, int len, const unsigned char* blankOk,
                                           const unsigned char* whole, const unsigned char* beforeDot,
                                           const unsigned char* dot, const unsigned char* frac,
                                           const unsigned char* fresh, const uint64_t* ends, int8_t* sum8,
                                           int& rows8, std::vector<long>& left, void (*flush)(void*),
                                           void* self) {
    const __m256i nine = _mm256_set1_epi8(9), c0 = _mm256_set1_epi8('0'),
                  blankc = _mm256_set1_epi8(' '), minusc = _mm256_set1_epi8('-'), dotc = _mm256_set1_epi8('.'),
                  one = _mm256_set1_epi8(1);
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
                                            2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
    const int last = vectors - 1, lastAt = len - 32;
    const int words = (len + 63) / 64;
    __m256i d[SpanSums::kMaxBytes / 32];
    for (long i = 0; i < n; ++i) {
      const char* r = row + static_cast<size_t>(i) * recLen;
      if (hide && r[0] == '*') continue;
      const char* p = r + offset;
      uint64_t minus[SpanSums::kMaxBytes / 64 + 1] = {};
      __m256i ok = _mm256_set1_epi8(-1);
      for (int j = 0; j < vectors; ++j) {
        const int q = j < last ? 32 * j : lastAt;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + q));
        // The same bytes one place on, to see what follows each. For the last vector this reads
        // one byte past the stretch, which must be readable.
        const __m256i vn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + q + 1));
        const __m256i t = _mm256_sub_epi8(v, c0), tn = _mm256_sub_epi8(vn, c0);
        // Bytes below '0' wrap to large values, so a single unsigned comparison with 9 finds the
        // digits.
        const __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(t, nine), t);
        const __m256i digitNext = _mm256_cmpeq_epi8(_mm256_min_epu8(tn, nine), tn);
        const __m256i blank = _mm256_cmpeq_epi8(v, blankc), m = _mm256_cmpeq_epi8(v, minusc);
        const __m256i isDot = _mm256_cmpeq_epi8(v, dotc);
        const __m256i wh = at(whole, j);
        // In the whole part a digit or the "-" is followed by a digit or by the ".".
        const __m256i next = _mm256_and_si256(wh, _mm256_or_si256(digitNext, at(beforeDot, j)));
        __m256i good = _mm256_and_si256(blank, at(blankOk, j));
        good = _mm256_or_si256(good, _mm256_and_si256(_mm256_or_si256(digit, m), next));
        good = _mm256_or_si256(good, _mm256_and_si256(isDot, at(dot, j)));
        good = _mm256_or_si256(good, _mm256_and_si256(digit, at(frac, j)));
        ok = _mm256_and_si256(ok, good);
        __m256i dj = _mm256_and_si256(t, digit);
        // Without this mask the bytes seen twice would be summed twice. Checking them twice
        // changes nothing.
        if (j == last) dj = _mm256_and_si256(dj, _mm256_load_si256(reinterpret_cast<const __m256i*>(fresh)));
        d[j] = dj;
        orBits32(minus, q, static_cast<uint32_t>(_mm256_movemask_epi8(m)));
      }
      // No counter has been touched yet, so a refused row adds nothing. Its index counts from the
      // first row of this call; hidden rows are not reported.
      if (_mm256_movemask_epi8(ok) != -1) {
        left.push_back(i);
        continue;
      }
      uint64_t neg[SpanSums::kMaxBytes / 64 + 1] = {};
      unsigned char borrow = 0;
      for (int w = 0; w < words; ++w) {
        unsigned long long x;
        // Subtracting a field's "-" bit from its end bit sets the bits from the "-" up to the end.
        // With the end at bit 3 and the "-" at bit 1, 8 - 2 = 6, and the XOR with 8 gives 14: bits
        // 1 to 3. Without a "-" the XOR gives 0. The borrow carries fields across words.
        borrow = _subborrow_u64(borrow, ends[w], minus[w], &x);
        neg[w] = x ^ ends[w];
      }
      for (int j = 0; j < vectors; ++j) {
        const int q = j < last ? 32 * j : lastAt;
        // Copies each of the four bytes of sign bits to eight places; the comparison below then
        // turns each place's own bit into 0xFF or 0.
        __m256i s = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits32(neg, q))), spread);
        s = _mm256_cmpeq_epi8(_mm256_and_si256(s, bit), bit);
        __m256i* acc = reinterpret_cast<__m256i*>(sum8 + 32 * j);
        _mm256_store_si256(acc, _mm256_add_epi8(_mm256_load_si256(acc),
                                                _mm256_sign_epi8(d[j], _mm256_or_si256(s, one))));
      }
      // The flush sets `rows8` back to 0 through `self`. A partial count stays for the next call.
      if (++rows8 == kRows8) flush(self);
    }
    return n;
  }

  [[gnu::target("avx2")]] static void widen(int vectors, int8_t* sum8, int16_t* sum16) {
    for (int j = 0; j < vectors; ++j) {
      __m256i* a = reinterpret_cast<__m256i*>(sum8 + 32 * j);
      const __m256i x = _mm256_load_si256(a);
      __m256i* lo = reinterpret_cast<__m256i*>(sum16 + 32 * j);
      __m256i* hi = reinterpret_cast<__m256i*>(sum16 + 32 * j + 16);
      // The low half goes to the first 16 slots and the high half to the next, so slot numbers
      // stay the same at every width.
      _mm256_store_si256(lo, _mm256_add_epi16(_mm256_load_si256(lo), _mm256_cvtepi8_epi16(_mm256_castsi256_si128(x))));
      _mm256_store_si256(hi, _mm256_add_epi16(_mm256_load_si256(hi), _mm256_cvtepi8_epi16(_mm256_extracti128_si256(x, 1))));
      _mm256_store_si256(a, _mm256_setzero_si256());
    }
  }
};

}  // namespace

void SpanSums::addRows(const char* row, size_t recLen, int offset, long n, bool hideDeleted,
                       std::vector<long>& left) {
  Avx2::rows(row, recLen, offset, n, hideDeleted, vectors_, len_, blankOk_, whole_, beforeDot_, dot_, frac_,
             fresh_, ends_, sum8_, rows8_, left, [](void* s) { static_cast<SpanSums*>(s)->flush8(); }, this);
}

void SpanSums::flush8() {
  Avx2::widen(vectors_, sum8_, sum16_);
  rows8_ = 0;
  if (++rows16_ == kRows16) flush16();
}

#else

void SpanSums::addRows(const char*, size_t, int, long n, bool, std::vector<long>& left) {
  for (long i = 0; i < n; ++i) left.push_back(i);  // never chosen: available() is false
}

void SpanSums::flush8() {}

#endif

void SpanSums::flush16() {
  for (int b = 0; b < 32 * vectors_; ++b) sum_[b] += sum16_[b];
  std::memset(sum16_, 0, sizeof sum16_);
  rows16_ = 0;
}

__int128 SpanSums::total(int k) {
  // Digits still in the narrow counters must be moved first. Both flushes clear what they move, so
  // total can be called for one field after another.
  flush8();
  flush16();
  const NumericShape& s = shapes_[k];
  const int first = 32 * (vectors_ - 1), lastAt = len_ - 32;
  __int128 t = 0, w = 1;
  for (int i = 15; i >= 0; --i) {
    if (i == 15 - s.decimals) continue;  // the "."
    int pos = at_[k] + s.width - 16 + i;
    // Bytes from `first` on were counted in the shifted last vector: with 40 bytes, byte 39 is in
    // slot 32 + 39 - 8 = 63.
    t += static_cast<__int128>(sum_[pos < first ? pos : 32 * (vectors_ - 1) + pos - lastAt]) * w;
    w *= 10;
  }
  return t;
}

}  // namespace kempa::table
