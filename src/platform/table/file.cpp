/*
 * Wraps a POSIX descriptor in a movable owner whose reads and writes name their own offset, and
 * adds a small journal for renames that must be completed together. `noteMoves` puts the journal
 * on disk before the first rename; `finishMoves` reads it back, renames what is still waiting and
 * drops it last. Writes, truncations and renames run between two probe calls. Small aligned writes
 * into the first page, once `mapHead` has mapped it, go through memory, the others through
 * `pwrite`.
 */
#include "platform/table/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/error.h"
#include "platform/table/table_errors.h"

namespace kempa::table {

namespace probe {
namespace {
Hook hook = nullptr;
}
void set(Hook h) { hook = h; }
void hit(const char* what, const std::filesystem::path& file, uint64_t off, Phase phase) {
  if (hook) hook(what, file, off, phase);
}
}  // namespace probe

// The After probe is reached only when the rename succeeded; the error itself is dropped and the
// caller decides what false means.
bool renameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  probe::hit("rename", to, 0, probe::Phase::Before);
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (ec) return false;
  probe::hit("rename", to, 0, probe::Phase::After);
  return true;
}

std::filesystem::path movesMarker(const std::filesystem::path& dbf) {
  std::filesystem::path p = dbf;
  p.replace_extension(".mvs");
  return p;
}

// Only file names are stored, two lines to a move: d/a.tmp to d/a.dbf becomes "a.tmp\na.dbf\n".
// `readMoves` puts the marker's directory back in front.
void noteMoves(const std::filesystem::path& marker, const Moves& moves) {
  std::string text;
  for (const auto& [from, to] : moves) text += from.filename().string() + "\n" + to.filename().string() + "\n";
  {
    File f = File::create(marker);
    f.writeAt(text.data(), text.size(), 0);
    f.sync();
  }
  // A marker given as a bare name has an empty parent path, which cannot be opened as a directory.
  std::filesystem::path dir = marker.has_parent_path() ? marker.parent_path() : std::filesystem::path(".");
  // Syncing the file does not by itself make its new directory entry durable, so the directory is
  // synced too, where it can be opened.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

Moves readMoves(const std::filesystem::path& marker) {
  Moves out;
  int fd = ::open(marker.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  std::filesystem::path dir = marker.parent_path();
  std::vector<std::string> names;
  // Only lines ended by a newline count, so a last name cut short is dropped.
  for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    names.push_back(text.substr(at, nl - at));
  // Names are taken in pairs: with three names the third has no target and is ignored.
  for (size_t i = 0; i + 1 < names.size(); i += 2)
    if (!names[i].empty() && !names[i + 1].empty() && names[i].find('/') == std::string::npos &&
        names[i + 1].find('/') == std::string::npos)
      out.emplace_back(dir / names[i], dir / names[i + 1]);
  return out;
}

void finishMoves(const std::filesystem::path& marker) {
  for (const auto& [from, to] : readMoves(marker)) {
    std::error_code ec;
    // A source no longer there counts as already moved, so a second run after a stop repeats
    // nothing. A failed rename throws before the marker is dropped, leaving the moves noted for
    // another try.
    if (std::filesystem::exists(from, ec) && !renameFile(from, to))
      throw Error(err::kWrite, "Eroare la scriere " + quote(to.filename().string()), "inlocuire");
  }
  dropMoves(marker);
}

void dropMoves(const std::filesystem::path& marker) {
  probe::hit("remove", marker, 0, probe::Phase::Before);
  std::error_code ec;
  std::filesystem::remove(marker, ec);
  probe::hit("remove", marker, 0, probe::Phase::After);
}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    // The descriptor and mapping held so far are released before being overwritten; the
    // self-assignment test keeps this from closing the very file being moved.
    close();
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    head_ = o.head_;
    headStores_ = o.headStores_;
    o.fd_ = -1;
    o.head_ = nullptr;
    o.headStores_ = 0;
  }
  return *this;
}

File::~File() { close(); }

namespace {
constexpr size_t kHeadPage = 4096;
}  // namespace

void File::close() {
  unmapHead();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void File::unmapHead() {
  if (head_) ::munmap(head_, kHeadPage);
  head_ = nullptr;
  headStores_ = 0;
}

bool File::mapHead(bool writable) {
  // A mapping already made is kept as it is, whatever `writable` asks now.
  if (head_) return true;
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  void* p = ::mmap(nullptr, kHeadPage, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return false;
  // A writable 600-byte file gets 600 here, one of 10000 bytes gets 4096. Read-only mappings get
  // 0, which sends every write to `pwrite`.
  head_ = static_cast<unsigned char*>(p);
  // A store past the file's end would be lost: only what the file holds is written so.
  headStores_ = writable ? std::min(kHeadPage, static_cast<size_t>(st.st_size)) : 0;
  return true;
}

File File::open(const std::filesystem::path& p, bool writable, int missingError) {
  File f;
  f.path_ = p;
  // Reads leave the access time alone: beside a writer every read would otherwise write the
  // inode. Only the file's owner may ask that; others open it plainly.
  const int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  f.fd_ = ::open(p.c_str(), flags | O_NOATIME);
  if (f.fd_ < 0 && errno == EPERM) f.fd_ = ::open(p.c_str(), flags);
  if (f.fd_ < 0) {
    // Saved first, because building the message may change errno.
    const int cause = errno;
    if (cause == ENOENT) throw Error(missingError, "Fisier inexistent " + quote(f.name()), "deschidere");
    throw Error(err::kRead, "Eroare la deschidere " + quote(f.name() + ", " + systemCause(cause, writable)),
                "deschidere");
  }
  return f;
}

File File::create(const std::filesystem::path& p) {
  File f;
  f.path_ = p;
  f.fd_ = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (f.fd_ < 0) {
    const int cause = errno;
    throw Error(err::kWrite, "Eroare la creare " + quote(f.name() + ", " + systemCause(cause, true)),
                "creare");
  }
  return f;
}

namespace {
thread_local uint64_t readsInThread = 0;
}  // namespace

uint64_t File::readsHere() { return readsInThread; }

size_t File::readAt(void* buf, size_t n, uint64_t off) const {
  // Counts calls, not system calls: a read finished in several pieces is one.
  ++readsInThread;
  ++reads_;
  size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    // `pread` may return less than asked. For 100 bytes at 50 in a 120-byte file it gives 70, then
    // 0, and the result is 70.
    ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw Error(err::kRead, "Eroare la citire " + quote(name()), "citire");
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

void File::readExact(void* buf, size_t n, uint64_t off, int damagedError) const {
  if (readAt(buf, n, off) != n) throw Error(damagedError, "Fisier deteriorat " + quote(name()), "citire");
}

void File::writeAt(const void* buf, size_t n, uint64_t off) {
  probe::hit("write", path_, off, probe::Phase::Before);
  // With 600 bytes storable, 4 bytes at 8 are stored, while 4 at 6 are misaligned and go to
  // `pwrite`. The mapping starts on a page boundary, so an aligned offset means an aligned
  // address. Unmapped, the limit is 0 and no size passes.
  if (off + n <= headStores_ && (n == 1 || n == 2 || n == 4 || n == 8) && off % n == 0) {
    unsigned char* at = head_ + off;
    uint64_t w = 0;
    // Copied because `buf` need not be aligned for a wider load.
    std::memcpy(&w, buf, n);
    switch (n) {
      case 1: __atomic_store_n(at, static_cast<uint8_t>(w), __ATOMIC_RELEASE); break;
      case 2: __atomic_store_n(reinterpret_cast<uint16_t*>(at), static_cast<uint16_t>(w), __ATOMIC_RELEASE); break;
      case 4: __atomic_store_n(reinterpret_cast<uint32_t*>(at), static_cast<uint32_t>(w), __ATOMIC_RELEASE); break;
      default: __atomic_store_n(reinterpret_cast<uint64_t*>(at), w, __ATOMIC_RELEASE); break;
    }
    probe::hit("write", path_, off, probe::Phase::After);
    return;
  }
  size_t done = 0;
  const auto* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw Error(err::kWrite, "Eroare la scriere " + quote(name()), "scriere");
    }
    done += static_cast<size_t>(r);
  }
  probe::hit("write", path_, off, probe::Phase::After);
}

uint64_t File::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) throw Error(err::kRead, "Eroare la citire " + quote(name()), "citire");
  return static_cast<uint64_t>(st.st_size);
}

void File::truncate(uint64_t size) {
  probe::hit("truncate", path_, size, probe::Phase::Before);
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    throw Error(err::kWrite, "Eroare la scriere " + quote(name()), "scriere");
  // Shrinking lowers the limit so that no store lands past the new end; growing leaves it, and the
  // added bytes are written by `pwrite`.
  headStores_ = std::min(headStores_, static_cast<size_t>(size));
  probe::hit("truncate", path_, size, probe::Phase::After);
}

void File::sync() {
  if (fd_ >= 0 && ::fdatasync(fd_) != 0)
    throw Error(err::kWrite, "Eroare la scriere " + quote(name()), "scriere");
}

}  // namespace kempa::table
