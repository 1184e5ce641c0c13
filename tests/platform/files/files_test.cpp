#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/error.h"
#include "platform/files/files.h"
#include "testkit/testkit.h"

namespace kempa::files {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

int failure(auto&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

TEST(Files, FoundWithoutRegardToCase) {
  TempDir d;
  writeFile(d.path() / "LOT0102.DBF", "x");
  writeFile(d.path() / "Lot0203.dbf", "y");
  writeFile(d.path() / "lot0000.dbf", "z");
  writeFile(d.path() / "lot9999.cdx", "i");
  std::filesystem::create_directory(d.path() / "lot5555.dbf");  // a directory is not a file
  EXPECT_TRUE(fileExists(d.path(), "lot0102.dbf"));
  EXPECT_TRUE(fileExists(d.path() / "LOT0203.DBF"));
  EXPECT_FALSE(fileExists(d.path(), "lot0104.dbf"));
  EXPECT_FALSE(fileExists(d.path(), "lot5555.dbf"));
  EXPECT_EQ(listFiles(d.path(), "LOT*.DBF"),
            (std::vector<std::string>{"lot0000.dbf", "LOT0102.DBF", "Lot0203.dbf"}));
  EXPECT_TRUE(listFiles(d.path() / "missing", "*").empty());
  EXPECT_EQ(locate(d.path() / "lot0102.dbf"), d.path() / "LOT0102.DBF");
  EXPECT_EQ(locate(d.path() / "NEW.TXT"), d.path() / "new.txt");
}

TEST(Files, CopyRenameDelete) {
  TempDir d;
  writeFile(d.path() / "A.TXT", "first");
  writeFile(d.path() / "b.txt", "old");
  copyFile(d.path() / "a.txt", d.path() / "B.TXT");  // replaces b.txt whatever its case
  EXPECT_EQ(readFile(d.path() / "b.txt"), "first");
  EXPECT_EQ(listFiles(d.path(), "*"), (std::vector<std::string>{"A.TXT", "b.txt"}));  // no temp left

  renameFile(d.path() / "a.txt", d.path() / "C.txt");
  EXPECT_FALSE(fileExists(d.path(), "a.txt"));
  EXPECT_EQ(readFile(d.path() / "c.txt"), "first");  // created in lower case

  EXPECT_TRUE(deleteFile(d.path() / "C.TXT"));
  EXPECT_FALSE(deleteFile(d.path() / "c.txt"));  // already gone: no failure

  EXPECT_EQ(failure([&] { copyFile(d.path() / "none", d.path() / "x"); }), kempa::err::kFileMissing);
  EXPECT_EQ(failure([&] { renameFile(d.path() / "none", d.path() / "x"); }), kempa::err::kFileMissing);
  EXPECT_EQ(failure([&] { readBytes(d.path() / "none"); }), kempa::err::kFileMissing);
  // A copy into a directory that does not exist fails and writes nothing.
  EXPECT_EQ(failure([&] { copyFile(d.path() / "b.txt", d.path() / "no" / "b.txt"); }), kempa::err::kFileWrite);
}

TEST(Files, FailedWriteLeavesTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  TempDir d;
  auto dir = d.path() / "ro";
  std::filesystem::create_directory(dir);
  writeFile(dir / "keep.txt", "old");
  chmod(dir.c_str(), 0555);
  EXPECT_EQ(failure([&] { writeText(dir / "keep.txt", "new"); }), kempa::err::kFileWrite);
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(readFile(dir / "keep.txt"), "old");
}

TEST(Files, TextIsUtf8OnDiskAndCodePageInside) {
  TempDir d;
  const std::string cp = "Cont \xBA" "i \xE3";  // "ş" and "ă" in Windows-1250
  writeText(d.path() / "t.txt", cp);
  EXPECT_EQ(readFile(d.path() / "t.txt"), "Cont \xC5\x9F" "i \xC4\x83");
  EXPECT_EQ(readText(d.path() / "t.txt"), cp);
  // A file already in the code page is taken as it is.
  writeBytes(d.path() / "c.txt", cp);
  EXPECT_EQ(readText(d.path() / "c.txt"), cp);
  EXPECT_FALSE(isUtf8("plain ascii"));
  EXPECT_FALSE(isUtf8("\xC5"));
  EXPECT_TRUE(isUtf8("\xC5\x9F"));
}

// Several files at once: an existing one replaced under its own spelling, a new one in lower
// case, each converted to UTF-8; a failure before the renames leaves the old ones and no temporary.
TEST(Files, SeveralFilesAtOnce) {
  TempDir d;
  writeFile(d.path() / "A_01_40_1", "old");
  writeTexts(d.path(), {{"a_01_40_1", "nou \xBA"}, {"A_AB_40_2", "doi"}});
  EXPECT_EQ(readFile(d.path() / "A_01_40_1"), "nou \xC5\x9F");
  EXPECT_EQ(readFile(d.path() / "a_ab_40_2"), "doi");
  EXPECT_EQ(listFiles(d.path(), "*").size(), 2u);
  if (geteuid() == 0) return;  // root writes anywhere
  chmod(d.path().c_str(), 0555);
  EXPECT_EQ(failure([&] { writeTexts(d.path(), {{"a_01_40_1", "x"}, {"a_nou", "y"}}); }), kempa::err::kFileWrite);
  chmod(d.path().c_str(), 0755);
  EXPECT_EQ(readFile(d.path() / "A_01_40_1"), "nou \xC5\x9F");
  EXPECT_EQ(listFiles(d.path(), "*").size(), 2u);
}

TEST(Removable, FirstMountedDriveTakesTheCopy) {
  TempDir d;
  auto media = d.path() / "media";
  auto usb = media / "ana" / "USB STICK";
  std::filesystem::create_directories(usb);
  writeFile(d.path() / "LOT0102.DBF", "batch");
  RemovableSearch s{d.path() / "mounts", {media, d.path() / "mnt"}};

  writeFile(s.mounts, "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n");
  EXPECT_FALSE(findRemovable(s));
  EXPECT_EQ(failure([&] { copyToRemovable(d.path() / "lot0102.dbf", s); }), err::kNoRemovable);

  writeFile(s.mounts, "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 " + (media / "ana").string() +
                          "/USB\\040STICK vfat rw 0 0\n");
  ASSERT_TRUE(findRemovable(s));
  EXPECT_EQ(*findRemovable(s), usb);
  writeFile(usb / "lot0102.dbf", "older");
  EXPECT_EQ(copyToRemovable(d.path() / "lot0102.dbf", s), usb / "lot0102.dbf");
  EXPECT_EQ(readFile(usb / "lot0102.dbf"), "batch");

  if (geteuid() != 0) {
    chmod(usb.c_str(), 0555);
    EXPECT_EQ(failure([&] { copyToRemovable(d.path() / "lot0102.dbf", s); }), err::kRemovableWrite);
    chmod(usb.c_str(), 0755);
  }
}

}  // namespace
}  // namespace kempa::files
