#include "platform/table/lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/table/table_errors.h"

namespace kempa::table::lock {

namespace {

struct flock region(short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  fl.l_pid = 0;
  return fl;
}

// The holds of this process: an open of a held file by this process is no conflict.
std::mutex holdsMutex;
std::map<std::pair<dev_t, ino_t>, int>& holds() {
  static std::map<std::pair<dev_t, ino_t>, int> h;
  return h;
}

}  // namespace

bool take(int fd, Kind kind, off_t start, off_t len, bool wait) {
  struct flock fl = region(kind == Kind::Write ? F_WRLCK : F_RDLCK, start, len);
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw Error(err::kTableLocked, "Blocare imposibila " + quote(std::to_string(start)), "blocare");
  }
}

bool take(int fd, Kind kind, off_t start, off_t len, const Retry& retry) {
  for (int attempt = 1;; ++attempt) {
    if (take(fd, kind, start, len, false)) return true;
    if (retry.tries > 0 && attempt >= retry.tries) return false;
    std::this_thread::sleep_for(retry.pause);
  }
}

void release(int fd, off_t start, off_t len) {
  struct flock fl = region(F_UNLCK, start, len);
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
  }
}

bool busy(int fd, Kind kind, off_t start, off_t len) {
  struct flock fl = region(kind == Kind::Write ? F_WRLCK : F_RDLCK, start, len);
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool heldHere(dev_t dev, ino_t ino) {
  std::lock_guard<std::mutex> g(holdsMutex);
  const std::pair<dev_t, ino_t> key(dev, ino);
  return holds().count(key) > 0;
}

void noteHold(dev_t dev, ino_t ino, bool held) {
  std::lock_guard<std::mutex> g(holdsMutex);
  auto& h = holds();
  const std::pair<dev_t, ino_t> key(dev, ino);
  if (held) {
    ++h[key];
    return;
  }
  auto it = h.find(key);
  if (it != h.end() && --it->second <= 0) h.erase(it);
}

}  // namespace kempa::table::lock

namespace kempa::table {

namespace {
fs::path holdPath(const fs::path& file) {
  fs::path p = file;
  if (!p.has_extension()) p += ".dbf";
  fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  if (auto f = findNoCase(dir, p.filename().string())) return *f;
  return p;
}
}  // namespace

Hold Hold::take(const fs::path& file, Retry retry) {
  fs::path p = holdPath(file);
  int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw Error(err::kTableMissing, "Fisier inexistent " + quote(p.filename().string()), "retinere");
  if (!lock::take(fd, lock::Kind::Write, lock::kHoldByte, 1, retry)) {
    ::close(fd);
    throw Error(err::kHeld, "Tabela retinuta de alta statie " + quote(p.filename().string()), "retinere");
  }
  struct stat st;
  ::fstat(fd, &st);
  lock::noteHold(st.st_dev, st.st_ino, true);
  Hold h;
  h.fd_ = fd;
  h.path_ = p;
  return h;
}

bool Hold::heldElsewhere(const fs::path& file) {
  fs::path p = holdPath(file);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  ::fstat(fd, &st);
  bool held = !lock::heldHere(st.st_dev, st.st_ino) && lock::busy(fd, lock::Kind::Read, lock::kHoldByte);
  ::close(fd);
  return held;
}

Hold::Hold(Hold&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }

Hold& Hold::operator=(Hold&& o) noexcept {
  if (this != &o) {
    release();
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}

Hold::~Hold() { release(); }

void Hold::release() {
  if (fd_ < 0) return;
  struct stat st {};
  int rc = ::fstat(fd_, &st);
  dev_t dev = st.st_dev;
  ino_t ino = st.st_ino;
  if (rc == 0) lock::noteHold(dev, ino, false);
  ::close(fd_);  // closing the open ends its locks
  fd_ = -1;
}

}  // namespace kempa::table
