// The diskette copy: both files of the batch reach the drive and open there, the notice; a
// drive that takes nothing goes to the handler without the notice.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utilities.h"

namespace kempa::maintenance::test {
namespace {

// The drive is simulated: a directory under the test's own folder plays the mounted diskette, and
// a text file plays the system's mount table. No real device is needed.
class Salvlot : public Utilities {
 protected:
  void SetUp() override {
    makeBatch("0102", {row("21", "01", "5100", "5100", "9", "n", {"100"})});
    std::filesystem::create_directories(drive_);
    // One mount table line: device, mount point, file system type, options and two numbers. The
    // search finds the drive through it.
    kempa::test::writeFile(search_.mounts, "/dev/sdb1 " + drive_.string() + " vfat rw 0 0\n");
  }
  // Members are initialised in the order they are declared, so `media_` must stay before `drive_`
  // and `search_`, which are built from it.
  std::filesystem::path media_ = run_.workdir.parent_path() / "media";
  std::filesystem::path drive_ = media_ / "USB";
  files::RemovableSearch search_{run_.workdir.parent_path() / "mounts", {media_}};
};

TEST_F(Salvlot, BothFilesReachTheDriveAndTheCopyOpens) {
  term_.press(key::Enter).press(key::Enter);
  salvlot(run_, search_);
  EXPECT_EQ(term_.pending(), 0u) << seen();
  EXPECT_TRUE(term_.showed("S-a copiat fisierul pe discheta"));
  ASSERT_TRUE(std::filesystem::exists(drive_ / "lot0102.cdx"));
  EXPECT_EQ(rows(drive_ / "lot0102.dbf"), rows(batchFile("0102")));
  // Opening the copy and seeking through `titind` shows that the copied index works with the
  // copied table, beyond both files merely being there.
  tb::Table t = tb::Table::open(drive_ / "lot0102.dbf", {tb::Access::Shared, true});
  t.setOrder("titind");
  EXPECT_TRUE(t.seek(unitKey("3", "1", "1234") + "21015100"));
}

TEST_F(Salvlot, ADriveThatTakesNothingGoesToTheHandlerWithoutTheNotice) {
  // Permission bits do not stop root, so a read-only directory would still take the copy. With an
  // empty mount table the same failure is reached by finding no drive.
  if (geteuid() == 0) kempa::test::writeFile(search_.mounts, "");  // root writes anywhere: no drive then
  else chmod(drive_.c_str(), 0555);
  term_.press(key::Enter).press(key::Enter);
  salvlot(run_, search_);
  // Write permission comes back before the checks, so the folder can be emptied when the test
  // ends.
  chmod(drive_.c_str(), 0755);
  EXPECT_EQ(term_.pending(), 0u) << seen();
  EXPECT_TRUE(term_.showed("EROARE"));
  EXPECT_FALSE(term_.showed("S-a copiat fisierul pe discheta"));
}

TEST_F(Salvlot, EscInTheListReturnsWithoutANotice) {
  term_.press(key::Esc);
  salvlot(run_, search_);
  EXPECT_FALSE(std::filesystem::exists(drive_ / "lot0102.dbf"));
  EXPECT_FALSE(term_.showed("S-a copiat fisierul pe discheta"));
}

}  // namespace
}  // namespace kempa::maintenance::test
