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

bool Table::Impl::spansPage(uint64_t off) const { return off / kPage != (off + recLen - 1) / kPage; }

// Each page of a write reaches the file old or new: a row changed within one of its pages is
// left old or new whole.
bool Table::Impl::tearable(const char* image, const char* before, uint64_t off) const {
  if (!spansPage(off)) return false;
  const size_t split = static_cast<size_t>(kPage - off % kPage);
  return std::memcmp(image, before, split) != 0 && std::memcmp(image + split, before + split, recLen - split) != 0;
}

void Table::Impl::journalEntry(std::vector<unsigned char>& out, const char* image, const char* before,
                               uint64_t off) const {
  const size_t at = out.size();
  out.resize(at + kHead + 2 * static_cast<size_t>(recLen));
  unsigned char* j = out.data() + at;
  std::memcpy(j, kMagic, 4);
  putLe64(j + 4, off);
  putLe32(j + 12, recLen);
  std::memcpy(j + kHead, before, recLen);
  std::memcpy(j + kHead + recLen, image, recLen);
  putLe64(j + 16, checksum(j + kHead, 2 * static_cast<size_t>(recLen)));
}

// The entries end at four zero bytes: what a longer journal left past them is not read.
void Table::Impl::writeJournal(std::vector<unsigned char>& entries) {
  if (!journal.isOpen()) {
    const fs::path jp = journalFile();
    journal = fs::exists(jp) ? File::open(jp, true, err::kWrite) : File::create(jp);
  }
  entries.insert(entries.end(), 4, 0);
  journal.writeAt(entries.data(), entries.size(), 0);
}

bool Table::Impl::journalRow(const char* image, const char* before, uint64_t off) {
  if (!tearable(image, before, off)) return false;
  std::vector<unsigned char> j;
  journalEntry(j, image, before, off);
  writeJournal(j);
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
  clearJournal();
}

void Table::Impl::clearJournal() {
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

// Each entry's row is written again where a stop tore it between its pages (each page the old
// image or the new one, not all old): rows a stop kept whole stay as they are, so that the rows
// of a run written in one go stay those before the stop. A journal left beside files another
// tool has since rewritten is dropped.
bool Table::Impl::replayJournal() {
  if (!journalPending()) return false;
  const uint64_t size = journal.size();
  std::vector<unsigned char> j(static_cast<size_t>(size));
  j.resize(journal.readAt(j.data(), j.size(), 0));
  const uint64_t dataSize = dbf.size();
  bool wrote = false;
  for (size_t at = 0; at + kHead <= j.size() && std::memcmp(j.data() + at, kMagic, 4) == 0;) {
    const unsigned char* h = j.data() + at;
    const uint64_t off = getLe64(h + 4);
    const uint32_t len = getLe32(h + 12);
    const unsigned char* images = h + kHead;
    if (len != recLen || at + kHead + 2 * static_cast<size_t>(len) > j.size() ||
        checksum(images, 2 * static_cast<size_t>(len)) != getLe64(h + 16) || off < headerLen ||
        (off - headerLen) % recLen != 0 || off + len > dataSize)
      break;
    at += kHead + 2 * static_cast<size_t>(len);
    std::vector<unsigned char> now(len);
    bool whole = dbf.readAt(now.data(), len, off) == len, allOld = true;
    for (uint64_t p = off; whole && p < off + len;) {
      const uint64_t next = std::min(off + len, (p / kPage + 1) * kPage);
      const size_t i = p - off, n = next - p;
      const bool old = std::memcmp(now.data() + i, images + i, n) == 0;
      whole = old || std::memcmp(now.data() + i, images + len + i, n) == 0;
      allOld = allOld && old;
      p = next;
    }
    if (!whole || allOld || std::memcmp(now.data(), images + len, len) == 0) continue;
    dbf.writeAt(images + len, len, off);
    wrote = true;
  }
  static const char cleared[4] = {0, 0, 0, 0};
  journal.writeAt(cleared, 4, 0);
  forgetBlock();
  return wrote;
}

}  // namespace kempa::table
