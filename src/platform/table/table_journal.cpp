// The row journal: a row replaced in place that spans a page boundary of the data file is first
// written whole, with the image it replaces, to a small file beside the table (other tools
// ignore it). A kill, a full disk or a power loss between the pages of the row's own write then
// leaves a row the next open (or the next section under the lock) writes again from the journal.
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "platform/base/error.h"
#include "platform/table/codec.h"
#include "platform/table/lock.h"
#include "platform/table/table_impl.h"

namespace kempa::table {

namespace {

constexpr uint64_t kPage = 4096;          // what the kernel writes whole
constexpr char kMagic[4] = {'K', 'J', 'R', '1'};
constexpr size_t kHead = 4 + 8 + 4 + 8;   // mark, offset, length, checksum

uint64_t checksum(const unsigned char* p, size_t n) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

void putLe64(unsigned char* p, uint64_t v) {
  putLe32(p, static_cast<uint32_t>(v));
  putLe32(p + 4, static_cast<uint32_t>(v >> 32));
}
uint64_t getLe64(const unsigned char* p) { return getLe32(p) | (static_cast<uint64_t>(getLe32(p + 4)) << 32); }

}  // namespace

fs::path Table::Impl::journalFile() const {
  fs::path p = path;
  p.replace_extension(".jrn");
  return p;
}

bool Table::Impl::journalRow(const char* image, const char* before, uint64_t off) {
  if (off / kPage == (off + recLen - 1) / kPage) return false;  // one page: the kernel writes it whole
  if (!journal.isOpen()) {
    const fs::path jp = journalFile();
    journal = fs::exists(jp) ? File::open(jp, true, err::kWrite) : File::create(jp);
  }
  std::vector<unsigned char> j(kHead + 2 * static_cast<size_t>(recLen));
  std::memcpy(j.data(), kMagic, 4);
  putLe64(j.data() + 4, off);
  putLe32(j.data() + 12, recLen);
  std::memcpy(j.data() + kHead, before, recLen);
  std::memcpy(j.data() + kHead + recLen, image, recLen);
  putLe64(j.data() + 16, checksum(j.data() + kHead, 2 * static_cast<size_t>(recLen)));
  journal.writeAt(j.data(), j.size(), 0);
  return true;
}

void Table::Impl::writePages(const char* image, uint64_t off, bool journaled) {
  if (!journaled) {
    dbf.writeAt(image, recLen, off);
    return;
  }
  // Page by page, as the kernel may leave it: each piece is a point a stop can hit.
  const uint64_t end = off + recLen;
  for (uint64_t at = off; at < end;) {
    const uint64_t next = std::min(end, (at / kPage + 1) * kPage);
    dbf.writeAt(image + (at - off), next - at, at);
    at = next;
  }
  // The row is whole: a journal left standing only writes it again.
  static const char cleared[4] = {0, 0, 0, 0};
  try {
    journal.writeAt(cleared, 4, 0);
  } catch (const Error&) {
  }
}

bool Table::Impl::journalPending() {
  if (opt.readOnly) return false;
  if (!journal.isOpen()) {
    const fs::path jp = journalFile();
    struct stat st;
    if (::stat(jp.c_str(), &st) != 0 || st.st_size < static_cast<off_t>(kHead)) return false;
    journal = File::open(jp, true, err::kWrite);
  }
  // On a file server a dead writer's mark changes no counter: the journal's lock makes it seen.
  if (share.served) {
    lock::take(journal.fd(), lock::Kind::Read, lock::kWriteByte, 1, true);
    lock::release(journal.fd(), lock::kWriteByte);
  }
  char mark[4];
  return journal.readAt(mark, 4, 0) == 4 && std::memcmp(mark, kMagic, 4) == 0;
}

bool Table::Impl::replayJournal() {
  if (!journalPending()) return false;
  unsigned char h[kHead];
  if (journal.readAt(h, kHead, 0) != kHead) return false;
  const uint64_t off = getLe64(h + 4);
  const uint32_t len = getLe32(h + 12);
  std::vector<unsigned char> images(2 * static_cast<size_t>(len));
  bool whole = len == recLen && journal.readAt(images.data(), images.size(), kHead) == images.size() &&
               checksum(images.data(), images.size()) == getLe64(h + 16) && off >= headerLen &&
               (off - headerLen) % recLen == 0 && off + len <= dbf.size();
  // The row is written again only where each page of it is the old image or the new one: a
  // journal left beside files another tool has since rewritten is dropped.
  if (whole) {
    std::vector<unsigned char> now(len);
    whole = dbf.readAt(now.data(), len, off) == len;
    for (uint64_t at = off; whole && at < off + len;) {
      const uint64_t next = std::min(off + len, (at / kPage + 1) * kPage);
      const size_t i = at - off, n = next - at;
      whole = std::memcmp(now.data() + i, images.data() + i, n) == 0 ||
              std::memcmp(now.data() + i, images.data() + len + i, n) == 0;
      at = next;
    }
  }
  if (whole) dbf.writeAt(images.data() + len, len, off);
  static const char cleared[4] = {0, 0, 0, 0};
  journal.writeAt(cleared, 4, 0);
  block.clear();
  blockFirst = blockCount = lastRead = 0;
  return whole;
}

}  // namespace kempa::table
