/*
 * Reads and writes memo texts kept in numbered blocks, where block number times block size is the
 * byte offset. The header's first four bytes hold the next free block; nextFree_ mirrors them, and
 * write appends there and moves both on. When another process may have written, refresh has to
 * come before write, or that process's memos would be overwritten.
 */
#include "platform/table/memo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/error.h"
#include "platform/table/codec.h"
#include "platform/table/table_errors.h"

namespace kempa::table {

namespace {
[[noreturn]] void damaged(const File& f) {
  throw Error(err::kMemoDamaged, "Fisier memo deteriorat " + quote(f.name()), "memo");
}
}  // namespace

MemoFile MemoFile::open(const std::filesystem::path& p, Kind kind, bool writable) {
  MemoFile m;
  m.kind_ = kind;
  // The .dbt kinds are opened read-only whatever writable says, as write refuses them.
  m.file_ = File::open(p, writable && kind == Kind::Fpt, err::kMemoMissing);
  unsigned char h[512];
  if (m.file_.readAt(h, sizeof h, 0) < 8) damaged(m.file_);
  if (kind == Kind::Fpt) {
    m.nextFree_ = getBe32(h);
    m.blockSize_ = getBe16(h + 6);
    if (m.blockSize_ == 0) m.blockSize_ = 1;  // some tools write 0 for byte-sized blocks
  } else {
    m.nextFree_ = getLe32(h);
    m.blockSize_ = kind == Kind::DbtIV ? getLe16(h + 20) : 512;
    if (m.blockSize_ == 0) m.blockSize_ = 512;
  }
  return m;
}

MemoFile MemoFile::create(const std::filesystem::path& p, int blockSize) {
  MemoFile m;
  m.file_ = File::create(p);
  m.blockSize_ = blockSize;
  // Rounded up past the 512-byte header: blocks of 64 give 8, blocks of 1024 give 1.
  m.nextFree_ = static_cast<uint32_t>((512 + blockSize - 1) / blockSize);
  m.zap();
  return m;
}

void MemoFile::refresh() {
  unsigned char h[8];
  if (file_.readAt(h, 8, 0) == 8) nextFree_ = kind_ == Kind::Fpt ? getBe32(h) : getLe32(h);
}

void MemoFile::zap() {
  std::vector<unsigned char> h(512, 0);
  nextFree_ = static_cast<uint32_t>((512 + blockSize_ - 1) / blockSize_);
  putBe32(h.data(), nextFree_);
  putBe16(h.data() + 6, static_cast<uint16_t>(blockSize_));
  // The header first: a zap stopped at any point leaves a memo file that opens.
  file_.writeAt(h.data(), h.size(), 0);
  size_t used = static_cast<size_t>(nextFree_) * blockSize_;
  if (used > 512) {
    std::vector<unsigned char> z(used - 512, 0);
    file_.writeAt(z.data(), z.size(), 512);
  }
  file_.truncate(std::max<size_t>(used, 512));
}

std::string MemoFile::read(uint32_t block) const {
  if (block == 0) return {};
  uint64_t off = static_cast<uint64_t>(block) * blockSize_;
  if (kind_ == Kind::Fpt) {
    unsigned char h[8];
    if (file_.readAt(h, 8, off) != 8) damaged(file_);
    uint32_t len = getBe32(h + 4);
    // Checked in 64 bits and before the string is made, so a length reaching past the file
    // allocates nothing.
    if (off + 8 + len > file_.size()) damaged(file_);
    std::string s(len, '\0');
    file_.readExact(s.data(), len, off + 8, err::kMemoDamaged);
    return s;
  }
  if (kind_ == Kind::DbtIV) {
    unsigned char h[8];
    if (file_.readAt(h, 8, off) != 8) damaged(file_);
    uint32_t len = getLe32(h + 4);
    // Here the stored length includes its 8-byte prefix: 20 means 12 bytes of text.
    if (len < 8 || off + len > file_.size()) damaged(file_);
    std::string s(len - 8, '\0');
    file_.readExact(s.data(), s.size(), off + 8, err::kMemoDamaged);
    return s;
  }
  // dBASE III: the text runs to the first end mark.
  std::string s;
  std::vector<char> buf(512);
  for (;;) {
    size_t n = file_.readAt(buf.data(), buf.size(), off);
    // Text without an end mark runs to the end of the file.
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      if (buf[i] == 0x1A) return s;
      s.push_back(buf[i]);
    }
    off += n;
  }
  return s;
}

uint32_t MemoFile::write(std::string_view text) {
  if (kind_ != Kind::Fpt) damaged(file_);
  if (text.empty()) return 0;
  // 100 bytes in blocks of 64 need (100 + 8 + 63) / 64 = 2 blocks, so 128 bytes are written and
  // block 8 is followed by 10.
  auto blocksFor = [&](uint64_t len) { return (len + 8 + blockSize_ - 1) / blockSize_; };
  const uint32_t block = nextFree_;
  std::vector<unsigned char> buf(blocksFor(text.size()) * blockSize_, 0);
  putBe32(buf.data(), 1);
  putBe32(buf.data() + 4, static_cast<uint32_t>(text.size()));
  std::memcpy(buf.data() + 8, text.data(), text.size());
  // The memo goes in before the header moves on: a stop in between leaves the old next-free
  // number, and a later write reuses the space.
  file_.writeAt(buf.data(), buf.size(), static_cast<uint64_t>(block) * blockSize_);
  const uint32_t next = block + static_cast<uint32_t>(buf.size() / blockSize_);
  unsigned char h[4];
  putBe32(h, next);
  file_.writeAt(h, 4, 0);
  nextFree_ = next;
  return block;
}

}  // namespace kempa::table
