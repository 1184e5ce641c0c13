// A test file system: a pass-through of a directory that behaves, towards the processes using
// it, as a file server does towards its workstations.
//
// - Every open of a client gets its own descriptor of the back file, and the client's locks on
//   that open are taken there as open-file-description locks: they belong to the open, conflict
//   with every other open's, and vanish when the open is released (a killed client's too).
// - With --cache=N each client process is a workstation with a cache of its own, as an NFS
//   client keeps: the attributes and pages it read are kept N seconds and answered again from
//   there, so that it sees another process's writes late. They are made coherent only when the
//   process opens the file or is granted a lock on it (the kernel's own attributes dropped too,
//   through the notify call). Without --cache (or with 0) everything passes through: the control.
//
// The kernel caches nothing itself (direct I/O, zero timeouts): one page cache per mount would be
// shared by every process of this machine and could not stand for several workstations.
//
//   kempa_testfs BACK MOUNTPOINT [--cache=SECONDS]
// runs in the foreground until unmounted or sent SIGTERM (or its parent dies).
#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kPage = 4096;

struct Inode {
  int fd = -1;  // O_PATH descriptor of the back file: survives its renames
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t lookups = 0;
};

struct Handle {
  int fd = -1;
  Inode* inode = nullptr;
};

// What one client process keeps of one file, valid as of one version of it.
struct Cached {
  uint64_t version = 0;
  double attrAt = -1;
  struct stat st {};
  std::map<uint64_t, std::pair<double, std::string>> pages;  // page number -> read at, bytes
};

struct Fs {
  Inode root;
  double cacheSeconds = 0;
  fuse_session* session = nullptr;
  std::mutex inodesMutex;
  std::map<std::pair<dev_t, ino_t>, Inode*> inodes;
  std::mutex cacheMutex;
  std::map<std::pair<pid_t, ino_t>, Cached> caches;
  // Of every file, a number each change moves on: the server's change attribute.
  std::map<ino_t, uint64_t> versions;

  Cached& cacheOf(pid_t pid, ino_t ino) {
    auto [it, made] = caches.try_emplace({pid, ino});
    if (made) it->second.version = versions[ino];
    return it->second;
  }
};

Fs* fsOf(fuse_req_t req) { return static_cast<Fs*>(fuse_req_userdata(req)); }

Inode* inodeOf(fuse_req_t req, fuse_ino_t ino) {
  return ino == FUSE_ROOT_ID ? &fsOf(req)->root : reinterpret_cast<Inode*>(ino);
}

Handle* handleOf(fuse_file_info* fi) { return reinterpret_cast<Handle*>(fi->fh); }

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

pid_t clientOf(fuse_req_t req) { return fuse_req_ctx(req)->pid; }

bool caching(Fs* fs) { return fs->cacheSeconds > 0; }

// The client's copy of the file made coherent: forgotten when the file changed since it was
// taken (as a client compares the change attribute), kept otherwise.
void revalidate(Fs* fs, pid_t pid, ino_t ino) {
  std::lock_guard g(fs->cacheMutex);
  auto it = fs->caches.find({pid, ino});
  if (it != fs->caches.end() && it->second.version != fs->versions[ino]) fs->caches.erase(it);
}

// A change to the file made outside the written bytes (truncation, modes): every copy is old.
void changed(Fs* fs, pid_t pid, ino_t ino) {
  std::lock_guard g(fs->cacheMutex);
  ++fs->versions[ino];
  fs->caches.erase({pid, ino});
}

bool fresh(const Fs* fs, double at) { return at >= 0 && now() - at < fs->cacheSeconds; }

int statOf(int fd, struct stat* st) { return fstatat(fd, "", st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW); }

// The attributes as the client sees them: its own copy while fresh. Taken under the cache's
// mutex, which every write holds, so that they belong to the version the copy is stamped with
// (as a server's reply carries the change attribute with them): a size read before another's
// write and stamped after it would outlive that client's next lock.
int attrsFor(Fs* fs, pid_t pid, Inode* in, struct stat* st) {
  if (!caching(fs)) return statOf(in->fd, st) != 0 ? errno : 0;
  std::lock_guard g(fs->cacheMutex);
  if (statOf(in->fd, st) != 0) return errno;
  if (!S_ISREG(st->st_mode)) return 0;
  Cached& c = fs->cacheOf(pid, in->ino);
  if (fresh(fs, c.attrAt)) *st = c.st;
  else {
    c.st = *st;
    c.attrAt = now();
  }
  return 0;
}

// The inode of the back file `st` describes, one more lookup of it; `fd` (its O_PATH
// descriptor) is kept by a new inode and closed when one is known already.
Inode* inodeFor(Fs* fs, int fd, const struct stat& st) {
  std::lock_guard g(fs->inodesMutex);
  Inode*& in = fs->inodes[{st.st_dev, st.st_ino}];
  if (in) close(fd);
  else in = new Inode{fd, st.st_dev, st.st_ino, 0};
  ++in->lookups;
  return in;
}

void replyEntry(fuse_req_t req, Inode* parent, const char* name) {
  Fs* fs = fsOf(req);
  int fd = openat(parent->fd, name, O_PATH | O_NOFOLLOW);
  if (fd < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  struct stat st {};
  if (statOf(fd, &st) != 0) {
    int e = errno;
    close(fd);
    fuse_reply_err(req, e);
    return;
  }
  Inode* in = inodeFor(fs, fd, st);
  fuse_entry_param e{};
  e.ino = reinterpret_cast<fuse_ino_t>(in);
  e.attr = st;
  attrsFor(fs, clientOf(req), in, &e.attr);
  e.attr_timeout = 0;
  e.entry_timeout = 0;
  fuse_reply_entry(req, &e);
}

void forgetOne(Fs* fs, Inode* in, uint64_t n) {
  if (in == &fs->root) return;
  std::lock_guard g(fs->inodesMutex);
  in->lookups -= std::min(n, in->lookups);
  if (in->lookups == 0) {
    fs->inodes.erase({in->dev, in->ino});
    close(in->fd);
    delete in;
  }
}

// ---- operations -----------------------------------------------------------------------------

void opLookup(fuse_req_t req, fuse_ino_t parent, const char* name) { replyEntry(req, inodeOf(req, parent), name); }

void opForget(fuse_req_t req, fuse_ino_t ino, uint64_t n) {
  forgetOne(fsOf(req), inodeOf(req, ino), n);
  fuse_reply_none(req);
}

void opForgetMulti(fuse_req_t req, size_t count, fuse_forget_data* forgets) {
  for (size_t i = 0; i < count; ++i) forgetOne(fsOf(req), inodeOf(req, forgets[i].ino), forgets[i].nlookup);
  fuse_reply_none(req);
}

void opGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  struct stat st {};
  if (int e = attrsFor(fsOf(req), clientOf(req), inodeOf(req, ino), &st)) {
    fuse_reply_err(req, e);
    return;
  }
  fuse_reply_attr(req, &st, 0);
}

void opSetattr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int to_set, fuse_file_info* fi) {
  Inode* in = inodeOf(req, ino);
  const std::string p = procPath(in->fd);
  int rc = 0;
  if (to_set & FUSE_SET_ATTR_MODE) rc = chmod(p.c_str(), attr->st_mode);
  if (rc == 0 && (to_set & (FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID)))
    rc = fchownat(in->fd, "", (to_set & FUSE_SET_ATTR_UID) ? attr->st_uid : static_cast<uid_t>(-1),
                  (to_set & FUSE_SET_ATTR_GID) ? attr->st_gid : static_cast<gid_t>(-1), AT_EMPTY_PATH);
  if (rc == 0 && (to_set & FUSE_SET_ATTR_SIZE))
    rc = fi ? ftruncate(handleOf(fi)->fd, attr->st_size) : truncate(p.c_str(), attr->st_size);
  if (rc == 0 && (to_set & (FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME))) {
    timespec tv[2];
    tv[0].tv_nsec = tv[1].tv_nsec = UTIME_OMIT;
    if (to_set & FUSE_SET_ATTR_ATIME_NOW) tv[0].tv_nsec = UTIME_NOW;
    else if (to_set & FUSE_SET_ATTR_ATIME) tv[0] = attr->st_atim;
    if (to_set & FUSE_SET_ATTR_MTIME_NOW) tv[1].tv_nsec = UTIME_NOW;
    else if (to_set & FUSE_SET_ATTR_MTIME) tv[1] = attr->st_mtim;
    rc = utimensat(AT_FDCWD, p.c_str(), tv, 0);
  }
  if (rc != 0) {
    fuse_reply_err(req, errno);
    return;
  }
  if (to_set & FUSE_SET_ATTR_SIZE) changed(fsOf(req), clientOf(req), in->ino);
  opGetattr(req, ino, fi);
}

void opMkdir(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode) {
  Inode* p = inodeOf(req, parent);
  if (mkdirat(p->fd, name, mode) != 0) fuse_reply_err(req, errno);
  else replyEntry(req, p, name);
}

void opUnlink(fuse_req_t req, fuse_ino_t parent, const char* name) {
  fuse_reply_err(req, unlinkat(inodeOf(req, parent)->fd, name, 0) == 0 ? 0 : errno);
}

void opRmdir(fuse_req_t req, fuse_ino_t parent, const char* name) {
  fuse_reply_err(req, unlinkat(inodeOf(req, parent)->fd, name, AT_REMOVEDIR) == 0 ? 0 : errno);
}

void opRename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t newparent, const char* newname,
              unsigned int flags) {
  int rc = renameat2(inodeOf(req, parent)->fd, name, inodeOf(req, newparent)->fd, newname, flags);
  fuse_reply_err(req, rc == 0 ? 0 : errno);
}

void replyOpen(fuse_req_t req, Inode* in, int fd, fuse_file_info* fi, bool created) {
  Fs* fs = fsOf(req);
  fi->fh = reinterpret_cast<uint64_t>(new Handle{fd, in});
  fi->direct_io = 1;
  fi->keep_cache = 0;
  // Close-to-open: an open sees the file as the server has it.
  revalidate(fs, clientOf(req), in->ino);
  if (!created) fuse_reply_open(req, fi);
}

void opOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  Inode* in = inodeOf(req, ino);
  int fd = open(procPath(in->fd).c_str(), fi->flags & ~(O_NOFOLLOW | O_DIRECT));
  if (fd < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  replyOpen(req, in, fd, fi, false);
}

void opCreate(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, fuse_file_info* fi) {
  Inode* p = inodeOf(req, parent);
  int fd = openat(p->fd, name, (fi->flags | O_CREAT) & ~(O_NOFOLLOW | O_DIRECT), mode);
  if (fd < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  struct stat st {};
  fstat(fd, &st);
  // The entry as a lookup gives it, then the open on it.
  int pfd = openat(p->fd, name, O_PATH | O_NOFOLLOW);
  Inode* in = inodeFor(fsOf(req), pfd, st);
  replyOpen(req, in, fd, fi, true);
  fuse_entry_param e{};
  e.ino = reinterpret_cast<fuse_ino_t>(in);
  e.attr = st;
  fuse_reply_create(req, &e, fi);
}

void opRead(fuse_req_t req, fuse_ino_t, size_t size, off_t off, fuse_file_info* fi) {
  Fs* fs = fsOf(req);
  Handle* h = handleOf(fi);
  std::string out;
  if (!caching(fs)) {
    out.resize(size);
    ssize_t n = pread(h->fd, out.data(), size, off);
    if (n < 0) {
      fuse_reply_err(req, errno);
      return;
    }
    fuse_reply_buf(req, out.data(), static_cast<size_t>(n));
    return;
  }
  // The client reads no further than the size it believes, and from its own pages while fresh.
  struct stat st {};
  if (int e = attrsFor(fs, clientOf(req), h->inode, &st)) {
    fuse_reply_err(req, e);
    return;
  }
  uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(off) + size, static_cast<uint64_t>(st.st_size));
  std::lock_guard g(fs->cacheMutex);
  Cached& c = fs->cacheOf(clientOf(req), h->inode->ino);
  if (static_cast<uint64_t>(off) >= end) {
    fuse_reply_buf(req, nullptr, 0);
    return;
  }
  const uint64_t first = static_cast<uint64_t>(off) / kPage, last = (end - 1) / kPage;
  bool all = true;
  for (uint64_t p = first; p <= last && all; ++p) {
    auto it = c.pages.find(p);
    all = it != c.pages.end() && fresh(fs, it->second.first);
  }
  if (!all) {  // the pages of the range read again in one read
    // The reply brings the file's attributes, as a server's does: a changed file drops the
    // client's old pages, and its size is never older than the bytes it has read.
    const uint64_t version = fs->versions[h->inode->ino];
    if (c.version != version) {
      c.pages.clear();
      c.version = version;
    }
    if (statOf(h->inode->fd, &c.st) == 0) c.attrAt = now();
    else c.attrAt = -1;
    std::string span((last - first + 1) * kPage, '\0');
    ssize_t n = pread(h->fd, span.data(), span.size(), static_cast<off_t>(first * kPage));
    const uint64_t got = n > 0 ? static_cast<uint64_t>(n) : 0;
    const double t = now();
    for (uint64_t p = first; p <= last; ++p) {
      const uint64_t from = (p - first) * kPage;
      c.pages[p] = {t, from < got ? span.substr(from, std::min(kPage, got - from)) : std::string()};
    }
  }
  for (uint64_t at = static_cast<uint64_t>(off); at < end;) {
    const std::string& page = c.pages[at / kPage].second;
    const uint64_t in = at - at / kPage * kPage;
    if (in >= page.size()) break;  // the end of the file as this page saw it
    const uint64_t take = std::min<uint64_t>(page.size() - in, end - at);
    out.append(page, in, take);
    at += take;
  }
  fuse_reply_buf(req, out.data(), out.size());
}

void opWrite(fuse_req_t req, fuse_ino_t, const char* buf, size_t size, off_t off, fuse_file_info* fi) {
  Fs* fs = fsOf(req);
  Handle* h = handleOf(fi);
  std::lock_guard g(fs->cacheMutex);
  const uint64_t before = fs->versions[h->inode->ino];
  ssize_t n = pwrite(h->fd, buf, size, off);
  if (n < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  fs->versions[h->inode->ino] = before + 1;
  // The writer's own copy follows its write when it was current before it (as a client learns
  // from the reply's attributes); the others' stay as they were, now old.
  auto it = fs->caches.find({clientOf(req), h->inode->ino});
  if (it != fs->caches.end()) {
    Cached& c = it->second;
    if (c.version == before) c.version = before + 1;
    const uint64_t first = static_cast<uint64_t>(off) / kPage;
    const uint64_t last = (static_cast<uint64_t>(off) + static_cast<uint64_t>(n)) / kPage;
    for (uint64_t p = first; p <= last; ++p) c.pages.erase(p);
    if (c.attrAt >= 0) c.st.st_size = std::max<off_t>(c.st.st_size, off + n);
  }
  fuse_reply_write(req, static_cast<size_t>(n));
}

void opFlush(fuse_req_t req, fuse_ino_t, fuse_file_info*) { fuse_reply_err(req, 0); }

void opRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  Handle* h = handleOf(fi);
  close(h->fd);  // the open's locks go with its descriptor
  delete h;
  fuse_reply_err(req, 0);
}

void opFsync(fuse_req_t req, fuse_ino_t, int datasync, fuse_file_info* fi) {
  int fd = handleOf(fi)->fd;
  fuse_reply_err(req, (datasync ? fdatasync(fd) : fsync(fd)) == 0 ? 0 : errno);
}

void opOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  int fd = openat(inodeOf(req, ino)->fd, ".", O_RDONLY | O_DIRECTORY);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!d) {
    int e = errno;
    if (fd >= 0) close(fd);
    fuse_reply_err(req, e);
    return;
  }
  fi->fh = reinterpret_cast<uint64_t>(d);
  fuse_reply_open(req, fi);
}

void opReaddir(fuse_req_t req, fuse_ino_t, size_t size, off_t off, fuse_file_info* fi) {
  DIR* d = reinterpret_cast<DIR*>(fi->fh);
  seekdir(d, off);
  std::string buf(size, '\0');
  size_t used = 0;
  while (dirent* e = readdir(d)) {
    struct stat st {};
    st.st_ino = e->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
    size_t need = fuse_add_direntry(req, buf.data() + used, size - used, e->d_name, &st, telldir(d));
    if (need > size - used) break;
    used += need;
  }
  fuse_reply_buf(req, buf.data(), used);
}

void opReleasedir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  closedir(reinterpret_cast<DIR*>(fi->fh));
  fuse_reply_err(req, 0);
}

void opStatfs(fuse_req_t req, fuse_ino_t) {
  struct statvfs s {};
  if (fstatvfs(fsOf(req)->root.fd, &s) != 0) fuse_reply_err(req, errno);
  else fuse_reply_statfs(req, &s);
}

void opGetlk(fuse_req_t req, fuse_ino_t, fuse_file_info* fi, struct flock* lock) {
  lock->l_pid = 0;
  if (fcntl(handleOf(fi)->fd, F_OFD_GETLK, lock) != 0) fuse_reply_err(req, errno);
  else fuse_reply_lock(req, lock);
}

// A waiting lock waits on the back file; an interrupt of the waiting client (a signal, its death)
// or the end of the mount breaks the wait by a signal to the thread.
std::atomic<bool> stopping{false};
std::mutex waitersMutex;
std::set<pthread_t> waiters;

void onInterrupt(fuse_req_t, void* thread) { pthread_kill(*static_cast<pthread_t*>(thread), SIGUSR1); }

void opSetlk(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi, struct flock* lock, int sleep) {
  Fs* fs = fsOf(req);
  Handle* h = handleOf(fi);
  lock->l_pid = 0;
  pthread_t self = pthread_self();
  if (sleep) {
    std::lock_guard g(waitersMutex);
    waiters.insert(self);
    fuse_req_interrupt_func(req, onInterrupt, &self);
  }
  int rc = -1;
  for (;;) {
    if (sleep && (fuse_req_interrupted(req) || stopping)) {
      errno = EINTR;
      break;
    }
    rc = fcntl(h->fd, sleep ? F_OFD_SETLKW : F_OFD_SETLK, lock);
    if (rc == 0 || errno != EINTR || !sleep) break;
  }
  const int e = rc == 0 ? 0 : errno;
  if (sleep) {
    fuse_req_interrupt_func(req, nullptr, nullptr);
    std::lock_guard g(waitersMutex);
    waiters.erase(self);
  }
  if (rc == 0 && lock->l_type != F_UNLCK && caching(fs)) {
    revalidate(fs, clientOf(req), h->inode->ino);
    fuse_lowlevel_notify_inval_inode(fs->session, ino, -1, 0);
  }
  fuse_reply_err(req, e);
}

// SIGTERM (sent too when the starting process dies): the mount detached at once, every waiting
// lock broken, and the daemon ended even if a client never lets go.
void endOnSignal(fuse_session* se, std::string point, sigset_t set) {
  int sig = 0;
  sigwait(&set, &sig);
  stopping = true;
  if (umount2(point.c_str(), MNT_DETACH) != 0) {
    const std::string cmd = "fusermount3 -uz '" + point + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
  {
    std::lock_guard g(waitersMutex);
    for (pthread_t t : waiters) pthread_kill(t, SIGUSR1);
  }
  fuse_session_exit(se);
  sleep(2);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "kempa_testfs BACK MOUNTPOINT [--cache=SECONDS]\n");
    return 2;
  }
  Fs fs;
  for (int i = 3; i < argc; ++i)
    if (std::strncmp(argv[i], "--cache=", 8) == 0) fs.cacheSeconds = std::atof(argv[i] + 8);
  fs.root.fd = open(argv[1], O_PATH | O_DIRECTORY);
  if (fs.root.fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its mount with it
  struct sigaction wake {};
  wake.sa_handler = [](int) {};
  sigaction(SIGUSR1, &wake, nullptr);  // without SA_RESTART: it breaks a waiting lock
  fuse_lowlevel_ops ops{};
  ops.lookup = opLookup;
  ops.forget = opForget;
  ops.forget_multi = opForgetMulti;
  ops.getattr = opGetattr;
  ops.setattr = opSetattr;
  ops.mkdir = opMkdir;
  ops.unlink = opUnlink;
  ops.rmdir = opRmdir;
  ops.rename = opRename;
  ops.open = opOpen;
  ops.create = opCreate;
  ops.read = opRead;
  ops.write = opWrite;
  ops.flush = opFlush;
  ops.release = opRelease;
  ops.fsync = opFsync;
  ops.opendir = opOpendir;
  ops.readdir = opReaddir;
  ops.releasedir = opReleasedir;
  ops.statfs = opStatfs;
  ops.getlk = opGetlk;
  ops.setlk = opSetlk;
  const char* fargv[] = {argv[0], "-o", "fsname=kempa_testfs,default_permissions"};
  fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(fargv));
  fuse_session* se = fuse_session_new(&args, &ops, sizeof ops, &fs);
  if (!se) return 1;
  fs.session = se;
  int rc = 1;
  sigset_t ends;
  sigemptyset(&ends);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ends, sig);
  pthread_sigmask(SIG_BLOCK, &ends, nullptr);  // the session's threads leave them to the watcher
  std::thread(endOnSignal, se, std::string(argv[2]), ends).detach();
  {
    if (fuse_session_mount(se, argv[2]) == 0) {
      fuse_loop_config* cfg = fuse_loop_cfg_create();
      fuse_loop_cfg_set_max_threads(cfg, 64);
      rc = fuse_session_loop_mt(se, cfg);
      fuse_loop_cfg_destroy(cfg);
      fuse_session_unmount(se);
    }
  }
  fuse_session_destroy(se);
  return rc == 0 ? 0 : 1;
}
