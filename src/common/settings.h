// The settings of the system: the network data path `calesrv` and one access code per role.
// The file is TOML ("kempa.toml" in the working directory, or the file named by KEMPA_SETTINGS).
// Access codes are kept only as salted password hashes; a code in the clear never reaches the
// file, a log or the screen.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/roles.h"
#include "platform/table/table.h"

namespace kempa {

inline constexpr const char* kSettingsFile = "kempa.toml";
inline constexpr const char* kSettingsEnv = "KEMPA_SETTINGS";
inline constexpr size_t kMaxCodeLength = 10;

class Settings {
 public:
  // Where the settings file of a run started in `workdir` lies.
  static std::filesystem::path locate(const std::filesystem::path& workdir);

  // Reads the file; a missing, unreadable or malformed file throws Error(kSettings) whose
  // message names the file and, for a syntax or value fault, the line and column, with what is
  // wrong there in Romanian.
  static Settings load(const std::filesystem::path& file);

  // Writes the file whole (to a temporary beside it, then renamed over it).
  void save(const std::filesystem::path& file) const;

  const std::string& calesrv() const { return calesrv_; }
  // Must be empty or end with a path separator; throws Error(kSettings) otherwise.
  void setCalesrv(const std::string& path);

  // Lower-cased, with surrounding blanks removed: how a typed code is compared.
  static std::string normalizeCode(const std::string& typed);

  // Sets the role's code from its typed text. Refuses (Error kAccessCode) an empty code, one
  // longer than 10 characters, and one equal to another role's code.
  void setCode(Role role, const std::string& typed);

  // The role whose code equals the typed text in full (after normalizing), if any.
  std::optional<Role> roleForCode(const std::string& typed) const;

  bool hasCode(Role role) const { return hashes_.count(role) != 0; }

  // `server_fisiere`: whether the data directory lies on a file server ("da"), on a local disk
  // ("nu"), or as its file system says ("auto", the default).
  table::Road road() const { return road_; }
  void setRoad(table::Road road) { road_ = road; }

 private:
  std::string calesrv_;               // network data path, ends with "/"
  std::map<Role, std::string> hashes_;  // role -> salted hash of its code
  table::Road road_ = table::Road::Auto;
};

}  // namespace kempa
