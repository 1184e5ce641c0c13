// The sum of several numeric fields lying side by side in each row, read as one stretch of
// bytes 32 at a time (AVX2, where the processor has it): the digit bytes of every place of the
// stretch are added up over many rows, signed by their field's "-", and weighed once, at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/table/codec.h"

namespace kempa::table {

class SpanSums {
 public:
  static constexpr int kMaxBytes = 512;
  // Whether this processor can take the road (AVX2).
  static bool available();
  // Whether a field of shape `s` can be part of a stretch.
  static bool takes(const NumericShape& s);
  // `shapes`: the fields from the stretch's first byte on, each right after the one before, all of
  // the sixteen-byte reading's shape, at least 32 bytes and at most kMaxBytes together.
  static bool fits(std::span<const NumericShape> shapes);
  explicit SpanSums(std::span<const NumericShape> shapes);

  // Adds the stretch of `n` rows of `recLen` bytes, the first row's starting at `row` and its
  // stretch at `row + offset`; one byte after the last row's stretch must be readable. Rows
  // whose every field is not of the reading's shape add nothing and are listed in `left` (by
  // their index from 0), for the careful road; deleted rows are skipped when `hideDeleted`.
  void addRows(const char* row, size_t recLen, int offset, long n, bool hideDeleted,
               std::vector<long>& left);
  // The sum of field `k` as a mantissa at its decimals.
  __int128 total(int k);

 private:
  void flush8();
  void flush16();
  std::vector<NumericShape> shapes_;
  std::vector<int> at_;  // where each field starts in the stretch
  int len_ = 0, vectors_ = 0;
  // Byte classes of each place of the stretch; the last vector is read from len_ - 32.
  alignas(32) unsigned char blankOk_[kMaxBytes] = {}, whole_[kMaxBytes] = {}, beforeDot_[kMaxBytes] = {},
      dot_[kMaxBytes] = {}, frac_[kMaxBytes] = {}, fresh_[32] = {};
  uint64_t ends_[kMaxBytes / 64] = {};  // bit of the last byte of each field
  alignas(32) int8_t sum8_[kMaxBytes] = {};
  alignas(32) int16_t sum16_[kMaxBytes] = {};
  int64_t sum_[kMaxBytes] = {};
  int rows8_ = 0, rows16_ = 0;
};

}  // namespace kempa::table
