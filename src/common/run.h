// The run: the values that live from login to exit, and the doors through which modules reach
// the outside (working directory, settings, terminal, clock, printer, files). One Run is made by
// the main program and handed to every module; there are no globals.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/roles.h"
#include "common/settings.h"
#include "platform/base/clock.h"

namespace kempa {

class Error;
class Registry;
struct Run;
namespace screen { class Terminal; }
namespace report { class Printer; }

// Shows a failure: the error, the failed operation as the module writes it, the module's name.
using ErrorHandler =
    std::function<void(Run&, const Error&, const std::string& operation, const std::string& module)>;

struct Run {
  // Run-wide values.
  std::string cale;             // data path prefix: calesrv in network mode, empty otherwise
  std::string cales;            // batch path prefix of the verification; empty = working directory
  std::optional<Role> parol;    // the role of the login
  std::string retea;            // "d" network, "n" single-user (tests ignore case)
  std::string rascen;           // "DA" / "NU": whether the ordinary centralisation may run
  int bifa = 0;                 // 1 while main bar P is open to every role
  int bifa1 = 0;                // 1 after a preparation of this run gathered a batch
  int bifa2 = 0;                // 1 after a fusion of this run
  int varer = 0;                // the error flag
  bool stopChain = false;       // a period check asks the verification to end its chain

  // Doors to the outside; the pointers are owned by whoever made the Run and outlive it.
  std::filesystem::path workdir;        // the directory the program was started in
  Settings settings;
  screen::Terminal* terminal = nullptr;
  Clock* clock = nullptr;
  report::Printer* printer = nullptr;
  const Registry* modules = nullptr;    // modules started by name from the menus

  // The error handler a module installed (see common/guard.h), and the one that serves when
  // none is installed; `module` names the module whose installation is in force.
  ErrorHandler onerror;
  ErrorHandler fallback;
  std::string module;

  bool network() const { return retea == "d" || retea == "D"; }

  // The data path as a directory: `cale` (relative to the working directory if relative), or
  // the working directory when `cale` is empty.
  std::filesystem::path dataDir() const;
  // The batch directory of the verification: `cales`, or the working directory.
  std::filesystem::path batchDir() const;

  // A shared table or layout under the data path, found without regard to case; a name not
  // yet there comes back lower-cased.
  std::filesystem::path shared(const std::string& name) const;
  // A batch or working table in the working directory, found the same way.
  std::filesystem::path local(const std::string& name) const;
};

}  // namespace kempa
