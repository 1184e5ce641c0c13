#include "platform/base/fsname.h"

#include <algorithm>

namespace kempa {

std::string lowerAscii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string upperAscii(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool equalNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && lowerAscii(a) == lowerAscii(b);
}

bool matchNoCase(const std::string& pattern, const std::string& name) {
  std::string p = lowerAscii(pattern), n = lowerAscii(name);
  size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

std::optional<fs::path> findNoCase(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::path exact = dir.empty() ? fs::path(name) : dir / name;
  if (fs::exists(exact, ec)) return exact;
  fs::path where = dir.empty() ? fs::path(".") : dir;
  for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (equalNoCase(entry, name)) return dir.empty() ? fs::path(entry) : dir / entry;
  }
  return std::nullopt;
}

fs::path resolveNoCase(const fs::path& base, const std::string& name) {
  fs::path rel(name);
  fs::path cur = rel.is_absolute() ? rel.root_path() : base;
  bool missing = false;
  for (const auto& part : rel.relative_path()) {
    std::string s = part.string();
    if (s.empty() || s == ".") continue;
    if (!missing) {
      if (auto hit = findNoCase(cur, s)) {
        cur = *hit;
        continue;
      }
      missing = true;
    }
    cur = cur.empty() ? fs::path(lowerAscii(s)) : cur / lowerAscii(s);
  }
  return cur;
}

std::vector<std::string> listNoCase(const fs::path& dir, const std::string& pattern) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::path where = dir.empty() ? fs::path(".") : dir;
  for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (matchNoCase(pattern, entry)) out.push_back(entry);
  }
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return lowerAscii(a) < lowerAscii(b);
  });
  return out;
}

}  // namespace kempa
