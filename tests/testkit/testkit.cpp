#include "testkit/testkit.h"

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/table/table.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

std::string runCommand(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = ::pclose(p);
  if (rc != 0) out += "\nexit " + std::to_string(rc);
  return out;
}

void makeTable(const fs::path& file, const std::vector<table::Field>& fields,
               const std::vector<table::TagSpec>& tags, const std::vector<std::vector<std::string>>& rows) {
  table::Table t = table::Table::create(file, fields, tags);
  for (const auto& r : rows) {
    t.appendBlank();
    for (size_t i = 0; i < r.size(); ++i) {
      if (fields[i].type == table::FieldType::Numeric) t.setNum(static_cast<int>(i), Decimal::parse(r[i]));
      else t.setStr(static_cast<int>(i), r[i]);
    }
  }
  t.close();
}

std::vector<std::string> tableRows(const fs::path& file) {
  std::vector<std::string> out;
  table::Table t = table::Table::open(file, {table::Access::Shared, true});
  for (long r = 1; r <= t.recordCount(); ++r) {
    t.go(r);
    std::string line = t.deleted() ? "*" : "";
    for (int i = 0; i < t.fieldCount(); ++i) {
      bool number = t.fields()[static_cast<size_t>(i)].type == table::FieldType::Numeric;
      line += (i ? "|" : "") + (number ? trim(t.str(i)) : rtrim(t.str(i)));
    }
    out.push_back(line);
  }
  return out;
}

OtherProcess::OtherProcess(const std::function<std::shared_ptr<void>()>& take) {
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    char ok = 'n';
    std::shared_ptr<void> kept;
    try {
      kept = take();
      if (kept) ok = 'y';
    } catch (...) {
    }
    if (write(up[1], &ok, 1) != 1) _exit(2);
    char c;
    if (read(down[0], &c, 1) != 1) _exit(3);
    kept.reset();
    _exit(0);
  }
  close(up[1]);
  close(down[0]);
  up_ = up[0];
  down_ = down[1];
  char c = 'n';
  if (read(up_, &c, 1) != 1) c = 'n';
  holding_ = c == 'y';
}

OtherProcess::~OtherProcess() {
  char c = 'x';
  if (write(down_, &c, 1) != 1) {
  }
  close(up_);
  close(down_);
  int st;
  waitpid(pid_, &st, 0);
}

int inChild(const std::function<void()>& fn) {
  pid_t pid = fork();
  if (pid == 0) {
    try {
      fn();
    } catch (...) {
      _exit(9);
    }
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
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
