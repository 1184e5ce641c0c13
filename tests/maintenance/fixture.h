// Scenario tests of the maintenance operations: a run over a fresh working directory with the
// scripted terminal, a registry, and the catalogue's tables made with chosen rows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <vector>

#include "common/registry.h"
#include "install/catalogue.h"
#include "platform/screen/key.h"
#include "platform/screen/scripted_terminal.h"
#include "platform/table/file.h"
#include "testkit/testkit.h"

namespace kempa::maintenance::test {

namespace key = kempa::screen::key;

class Maintenance : public kempa::test::RunFixture {
 protected:
  explicit Maintenance(int rows = 34);

  // Table `name` of the catalogue with `rows` (fields in the catalogue's order), under the data
  // path, or in the working directory when `local`.
  void make(const std::string& name, const std::vector<install::Row>& rows, bool local = false);
  // A batch "lot" + code of the working directory, made from the template's definition.
  void makeBatch(const std::string& code, const std::vector<install::Row>& rows);
  // The pending table "var" + code under the data path.
  void makePending(const std::string& code, const std::vector<install::Row>& rows);
  std::filesystem::path batchFile(const std::string& code) const { return run_.workdir / ("lot" + code + ".dbf"); }
  std::filesystem::path pendingFile(const std::string& code) const { return run_.dataDir() / ("var" + code + ".dbf"); }
  std::vector<std::string> rows(const std::filesystem::path& file) const { return kempa::test::tableRows(file); }
  // Every picture seen, for failure messages.
  std::string seen() const;

  screen::ScriptedTerminal term_;
  install::Catalogue cat_;
  Registry modules_;
};

// A batch row: unit, form 21, type 01, code, codsort, nrval, octv, octbl and the amounts.
install::Row batchRow(const std::string& sect, const std::string& ord, const std::string& code,
                      const std::string& nrval, const std::string& octv, std::vector<std::string> vals = {},
                      const std::string& codsort = "", const std::string& octbl = "n");

// Stops this process at the `nth` probe of kind `what` ("write", "rename") whose file name
// contains `part`: set the three, then install `hook` as the engine's probe in a child.
struct Kill {
  static inline const char* what = nullptr;
  static inline std::string part;
  static inline int nth = 0;
  static void hook(const char* w, const std::filesystem::path& f, uint64_t, table::probe::Phase ph) {
    if (ph == table::probe::Phase::Before && std::string(w) == what &&
        f.filename().string().find(part) != std::string::npos && --nth == 0)
      _exit(7);
  }
};

}  // namespace kempa::maintenance::test
