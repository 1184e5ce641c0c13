/*
 * Locks byte ranges with fcntl's open-file-description locks and builds on them the hold, which
 * keeps a table for one process across opens. Such locks conflict between two opens of the same
 * process too, so a registry under one mutex records this process's holds and opens by device,
 * inode and process id, and the checks use it to tell own locks from foreign ones. A hold locks
 * its byte first and then looks for other opens; its descriptor then lives in the registry, and
 * the Hold object carries a handle and the path.
 */
#include "platform/table/lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/table/table_errors.h"

namespace kempa::table::lock {

namespace {

// The open-file-description commands demand a zero l_pid and fail with EINVAL otherwise. A len of
// 0 reaches from start to the largest offset.
struct flock region(short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  fl.l_pid = 0;
  return fl;
}

// The holds and table opens of this process: an open of a held file by this process is no
// conflict, and a hold taken here looks past this process's own opens.
struct HoldEntry {
  int fd;
  dev_t dev;
  ino_t ino;
  pid_t pid;  // a forked child inherits the entries, not the holds as its own
};
struct OpenEntry {
  dev_t dev;
  ino_t ino;
  bool exclusive;
  pid_t pid;  // a forked child inherits the entries, not the opens as its own
};
std::mutex registryMutex;
std::map<int, HoldEntry>& holds() {
  static std::map<int, HoldEntry> h;
  return h;
}
std::map<int, OpenEntry>& opens() {
  static std::map<int, OpenEntry> o;
  return o;
}
int nextHold = 0;

bool identity(int fd, dev_t& dev, ino_t& ino) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  dev = st.st_dev;
  ino = st.st_ino;
  return true;
}

}  // namespace

namespace {
std::atomic<void (*)()> waitHook{nullptr};
}  // namespace

void onWait(void (*hook)()) { waitHook.store(hook, std::memory_order_relaxed); }

namespace {
std::atomic<pid_t> ownPid{0};
void forked() { ownPid.store(::getpid(), std::memory_order_relaxed); }
}  // namespace

// The first call registers the fork handler and stores the id; later calls just load it. In a
// forked child the handler stores the child's own id before its code goes on.
pid_t self() {
  static const bool watched = [] {
    ::pthread_atfork(nullptr, nullptr, forked);
    forked();
    return true;
  }();
  (void)watched;
  return ownPid.load(std::memory_order_relaxed);
}

bool take(int fd, Kind kind, off_t start, off_t len, bool wait) {
  struct flock fl = region(kind == Kind::Write ? F_WRLCK : F_RDLCK, start, len);
  bool once = true;  // the first try never blocks, so that the hook runs before a wait
  // EINTR repeats the same command; EAGAIN and EACCES mean a conflict, and other errors throw.
  // With wait set, a refused first try runs the hook and the next pass blocks in F_OFD_SETLKW.
  for (;;) {
    if (::fcntl(fd, once ? F_OFD_SETLK : F_OFD_SETLKW, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES)
      throw Error(err::kTableLocked, "Blocare imposibila " + quote(std::to_string(start)), "blocare");
    if (auto hook = waitHook.load(std::memory_order_relaxed)) hook();
    if (!wait) return false;
    once = false;
  }
}

// With tries at 3 it makes three attempts with two pauses between them; 0 goes on until the lock
// is granted.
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

// Length 0 runs from kOpenByte to the end of the offsets, which covers the hold, table, write and
// row bytes too.
void releaseAll(int fd) { release(fd, kOpenByte, 0); }

// F_OFD_GETLK takes nothing: it overwrites fl with a conflicting lock, or sets F_UNLCK when there
// is none. A Read probe meets only exclusive locks, a Write probe shared ones as well. Locks of
// fd's own open do not count.
bool busy(int fd, Kind kind, off_t start, off_t len) {
  struct flock fl = region(kind == Kind::Write ? F_WRLCK : F_RDLCK, start, len);
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool heldHere(dev_t dev, ino_t ino) {
  std::lock_guard<std::mutex> g(registryMutex);
  for (const auto& [id, h] : holds())
    if (h.dev == dev && h.ino == ino && h.pid == self()) return true;
  return false;
}

void noteOpen(int fd, bool exclusive) {
  dev_t dev;
  ino_t ino;
  if (!identity(fd, dev, ino)) return;
  std::lock_guard<std::mutex> g(registryMutex);
  // The descriptor number is the key, so forgetOpen has to run before the number is closed and can
  // be reused.
  opens()[fd] = {dev, ino, exclusive, self()};
}

void forgetOpen(int fd) {
  std::lock_guard<std::mutex> g(registryMutex);
  opens().erase(fd);
}

bool openElsewhere(int fd) {
  if (!busy(fd, Kind::Write, kOpenByte)) return false;
  dev_t dev;
  ino_t ino;
  if (!identity(fd, dev, ino)) return true;
  std::lock_guard<std::mutex> g(registryMutex);
  std::vector<std::pair<int, bool>> own;
  for (const auto& [ofd, o] : opens())
    if (o.dev == dev && o.ino == ino && o.pid == self()) own.emplace_back(ofd, o.exclusive);
  if (own.empty()) return true;
  // This process's own opens let their lock go for a moment to be told from the others'; the
  // hold, already taken, keeps every new open out meanwhile.
  for (const auto& [ofd, ex] : own) release(ofd, kOpenByte);
  const bool other = busy(fd, Kind::Write, kOpenByte);
  // Each own open gets its former kind back. This waits, because a newcomer may have the byte
  // briefly before it sees the hold and gives up.
  for (const auto& [ofd, ex] : own) take(ofd, ex ? Kind::Write : Kind::Read, kOpenByte, 1, true);
  return other;
}

int addHold(int fd) {
  dev_t dev = 0;
  ino_t ino = 0;
  identity(fd, dev, ino);
  std::lock_guard<std::mutex> g(registryMutex);
  holds()[++nextHold] = {fd, dev, ino, self()};
  return nextHold;
}

void dropHold(int id) {
  std::lock_guard<std::mutex> g(registryMutex);
  auto it = holds().find(id);
  if (it == holds().end()) return;
  if (onFileServer(it->second.fd)) releaseAll(it->second.fd);
  ::close(it->second.fd);  // closing the open ends its locks (at once on a local disk)
  holds().erase(it);
}

FollowingHolds::FollowingHolds(const std::filesystem::path& current, const std::filesystem::path& next)
    : current_(current) {
  struct stat st;
  if (::stat(current.c_str(), &st) != 0) return;
  std::vector<int> ids;
  {
    std::lock_guard<std::mutex> g(registryMutex);
    for (const auto& [id, h] : holds())
      if (h.dev == st.st_dev && h.ino == st.st_ino && h.pid == self()) ids.push_back(id);
  }
  // The mutex is released by now, so the hook that take may run is not called under it. Each hold
  // gets its own open of next, since a descriptor belongs to one entry.
  for (int id : ids) {
    int fd = ::open(next.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || !take(fd, Kind::Write, kHoldByte, 1, false)) {
      if (fd >= 0) ::close(fd);
      // A constructor that throws gets no destructor call, so the descriptors taken so far are
      // closed here.
      for (auto& t : taken_) ::close(t.second);
      taken_.clear();
      throw Error(err::kHeld, "Tabela retinuta de alta statie " + quote(next.filename().string()), "retinere");
    }
    identity(fd, dev_, ino_);
    taken_.emplace_back(id, fd);
  }
}

FollowingHolds::~FollowingHolds() {
  if (taken_.empty()) return;
  struct stat st;
  // The rename happened if the name now leads to the inode of next; otherwise the old holds stay
  // in force and the new descriptors are closed.
  const bool moved = ::stat(current_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
  std::lock_guard<std::mutex> g(registryMutex);
  for (const auto& [id, fd] : taken_) {
    auto it = holds().find(id);
    if (!moved || it == holds().end()) {
      ::close(fd);
      continue;
    }
    ::close(it->second.fd);
    // The descriptor and identity change under the same handle, so the Hold object that carries it
    // stays valid.
    it->second = {fd, dev_, ino_, it->second.pid};
  }
}

std::filesystem::path markPath(const std::filesystem::path& dbf) {
  std::filesystem::path m = dbf;
  return m.replace_extension(".hmk");
}

bool marked(const std::filesystem::path& dbf) {
  struct stat st;
  return ::stat(markPath(dbf).c_str(), &st) == 0;
}

// A rename or unlink is sure to survive a power cut only once its directory is synced. A bare file
// name means the current directory.
void syncDir(const std::filesystem::path& file) {
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace kempa::table::lock

namespace kempa::table {

namespace {
// A name without extension gets .dbf. What findNoCase finds in the directory wins over the
// spelling given, which stands when nothing is found.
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
  // The hold first, then the look at the others' opens: an open takes its lock first and looks
  // at the hold after, so that of two at once one always sees the other.
  for (int attempt = 1;; ++attempt) {
    const char* refused = "Tabela retinuta de alta statie ";
    if (lock::take(fd, lock::Kind::Write, lock::kHoldByte, 1, false)) {
      if (!lock::openElsewhere(fd)) break;
      // Let go before the pause, so that opens are not refused during a wait that may fail.
      lock::release(fd, lock::kHoldByte);
      refused = "Fisier folosit de alta statie ";
    }
    if (retry.tries > 0 && attempt >= retry.tries) {
      ::close(fd);
      throw Error(err::kHeld, refused + quote(p.filename().string()), "retinere");
    }
    std::this_thread::sleep_for(retry.pause);
  }
  Hold h;
  h.id_ = lock::addHold(fd);
  h.path_ = p;
  return h;
}

bool Hold::heldElsewhere(const fs::path& file) {
  fs::path p = holdPath(file);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  ::fstat(fd, &st);
  // The probe uses a fresh open, to which a hold of this very process would look foreign, so the
  // registry is asked first.
  bool held = !lock::heldHere(st.st_dev, st.st_ino) && lock::busy(fd, lock::Kind::Read, lock::kHoldByte);
  ::close(fd);
  return held;
}

bool Hold::heldHere(const fs::path& file) {
  struct stat st;
  if (::stat(holdPath(file).c_str(), &st) != 0) return false;
  return lock::heldHere(st.st_dev, st.st_ino);
}

std::optional<std::string> Hold::markOf(const fs::path& file) {
  std::FILE* f = std::fopen(lock::markPath(holdPath(file)).c_str(), "rb");
  if (!f) return std::nullopt;
  std::string note;
  char buf[256];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) note.append(buf, n);
  std::fclose(f);
  return note;
}

void Hold::mark(const std::string& note) {
  if (id_ < 0) throw Error(err::kHeld, "Tabela neretinuta " + quote(path_.filename().string()), "marcare");
  const fs::path m = lock::markPath(path_);
  fs::path tmp = m;
  tmp.replace_filename("~" + m.filename().string());
  // Written whole under another name and renamed: a reader finds the old note or the new one.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // A short write counts as failure, and the sync comes before the rename so that the final name
  // does not lead to bytes not yet on disk.
  bool ok = fd >= 0 && ::write(fd, note.data(), note.size()) == static_cast<ssize_t>(note.size()) &&
            ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!ok || ::rename(tmp.c_str(), m.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw Error(err::kWrite, "Eroare la scriere " + quote(m.filename().string()), "marcare");
  }
  lock::syncDir(m);
}

void Hold::clearMark() {
  if (id_ < 0) return;
  const fs::path m = lock::markPath(path_);
  if (::unlink(m.c_str()) == 0) lock::syncDir(m);
}

// The source is left with -1, so its destructor does not drop the hold that moved.
Hold::Hold(Hold&& o) noexcept : id_(o.id_), path_(std::move(o.path_)) { o.id_ = -1; }

Hold& Hold::operator=(Hold&& o) noexcept {
  if (this != &o) {
    release();
    id_ = o.id_;
    path_ = std::move(o.path_);
    o.id_ = -1;
  }
  return *this;
}

Hold::~Hold() { release(); }

void Hold::release() {
  if (id_ < 0) return;
  lock::dropHold(id_);
  id_ = -1;
}

}  // namespace kempa::table
