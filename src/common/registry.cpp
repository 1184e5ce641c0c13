#include "common/registry.h"

namespace kempa {

bool Registry::start(const std::string& name, Run& run) const {
  auto it = modules_.find(name);
  if (it == modules_.end()) return false;
  it->second(run);
  return true;
}

}  // namespace kempa
