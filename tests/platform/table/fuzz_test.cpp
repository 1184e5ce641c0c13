// Damaged files by the thousand: a valid table's data, index or memo file mutated (bits flipped,
// cut short, counts and lengths made huge, node links turned to themselves and to each other),
// then opened, walked in every order, counted, sought, summed and written. Only the engine's
// typed errors may come out: no other exception, no signal, no walk longer than the rows. The
// seed is fixed; KEMPA_FUZZ_CASES sets the cases per kind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/table/codec.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

Bytes readAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void writeAll(const fs::path& p, const Bytes& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

int casesPerKind() {
  const char* e = std::getenv("KEMPA_FUZZ_CASES");
  return e ? std::max(1, std::atoi(e)) : 3000;
}

enum class Kind { Data, Index, Memo };

class Fuzz : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = new test::TempDir;
    std::vector<Field> f = {Field::character("cod", 20), Field::numeric("suma", 12, 2), Field::date("zi"),
                            Field::logical("ok"), Field::memo("nota")};
    std::vector<TagSpec> tags = {{"cod", "cod", ""}, {"suma", "suma", "ok"}, {"zi", "DTOS(zi)+cod", ""}};
    Table t = Table::create(base_->path() / "f.dbf", f, tags);
    std::mt19937 rng(7);
    for (int i = 1; i <= 150; ++i) {
      t.appendBlank();
      t.setStr("cod", "c" + std::to_string(rng() % 100000));
      t.setNum("suma", Decimal::fromScaled(static_cast<long long>(rng() % 1000000) - 300000, 2));
      t.setDate("zi", "202601" + std::to_string(10 + i % 19));
      t.setLogical("ok", i % 3 != 0);
      if (i % 4 == 0) t.setMemo("nota", "nota " + std::string(static_cast<size_t>(i % 90), 'n'));
      if (i % 11 == 0) t.markDeleted();
    }
    t.close();
    for (const char* ext : {".dbf", ".cdx", ".fpt"}) files_.push_back(readAll(base_->path() / ("f" + std::string(ext))));
  }
  static void TearDownTestSuite() {
    delete base_;
    base_ = nullptr;
    files_.clear();
  }

  // One mutation of `b`, chosen by `rng`, aware of where the kind keeps its counts and links.
  static void mutate(Kind kind, Bytes& b, std::mt19937& rng) {
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
    auto put32 = [&](size_t off, uint32_t v, bool big) {
      if (off + 4 > b.size()) return;
      if (big) putBe32(b.data() + off, v);
      else putLe32(b.data() + off, v);
    };
    auto put16 = [&](size_t off, uint16_t v, bool big) {
      if (off + 2 > b.size()) return;
      b[off + (big ? 1 : 0)] = static_cast<unsigned char>(v);
      b[off + (big ? 0 : 1)] = static_cast<unsigned char>(v >> 8);
    };
    const uint32_t huge[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x10000u, 0xFFFFu, 1u << 20, 0};
    auto anyHuge = [&] { return huge[pick(std::size(huge))]; };
    const size_t pages = b.size() / 512;
    switch (rng() % 5) {
      case 0:  // bits flipped
        for (int i = 1 + static_cast<int>(rng() % 8); i > 0; --i) b[pick(b.size())] ^= static_cast<unsigned char>(1u << (rng() % 8));
        return;
      case 1:  // cut short
        b.resize(pick(b.size()));
        return;
      case 2:  // a count or length made huge or odd
        if (kind == Kind::Data) {
          const size_t fields = 5, at[] = {4, 8, 10, 32 + 32 * pick(fields) + 16, 32 + 32 * pick(fields) + 17};
          size_t off = at[pick(std::size(at))];
          if (off >= 32) b[off] = static_cast<unsigned char>(rng());
          else if (off == 4) put32(off, anyHuge(), false);
          else put16(off, static_cast<uint16_t>(rng() % 2 ? anyHuge() : rng()), false);
        } else if (kind == Kind::Index) {
          size_t page = 512 * pick(pages);
          size_t at[] = {page + 2, page + 12, page + 14, page + 20, page + 23};
          size_t off = at[pick(std::size(at))];
          if (off == page + 20 || off == page + 23) b[off] = static_cast<unsigned char>(rng());
          else put16(off, static_cast<uint16_t>(rng() % 2 ? anyHuge() : rng() % 600), false);
        } else {
          size_t block = 8 + pick(b.size() / 64);
          size_t at[] = {0, 6, block * 64 + 4};
          size_t off = at[pick(std::size(at))];
          if (off == 6) put16(off, static_cast<uint16_t>(rng()), true);
          else put32(off, anyHuge(), true);
        }
        return;
      default: {  // links: a node's siblings, a tag's root, an interior node's child
        if (kind != Kind::Index || pages < 3) {
          b[pick(b.size())] = static_cast<unsigned char>(rng());
          return;
        }
        size_t node = 512 * (2 + pick(pages - 2));
        uint32_t target = rng() % 3 == 0 ? static_cast<uint32_t>(node)
                                         : static_cast<uint32_t>(512 * pick(pages));
        if (rng() % 4 == 0) target = anyHuge();
        switch (rng() % 4) {
          case 0: put32(node + 4, target, false); break;
          case 1: put32(node + 8, target, false); break;
          case 2: put32(512 * 2 * pick(pages / 2), target, false); break;  // a header's root
          default: {
            // The child of an interior node's entry: its last four bytes, key length unknown, so
            // any offset in the entries.
            size_t off = node + 12 + pick(500);
            put32(off - off % 4, target, true);
          }
        }
      }
    }
  }

  // Uses the table every way a module would. A walk in record order cannot pass the rows; one
  // along a damaged tag may repeat rows, but never more often than its file has room for entries
  // (a leaf of 512 bytes holds at most 488).
  static void exercise(const fs::path& file, int variant) {
    OpenOptions o;
    if (variant % 3 == 0) o.access = Access::Exclusive;
    if (variant % 3 == 1) o.readOnly = true;
    Table t = Table::open(file, o);
    const long rows = t.recordCount();
    std::error_code ec;
    const long entries = static_cast<long>(fs::file_size(fs::path(file).replace_extension(".cdx"), ec) / 512 * 488);
    long limit = rows + 1;
    auto bounded = [&](long& steps) {
      if (++steps > limit) throw std::logic_error("a walk longer than its file could hold, order " + t.order());
    };
    long steps = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
      bounded(steps);
      for (int f = 0; f < t.fieldCount(); ++f) (void)t.value(f);
    }
    limit = rows + 1 + entries;
    for (const TagSpec& s : t.tags()) {
      t.setOrder(s.name);
      steps = 0;
      for (t.goTop(); !t.eof(); t.skip()) bounded(steps);
      steps = 0;
      for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1)) bounded(steps);
      if (t.count() > limit) throw std::logic_error("a count beyond what the file could hold");
      t.seek("c5");
    }
    t.setOrder("");
    std::vector<int> nums;
    for (int f = 0; f < t.fieldCount(); ++f)
      if (t.fields()[f].type == FieldType::Numeric) nums.push_back(f);
    (void)t.sum(nums);
    if (o.readOnly) return;
    if (!t.lockTable(Retry::once())) return;
    t.appendBlank();
    t.setStr(0, "nou");
    if (t.fieldCount() > 4 && t.fields()[4].type == FieldType::Memo) t.setMemo(4, "nota noua");
    t.go(1);
    t.setStr(0, "schimbat");
    t.flush();
    if (variant % 3 == 0 && variant % 2 == 0) t.pack();
    t.close();
  }

  void run(Kind kind) {
    ::alarm(280);  // a hang ends the test instead of the run
    const int cases = casesPerKind();
    std::mt19937 rng(12 + static_cast<int>(kind));
    test::TempDir d;
    const char* exts[] = {".dbf", ".cdx", ".fpt"};
    int typed = 0, ran = 0;
    for (int c = 0; c < cases; ++c, ++ran) {
      std::vector<Bytes> files = files_;
      Bytes& target = files[static_cast<size_t>(kind)];
      for (int m = 1 + static_cast<int>(rng() % 3); m > 0; --m) mutate(kind, target, rng);
      for (size_t i = 0; i < files.size(); ++i) writeAll(d.path() / ("f" + std::string(exts[i])), files[i]);
      try {
        exercise(d.path() / "f.dbf", c);
      } catch (const Error& e) {
        if (e.number() < 2000 || e.number() > 2999) ADD_FAILURE() << "case " << c << ": error " << e.number();
        ++typed;
      } catch (const std::exception& e) {
        ADD_FAILURE() << "case " << c << ": " << e.what();
      }
      if (HasFailure()) break;
    }
    ::alarm(0);
    std::printf("[ cases    ] fuzz, %s: %d (%d ended in a typed error)\n", exts[static_cast<int>(kind)], ran, typed);
    RecordProperty("cases", ran);
  }

  static test::TempDir* base_;
  static std::vector<Bytes> files_;
};

test::TempDir* Fuzz::base_ = nullptr;
std::vector<Bytes> Fuzz::files_;

TEST_F(Fuzz, DamagedDataFilesGiveOnlyTypedErrors) { run(Kind::Data); }
TEST_F(Fuzz, DamagedIndexFilesGiveOnlyTypedErrors) { run(Kind::Index); }
TEST_F(Fuzz, DamagedMemoFilesGiveOnlyTypedErrors) { run(Kind::Memo); }

}  // namespace
}  // namespace kempa::table
