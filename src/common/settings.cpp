#include "common/settings.h"

#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <toml++/toml.h>

#include "platform/base/error.h"
#include "platform/base/fsname.h"

namespace kempa {
namespace fs = std::filesystem;

namespace {

// The file, line and column of a fault, and what is wrong there in Romanian.
[[noreturn]] void fail(const fs::path& file, const std::string& what, const toml::source_region& at = {}) {
  std::string where = file.string();
  if (at.begin.line > 0) where += ":" + std::to_string(at.begin.line) + ":" + std::to_string(at.begin.column);
  throw Error(err::kSettings, "Fisier de setari incorect " + quote(where) + ": " + what, "setari");
}

// The parser's fault told in Romanian; its own English words stay out of the message.
std::string syntaxFault(std::string_view parser) {
  auto has = [&](std::string_view w) { return parser.find(w) != std::string_view::npos; };
  if (has("cannot redefine")) return "nume definit de doua ori";
  if (has("table header")) return "antet de sectiune gresit (lipseste ']')";
  if (has("expected '='")) return "lipseste '=' dupa nume";
  if (has("parsing string")) return "text gresit intre ghilimele";
  if (has("expected value") || has("value type")) return "valoare lipsa sau gresita (textul se scrie intre ghilimele)";
  if (has("expected a comment or whitespace")) return "text in plus dupa valoare";
  return "sintaxa gresita";
}

void initSodium() {
  if (sodium_init() < 0) throw Error(err::kSettings, "Biblioteca criptografica nu porneste", "setari");
}

std::string hashCode(const std::string& code) {
  initSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, code.data(), code.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw Error(err::kAccessCode, "Memorie insuficienta la codificarea parolei", "setari");
  return out;
}

bool verifyCode(const std::string& hash, const std::string& code) {
  initSodium();
  return crypto_pwhash_str_verify(hash.c_str(), code.data(), code.size()) == 0;
}

}  // namespace

fs::path Settings::locate(const fs::path& workdir) {
  if (const char* env = std::getenv(kSettingsEnv); env && *env) return fs::path(env);
  return workdir / kSettingsFile;
}

void Settings::setCalesrv(const std::string& path) {
  if (!path.empty() && path.back() != '/')
    throw Error(err::kSettings, "calesrv trebuie sa se termine cu '/'", "setari");
  calesrv_ = path;
}

Settings Settings::load(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    throw Error(err::kSettings, "Fisier de setari inexistent " + quote(file.string()), "setari");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error(err::kSettings, "Fisier de setari necitibil " + quote(file.string()), "setari");
  std::stringstream ss;
  ss << in.rdbuf();
  toml::table t;
  try {
    t = toml::parse(ss.str(), file.string());
  } catch (const toml::parse_error& e) {
    fail(file, syntaxFault(e.description()), e.source());
  }
  Settings s;
  if (auto node = t.get("calesrv")) {
    auto v = node->value<std::string>();
    if (!v) fail(file, "calesrv trebuie sa fie text", node->source());
    if (!v->empty() && v->back() != '/') fail(file, "calesrv trebuie sa se termine cu '/'", node->source());
    s.calesrv_ = *v;
  }
  if (auto node = t.get("server_fisiere")) {
    auto v = node->value<std::string>();
    if (!v || (*v != "auto" && *v != "da" && *v != "nu"))
      fail(file, "server_fisiere trebuie sa fie \"auto\", \"da\" sau \"nu\"", node->source());
    s.road_ = *v == "da" ? table::Road::FileServer : *v == "nu" ? table::Road::Local : table::Road::Auto;
  }
  if (auto node = t.get("coduri")) {
    auto* codes = node->as_table();
    if (!codes) fail(file, "[coduri] trebuie sa fie o sectiune", node->source());
    for (auto&& [k, v] : *codes) {
      auto role = roleFromKey(std::string(k.str()));
      if (!role) fail(file, "rol necunoscut " + quote(std::string(k.str())), k.source());
      auto h = v.value<std::string>();
      if (!h || h->rfind("$argon2", 0) != 0)
        fail(file, "cod de acces necodificat pentru " + roleKey(*role), v.source());
      s.hashes_[*role] = *h;
    }
  }
  return s;
}

void Settings::save(const fs::path& file) const {
  toml::table codes;
  for (Role r : kAllRoles)
    if (auto it = hashes_.find(r); it != hashes_.end()) codes.insert(roleKey(r), it->second);
  toml::table t;
  t.insert("calesrv", calesrv_);
  if (road_ != table::Road::Auto) t.insert("server_fisiere", road_ == table::Road::FileServer ? "da" : "nu");
  t.insert("coduri", codes);
  fs::path tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << "# Setarile KEMPA. Codurile de acces se schimba cu: kempa --set-code ROL\n" << t << "\n";
    out.flush();
    if (!out) throw Error(err::kFileWrite, "Nu se poate scrie " + quote(tmp.string()), "setari");
  }
  std::error_code ec;
  fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, ec);
  fs::rename(tmp, file, ec);
  if (ec) throw Error(err::kFileWrite, "Nu se poate scrie " + quote(file.string()), "setari");
}

std::string Settings::normalizeCode(const std::string& typed) {
  size_t b = typed.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = typed.find_last_not_of(" \t\r\n");
  return lowerAscii(typed.substr(b, e - b + 1));
}

void Settings::setCode(Role role, const std::string& typed) {
  std::string code = normalizeCode(typed);
  if (code.empty()) throw Error(err::kAccessCode, "Codul de acces este gol", "setari");
  if (code.size() > kMaxCodeLength)
    throw Error(err::kAccessCode, "Codul de acces are peste 10 caractere", "setari");
  for (auto& [r, h] : hashes_)
    if (r != role && verifyCode(h, code))
      throw Error(err::kAccessCode, "Codul de acces este al altui rol " + quote(roleKey(r)), "setari");
  hashes_[role] = hashCode(code);
}

std::optional<Role> Settings::roleForCode(const std::string& typed) const {
  std::string code = normalizeCode(typed);
  if (code.empty() || code.size() > kMaxCodeLength) return std::nullopt;
  for (auto& [r, h] : hashes_)
    if (verifyCode(h, code)) return r;
  return std::nullopt;
}

}  // namespace kempa
