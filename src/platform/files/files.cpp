#include "platform/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/base/error.h"
#include "platform/base/fsname.h"
#include "platform/screen/encoding.h"

namespace kempa::files {

namespace {

std::string shown(const fs::path& p) { return p.filename().string(); }

[[noreturn]] void fail(int number, const std::string& text, const fs::path& p,
                       const std::string& op) {
  throw Error(number, text + " " + quote(shown(p)), op);
}

// A file written beside its target and renamed over it when complete.
class AtomicFile {
 public:
  explicit AtomicFile(const fs::path& target) : target_(target) {
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    fd_ = mkstemp(tmpl.data());
    if (fd_ < 0) fail(kempa::err::kFileWrite, "Eroare la scriere", target_, "write");
    temp_ = tmpl;
    fchmod(fd_, 0644);
  }
  ~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!done_) {
      std::error_code ec;
      fs::remove(temp_, ec);
    }
  }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void write(std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail(kempa::err::kFileWrite, "Eroare la scriere", target_, "write");
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  void commit() {
    close(true);
    place();
  }
  // Ends the writing, flushed to disk first when `sync`.
  void close(bool sync) {
    if ((sync && ::fsync(fd_) != 0) || ::close(fd_) != 0) {
      fd_ = -1;
      fail(kempa::err::kFileWrite, "Eroare la scriere", target_, "write");
    }
    fd_ = -1;
  }
  // Renames the written file over the target.
  void place() {
    std::error_code ec;
    fs::rename(temp_, target_, ec);
    if (ec) fail(kempa::err::kFileWrite, "Eroare la scriere", target_, "write");
    done_ = true;
  }

 private:
  fs::path target_;
  fs::path temp_;
  int fd_ = -1;
  bool done_ = false;
};

}  // namespace

bool fileExists(const fs::path& dir, const std::string& name) {
  auto hit = findNoCase(dir, name);
  std::error_code ec;
  return hit && fs::is_regular_file(*hit, ec);
}

bool fileExists(const fs::path& file) {
  return fileExists(file.parent_path(), file.filename().string());
}

std::vector<std::string> listFiles(const fs::path& dir, const std::string& pattern) {
  std::vector<std::string> out;
  for (auto& name : listNoCase(dir, pattern)) {
    std::error_code ec;
    if (fs::is_regular_file((dir.empty() ? fs::path(".") : dir) / name, ec)) out.push_back(name);
  }
  return out;
}

fs::path locate(const fs::path& file) {
  std::string name = file.filename().string();
  if (auto hit = findNoCase(file.parent_path(), name)) return *hit;
  return file.parent_path() / lowerAscii(name);
}

void copyFile(const fs::path& from, const fs::path& to) {
  fs::path src = locate(from);
  std::error_code ec;
  if (!fs::is_regular_file(src, ec)) fail(kempa::err::kFileMissing, "Fisier inexistent", from, "copy");
  std::ifstream in(src, std::ios::binary);
  if (!in) fail(kempa::err::kFileRead, "Eroare la citire", src, "copy");
  AtomicFile out(locate(to));
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    if (in.gcount() > 0) out.write(std::string_view(buf.data(), static_cast<size_t>(in.gcount())));
  }
  if (in.bad()) fail(kempa::err::kFileRead, "Eroare la citire", src, "copy");
  out.commit();
}

bool deleteFile(const fs::path& file) {
  auto hit = findNoCase(file.parent_path(), file.filename().string());
  if (!hit) return false;
  std::error_code ec;
  if (!fs::remove(*hit, ec) || ec) fail(kempa::err::kFileWrite, "Nu se poate sterge", *hit, "delete");
  return true;
}

void renameFile(const fs::path& from, const fs::path& to) {
  fs::path src = locate(from);
  std::error_code ec;
  if (!fs::exists(src, ec)) fail(kempa::err::kFileMissing, "Fisier inexistent", from, "rename");
  fs::path dst = locate(to);
  fs::rename(src, dst, ec);
  if (ec == std::errc::cross_device_link) {
    copyFile(src, dst);
    deleteFile(src);
    return;
  }
  if (ec) fail(kempa::err::kFileWrite, "Nu se poate redenumi", src, "rename");
}

std::string readBytes(const fs::path& file) {
  fs::path src = locate(file);
  std::error_code ec;
  if (!fs::is_regular_file(src, ec)) fail(kempa::err::kFileMissing, "Fisier inexistent", file, "read");
  std::ifstream in(src, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!in && !in.eof()) fail(kempa::err::kFileRead, "Eroare la citire", src, "read");
  return ss.str();
}

void writeBytes(const fs::path& file, std::string_view bytes) {
  AtomicFile out(locate(file));
  out.write(bytes);
  out.commit();
}

bool isUtf8(std::string_view s) {
  bool high = false;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    high = true;
    size_t n = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
    if (n == 0 || i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return high;
}

std::string readText(const fs::path& file) {
  std::string bytes = readBytes(file);
  return isUtf8(bytes) ? screen::fromUtf8(bytes) : bytes;
}

void writeText(const fs::path& file, std::string_view text) { writeBytes(file, screen::toUtf8(text)); }

void writeTexts(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  std::map<std::string, std::string> present;  // lower-cased name -> the name on disk
  for (const std::string& n : listNoCase(dir, "*")) present.emplace(lowerAscii(n), n);
  std::vector<std::unique_ptr<AtomicFile>> out;
  for (const auto& [name, text] : files) {
    auto hit = present.find(lowerAscii(name));
    out.push_back(std::make_unique<AtomicFile>(dir / (hit == present.end() ? lowerAscii(name) : hit->second)));
    out.back()->write(screen::toUtf8(text));
    out.back()->close(false);
  }
  // One flush of the file system for every file, before any target is replaced.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0 || ::syncfs(fd) != 0) {
    if (fd >= 0) ::close(fd);
    fail(kempa::err::kFileWrite, "Eroare la scriere", dir, "write");
  }
  for (auto& f : out) f->place();
  ::fsync(fd);
  ::close(fd);
}

namespace {

// Mount points are written with octal escapes for blanks and the like ("\040").
std::string unescapeMount(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool under(const fs::path& p, const fs::path& root) {
  auto pi = p.begin();
  for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi)
    if (pi == p.end() || *pi != *ri) return false;
  return pi != p.end();  // strictly below the root
}

}  // namespace

std::optional<fs::path> findRemovable(const RemovableSearch& search) {
  std::ifstream in(search.mounts);
  std::vector<fs::path> points;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string dev, point;
    if (ls >> dev >> point) points.emplace_back(unescapeMount(point));
  }
  for (const auto& root : search.roots) {
    std::vector<fs::path> hits;
    for (const auto& p : points)
      if (under(p, root)) hits.push_back(p);
    std::sort(hits.begin(), hits.end());
    if (!hits.empty()) return hits.front();
  }
  return std::nullopt;
}

fs::path copyToRemovable(const fs::path& file, const RemovableSearch& search) {
  auto drive = findRemovable(search);
  if (!drive) throw Error(err::kNoRemovable, "Nu este montata nicio unitate amovibila ''", "copy");
  if (::access(drive->c_str(), W_OK) != 0)
    throw Error(err::kRemovableWrite, "Unitatea amovibila nu permite scrierea " + quote(drive->string()),
                "copy");
  fs::path src = locate(file);
  fs::path dst = *drive / lowerAscii(src.filename().string());
  try {
    copyFile(src, dst);
  } catch (const Error& e) {
    if (e.number() == kempa::err::kFileMissing) throw;
    throw Error(err::kRemovableWrite, "Unitatea amovibila nu permite scrierea " + quote(drive->string()),
                "copy");
  }
  return dst;
}

}  // namespace kempa::files
