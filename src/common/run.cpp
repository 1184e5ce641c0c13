#include "common/run.h"

#include "platform/base/fsname.h"

namespace kempa {

namespace {
std::filesystem::path under(const std::filesystem::path& workdir, const std::string& prefix) {
  if (prefix.empty()) return workdir;
  std::filesystem::path p(prefix);
  return p.is_absolute() ? p : workdir / p;
}
}  // namespace

std::filesystem::path Run::dataDir() const { return under(workdir, cale); }
std::filesystem::path Run::batchDir() const { return under(workdir, cales); }

std::filesystem::path Run::shared(const std::string& name) const {
  return resolveNoCase(dataDir(), name);
}

std::filesystem::path Run::local(const std::string& name) const {
  return resolveNoCase(workdir, name);
}

}  // namespace kempa
