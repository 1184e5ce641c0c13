#include "testkit/testkit.h"

#include "platform/base/error.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace kempa::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "kempa-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

int errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

void writeFile(const fs::path& file, const std::string& text) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

RunFixture::RunFixture() {
  work_ = root_.path() / "work";
  data_ = root_.path() / "data";
  fs::create_directories(work_);
  fs::create_directories(data_);
  run_.workdir = work_;
  run_.retea = "n";
  run_.clock = &clock_;
}

void RunFixture::networkMode() {
  run_.retea = "d";
  run_.cale = data_.string() + "/";
  run_.settings.setCalesrv(run_.cale);
}

}  // namespace kempa::test
