// Modules started by name. Menus start every module through this registry, so a bar never
// depends on a module's header, and a bar whose module is not built yet still has a name.
// A module that takes arguments (the central update's variant and batch number) is added and
// started with them as texts, in the order its Part gives.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kempa {

struct Run;

class Registry {
 public:
  using Module = std::function<void(Run&)>;
  using Args = std::vector<std::string>;
  using ModuleWithArgs = std::function<void(Run&, const Args&)>;

  // Adds or replaces the module `name`.
  void add(const std::string& name, Module m) {
    modules_[name] = [m = std::move(m)](Run& run, const Args&) { m(run); };
  }
  void add(const std::string& name, ModuleWithArgs m) { modules_[name] = std::move(m); }
  bool has(const std::string& name) const { return modules_.count(name) != 0; }
  // Runs the module; returns false (running nothing) when no module has that name.
  bool start(const std::string& name, Run& run) const { return start(name, run, {}); }
  bool start(const std::string& name, Run& run, const Args& args) const;

 private:
  std::map<std::string, ModuleWithArgs> modules_;  // name -> entry
};

// Starts `name` through the run's registry; a module not built yet says so in a message window
// ("Modulul '...' nu este inca disponibil") and returns false. Needs run.terminal.
bool startModule(Run& run, const std::string& name, const Registry::Args& args = {});

}  // namespace kempa
