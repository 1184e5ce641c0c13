#include "common/registry.h"

#include "common/run.h"
#include "platform/screen/message.h"

namespace kempa {

namespace {
constexpr const char* kNotYetBefore = "Modulul '";
constexpr const char* kNotYetAfter = "' nu este inca disponibil";
}  // namespace

bool Registry::start(const std::string& name, Run& run, const Args& args) const {
  auto it = modules_.find(name);
  if (it == modules_.end()) return false;
  it->second(run, args);
  return true;
}

bool startModule(Run& run, const std::string& name, const Registry::Args& args) {
  if (run.modules && run.modules->start(name, run, args)) return true;
  screen::tell(*run.terminal, {kNotYetBefore + name + kNotYetAfter}, false);
  return false;
}

}  // namespace kempa
