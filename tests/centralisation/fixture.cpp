/*
 * Builds the tables and batches that the centralisation tests start from and reads tables back as
 * text. Rows go in through the catalogue's definitions, with batchRow widening a short V to the
 * full layout; shortRows turns records into strings, and row gives the string expected for a V.
 * Network mode has to be chosen before install(), because it decides which data directory is
 * filled. killedAt runs a step in a child process that dies midway, so the parent judges it by the
 * files left on disk.
 */
#include "fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "install/installer.h"
#include "platform/table/table.h"

namespace kempa::centralisation::test {

namespace tb = kempa::table;
namespace fs = std::filesystem;

// SIGKILL cannot be caught, so no destructor or handler of the child tidies up. Keys queued inside
// `fn` stay in the child's copy of the terminal.
bool killedAt(long at, const std::function<void(const std::function<void(long)>&)>& fn) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 2);
    dup2(null, 1);
    fn([at](long p) {
      if (p == at) kill(getpid(), SIGKILL);
    });
    // Reached when no probe matched; _exit keeps the child from running the remaining tests, and
    // the parent then gets false.
    _exit(3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

Centralisation::Centralisation() : term_(clock_), cat_(install::systemCatalogue()) {
  run_.terminal = &term_;
  run_.parol = Role::administrator;
}

void Centralisation::make(const std::string& name, const std::vector<install::Row>& rows, const fs::path& dir) {
  const install::TableDef* def = cat_.find(name);
  ASSERT_NE(def, nullptr) << name;
  tb::Table t = install::createTable(*def, dir / (name + ".dbf"));
  install::appendRows(t, *def, rows);
  t.close();
}

void Centralisation::install() {
  fs::path data = run_.dataDir();
  make("erori", {}, data);
  make("nomdet", {{"02", "20", "10", "02"}, {"04", "20", "10", "02"}, {"06", "20", "10", "02"}}, data);
  make("untforin", {}, data);
  make("l4x", {}, run_.workdir);
  make("l3x", {}, run_.workdir);
  make("vard", {}, run_.workdir);
  make("lot0000", {}, run_.workdir);
  // An l4 already in the data directory keeps its rows.
  if (!fs::exists(data / "l4.dbf")) make("l4", {}, data);
}

install::Row Centralisation::batchRow(const V& v, const std::string& octv) {
  // Ten leading fields, then values padded with zeros to 25 columns, which leaves room for 15:
  // {10, 7} becomes 10.00, 7.00 and thirteen times 0.00.
  install::Row r = {v.tip, v.sect, v.ord, v.form, v.type, v.ind, "", "4", octv, "n"};
  for (long x : v.vals) r.push_back(std::to_string(x) + ".00");
  while (r.size() < 25) r.push_back("0.00");
  return r;
}

void Centralisation::makeBatch(const std::string& file, const std::vector<V>& rows) {
  std::vector<install::Row> rs;
  for (const V& v : rows) rs.push_back(batchRow(v));
  install::TableDef def = *cat_.find("lot0000");
  tb::Table t = install::createTable(def, run_.workdir / "tmpbatch.dbf");
  install::appendRows(t, def, rs);
  t.close();
  fs::path stem = run_.workdir / file;
  // The extension takes the case of the name's first letter: LOT0202 gets .DBF and .CDX.
  bool upper = file != "" && std::isupper(static_cast<unsigned char>(file[0]));
  fs::rename(run_.workdir / "tmpbatch.dbf", stem.string() + (upper ? ".DBF" : ".dbf"));
  fs::rename(run_.workdir / "tmpbatch.cdx", stem.string() + (upper ? ".CDX" : ".cdx"));
}

void Centralisation::makeL4(const fs::path& dir, const std::vector<V>& rows, bool tags) {
  std::vector<install::Row> rs;
  for (const V& v : rows) rs.push_back(batchRow(v, "0"));
  install::TableDef def = *cat_.find("l4");
  if (!tags) def.tags.clear();
  // Without this, the index of an earlier l4 could stay beside a table created without tags.
  fs::remove(dir / "l4.cdx");
  tb::Table t = install::createTable(def, dir / "l4.dbf");
  install::appendRows(t, def, rs);
  t.close();
}

std::string Centralisation::row(const V& v) {
  std::string s = v.tip + "|" + v.sect + "|" + v.ord + "|" + v.form + "|" + v.type + "|" + v.ind;
  for (long x : v.vals) s += "|" + std::to_string(x) + ".00";
  return s;
}

std::vector<std::string> Centralisation::shortRows(const fs::path& file) {
  std::vector<std::string> out;
  tb::Table t = tb::Table::open(file, {tb::Access::Shared, true});
  for (long r = 1; r <= t.recordCount(); ++r) {
    t.go(r);
    std::string s = t.deleted() ? "*" : "";
    for (const char* f : {"tipunt", "codsect", "codord", "codform", "tipind", "codind"}) {
      std::string v = t.str(f);
      while (!v.empty() && v.back() == ' ') v.pop_back();
      // The fourth letter tells tipunt from tipind, so only the first field goes without a bar.
      s += (f[0] == 't' && f[1] == 'i' && f[3] == 'u' ? "" : "|") + v;
    }
    std::vector<std::string> vals;
    for (int i = 1; i <= 15; ++i) vals.push_back(t.num((i < 10 ? "val0" : "val") + std::to_string(i)).toString(2));
    while (!vals.empty() && vals.back() == "0.00") vals.pop_back();
    for (const auto& v : vals) s += "|" + v;
    out.push_back(s);
  }
  return out;
}

}  // namespace kempa::centralisation::test
