// Damaged files: every corruption of a header, a field list, an index or a memo file ends in a
// typed error or in a table that reads, never in a crash or a hang.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/base/error.h"
#include "platform/table/table.h"
#include "testkit/testkit.h"

namespace kempa::table {
namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const fs::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

// Opens, walks every tag and reads every field; true when it got through.
bool useFully(const fs::path& file) {
  Table t = Table::open(file);
  for (const auto& tag : t.tags()) {
    t.setOrder(tag.name);
    long n = 0;
    for (t.goTop(); !t.eof() && n < 100000; t.skip()) ++n;
    t.seek("5");
  }
  t.setOrder("");
  for (t.goTop(); !t.eof(); t.skip())
    for (int f = 0; f < t.fieldCount(); ++f) t.value(f);
  return true;
}

TEST(Damage, CorruptedFilesGiveTypedErrors) {
  test::TempDir d;
  std::vector<Field> f = {Field::character("cod", 10), Field::numeric("n", 8, 2), Field::memo("m"),
                          Field::date("data"), Field::logical("ok")};
  std::vector<TagSpec> tags = {{"cod", "cod", ""}, {"n", "STR(n,8,2)", "ok"}};
  {
    Table t = Table::create(d.path() / "orig", f, tags);
    for (int i = 0; i < 800; ++i) {
      t.appendBlank();
      t.setStr("cod", std::to_string(i * 7919 % 1009));
      t.setNum("n", Decimal::fromScaled(i * 13, 2));
      t.setMemo("m", std::string(static_cast<size_t>(i % 90), 'q'));
      t.setLogical("ok", i % 3 == 0);
    }
  }
  const std::string dbf = slurp(d.path() / "orig.dbf"), cdx = slurp(d.path() / "orig.cdx"),
                    fpt = slurp(d.path() / "orig.fpt");
  std::mt19937 rng(4242);
  int errors = 0, fine = 0;
  for (int round = 0; round < 300; ++round) {
    std::string a = dbf, b = cdx, c = fpt;
    std::string* target = round % 3 == 0 ? &a : (round % 3 == 1 ? &b : &c);
    // Headers and the first pages are where damage does the most harm.
    size_t span = std::min<size_t>(target->size(), round % 2 ? 2048 : target->size());
    int hits = 1 + static_cast<int>(rng() % 6);
    for (int h = 0; h < hits; ++h) (*target)[rng() % span] = static_cast<char>(rng());
    if (round % 17 == 0) target->resize(rng() % target->size());
    spit(d.path() / "x.dbf", a);
    spit(d.path() / "x.cdx", b);
    spit(d.path() / "x.fpt", c);
    try {
      useFully(d.path() / "x");
      ++fine;
    } catch (const Error& e) {
      EXPECT_GE(e.number(), 1000) << e.message();
      EXPECT_FALSE(e.quoted().empty() && e.number() >= 2000 && e.number() < 2030) << e.message();
      ++errors;
    }
  }
  EXPECT_GT(errors, 0);
  EXPECT_GT(fine, 0);
}

}  // namespace
}  // namespace kempa::table
