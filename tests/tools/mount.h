// A mount of the test file system over a fresh folder, for the span of one object: unmounted and
// its daemon ended when the object goes, however the test ends (and by the daemon itself when
// the process that started it dies).
#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace kempa::test {

class Mount {
 public:
  static constexpr unsigned long kFuseMagic = 0x65735546;

  // Mounts `back` on a new folder beside it; `cacheSeconds` 0 passes everything through.
  Mount(const std::filesystem::path& back, double cacheSeconds) : point_(back.string() + ".mnt") {
    std::filesystem::create_directories(point_);
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return;
    const std::string cache = "--cache=" + std::to_string(cacheSeconds);
    const std::string b = back.string(), p = point_.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(KEMPA_TESTFS, KEMPA_TESTFS, b.c_str(), p.c_str(), cache.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 500 && !up(); ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Mount() {
    if (pid_ <= 0) return;
    // Detached at once even while files are open; the daemon then ends.
    if (::umount2(point_.c_str(), MNT_DETACH) != 0) {
      const std::string cmd = "fusermount3 -uz '" + point_.string() + "' 2>/dev/null";
      if (std::system(cmd.c_str()) != 0) {
      }
    }
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;

  bool up() const {
    struct statfs s {};
    return pid_ > 0 && ::statfs(point_.c_str(), &s) == 0 && static_cast<unsigned long>(s.f_type) == kFuseMagic;
  }
  const std::filesystem::path& path() const { return point_; }

 private:
  std::filesystem::path point_;
  pid_t pid_ = -1;
};

}  // namespace kempa::test
