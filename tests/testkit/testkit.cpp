#include "testkit/testkit.h"

#include "platform/base/error.h"
#include "platform/table/table.h"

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

std::vector<std::string> tableRows(const fs::path& file) {
  std::vector<std::string> out;
  table::Table t = table::Table::open(file, {table::Access::Shared, true});
  for (long r = 1; r <= t.recordCount(); ++r) {
    t.go(r);
    std::string line = t.deleted() ? "*" : "";
    for (int i = 0; i < t.fieldCount(); ++i) {
      std::string v = t.str(i);
      size_t a = v.find_first_not_of(' ');
      size_t e = v.find_last_not_of(' ');
      if (t.fields()[static_cast<size_t>(i)].type == table::FieldType::Numeric)
        v = a == std::string::npos ? "" : v.substr(a, e - a + 1);
      else
        v = e == std::string::npos ? "" : v.substr(0, e + 1);
      line += (i ? "|" : "") + v;
    }
    out.push_back(line);
  }
  return out;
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
