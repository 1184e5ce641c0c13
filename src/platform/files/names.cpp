#include "platform/files/names.h"

#include "platform/base/fsname.h"

namespace kempa::files {

namespace {

constexpr const char* kBlank = "Nu ati tastat numele fisierului!";
constexpr const char* kDirectory = "Numele fisierului nu poate contine directoare!";
constexpr const char* kBadChar = "Caracter nepermis in numele fisierului: ";
constexpr const char* kReserved = "Numele este al unei tabele a sistemului: ";
constexpr const char* kTableExt = "Extensie rezervata tabelelor: ";

bool allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

std::string trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

NameCheck refuse(std::string message) { return {false, {}, std::move(message)}; }

}  // namespace

NameCheck checkName(std::string_view typed, const NameRules& rules) {
  std::string name = trimmed(typed);
  if (name.empty()) return refuse(kBlank);
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find(':') != std::string::npos)
    return refuse(kDirectory);
  for (char c : name)
    if (!allowed(c)) return refuse(std::string(kBadChar) + "'" + std::string(1, c) + "'");
  // "." alone, "..", ".profile": hidden or outside the directory.
  if (name.front() == '.' || name.find("..") != std::string::npos) return refuse(kDirectory);

  std::string stem = name.substr(0, name.find('.'));
  for (const auto& r : rules.reserved)
    if (matchNoCase(r, stem)) return refuse(kReserved + lowerAscii(stem));

  if (name.back() == '.') {
    name.pop_back();  // explicitly without extension
  } else if (name.find('.') == std::string::npos) {
    name += rules.extension;
  }
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    std::string ext = lowerAscii(name.substr(dot));
    if (ext == ".dbf" || ext == ".cdx" || ext == ".fpt") return refuse(kTableExt + ext);
  }
  return {true, lowerAscii(name), {}};
}

std::string givenName(std::string_view name) {
  std::string s(name);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace kempa::files
