/*
 * Builds a small table in a known state and turns a table file into text, so that two states can
 * be compared as strings. The look reads the rows, walks each tag, rebuilds the index and walks
 * again, turning typed errors into text as well. The other helpers work out which row straddles a
 * 4096-byte boundary, grow the table past it and replace that row.
 */
#include "platform/table/harness.h"

#include <map>
#include <stdexcept>

#include "platform/base/error.h"
#include "platform/table/table_errors.h"

namespace kempa::table::harness {

namespace fs = std::filesystem;

fs::path makeFixture(const fs::path& dir) {
  fs::create_directories(dir);
  fs::path file = dir / "t.dbf";
  std::vector<Field> f = {Field::character("k", 8), Field::numeric("n", 6), Field::memo("m")};
  std::vector<TagSpec> tags = {{"k", "k", ""}, {"nk", "STR(n,6)+k", "n > 2"}};
  Table t = Table::create(file, f, tags);
  // Keys run from "r6" down to "r1", so key order is the reverse of record order; n > 2 keeps rows
  // 1 and 2 out of the second tag.
  for (int i = 1; i <= 6; ++i) {
    t.appendBlank();
    t.setStr("k", "r" + std::to_string(7 - i));
    t.setNum("n", i);
    t.setMemo("m", "memo " + std::to_string(i) + std::string(static_cast<size_t>(i) * 40, 'x'));
  }
  t.go(4);
  t.markDeleted();
  t.close();
  return file;
}

void copyTable(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  // The target may lie inside the source: being a directory, it is skipped here.
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file()) fs::copy_file(e.path(), to / e.path().filename());
}

namespace {
std::vector<long> walk(Table& t, const std::string& tag, std::string& out) {
  t.setOrder(tag);
  std::vector<long> recs;
  for (t.goTop(); !t.eof(); t.skip()) {
    recs.push_back(t.recno());
    // Ends a walk caught in a cycle, after one record more than the table holds.
    if (static_cast<long>(recs.size()) > t.recordCount()) {
      out += "tag " + tag + " walks longer than the table\n";
      break;
    }
  }
  return recs;
}
}  // namespace

std::string lookInside(const fs::path& file);

std::string look(const fs::path& file) {
  try {
    return lookInside(file);
  } catch (const Error& e) {
    return "error " + std::to_string(e.number()) + ": " + e.message();
  }
}

std::string lookInside(const fs::path& file) {
  OpenOptions ex;
  ex.access = Access::Exclusive;
  Table t = Table::open(file, ex);
  std::string out;
  for (const Field& f : t.fields()) out += f.name + " ";
  out += "\n";
  for (long r = 1; r <= t.recordCount(); ++r) {
    t.go(r);
    out += t.deleted() ? "*" : " ";
    for (int f = 0; f < t.fieldCount(); ++f) out += t.str(f) + "|";
    out += "\n";
  }
  std::map<std::string, std::vector<long>> before;
  // These walks must come before the reindex, which replaces the index they examine.
  for (const TagSpec& s : t.tags()) before[s.name] = walk(t, s.name, out);
  t.setOrder("");
  t.reindex();
  for (const TagSpec& s : t.tags())
    if (walk(t, s.name, out) != before[s.name]) out += "tag " + s.name + " differs from a re-index\n";
  t.setOrder("");
  return out;
}

void appendZ(Table& t) {
  t.appendBlank();
  t.setStr("k", "z");
  t.setNum("n", 99);
  t.setMemo("m", "memo z");
  t.flush();
}

OpenOptions exclusive() {
  OpenOptions o;
  o.access = Access::Exclusive;
  return o;
}

// The fixture's header (three fields) and rows.
constexpr uint64_t kHeaderBytes = 32 + 32 * 3 + 1, kRowBytes = 25;

uint64_t offsetOf(long row) { return kHeaderBytes + static_cast<uint64_t>(row - 1) * kRowBytes; }

// Row 159 starts at 129 + 158 * 25 = 4079 and ends at 4103, so 17 of its bytes lie before 4096.
long acrossAPage() {
  for (long r = 1;; ++r)
    if (offsetOf(r) / 4096 != (offsetOf(r) + kRowBytes - 1) / 4096) return r;
}

void growPastAPage(const fs::path& file) {
  Table t = Table::open(file, exclusive());
  // Stops at 160 rows, one beyond the straddling row.
  while (t.recordCount() <= acrossAPage()) {
    t.appendBlank();
    t.setStr("k", "p" + std::to_string(t.recordCount()));
    t.setMemo("m", "old memo");
  }
}

std::string acrossMemo() { return "new memo " + std::string(200, 'n'); }

void replaceAcross(Table& t) {
  const long r = acrossAPage();
  if (!t.lockRow(r, Retry::once())) throw std::runtime_error("lock");
  t.go(r);
  t.setStr("k", "torn");
  t.setNum("n", 777);
  t.setMemo("m", acrossMemo());
  // Flushed before the unlock, so the row is written while its lock is held.
  t.flush();
  t.unlock();
}

}  // namespace kempa::table::harness
