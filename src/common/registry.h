// Modules started by name. Menus start every module through this registry, so a bar never
// depends on a module's header, and a bar whose module is not built yet still has a name.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace kempa {

struct Run;

class Registry {
 public:
  using Module = std::function<void(Run&)>;

  // Adds or replaces the module `name`.
  void add(const std::string& name, Module m) { modules_[name] = std::move(m); }
  bool has(const std::string& name) const { return modules_.count(name) != 0; }
  // Runs the module; returns false (running nothing) when no module has that name.
  bool start(const std::string& name, Run& run) const;

 private:
  std::map<std::string, Module> modules_;  // name -> entry
};

}  // namespace kempa
