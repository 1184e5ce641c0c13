#include "shell/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "common/settings.h"
#include "testkit/testkit.h"

namespace kempa {
namespace {

int setCode(const std::string& role, const std::string& code, std::string* err = nullptr) {
  std::istringstream in(code + "\n");
  std::ostringstream out, errs;
  int rc = shell::runOptions({"--set-code", role}, in, out, errs);
  if (err) *err = errs.str();
  return rc;
}

TEST(Options, SetCodeStoresOnlyAHashAndRefusesBadCodes) {
  test::TempDir d;
  auto file = d.path() / "kempa.toml";
  setenv(kSettingsEnv, file.c_str(), 1);
  EXPECT_EQ(setCode("administrator", "  Admin "), 0);
  EXPECT_EQ(setCode("operator_1", "op1"), 0);
  std::string err;
  EXPECT_NE(setCode("operator_2", "ADMIN", &err), 0);
  EXPECT_NE(err.find("altui rol"), std::string::npos);
  EXPECT_NE(setCode("operator_2", "abcdefghijk"), 0);
  EXPECT_NE(setCode("operator_2", ""), 0);
  EXPECT_EQ(setCode("sef", "x"), 2);

  std::string text = test::readFile(file);
  EXPECT_EQ(text.find("admin\""), std::string::npos);
  Settings s = Settings::load(file);
  EXPECT_EQ(s.roleForCode("ADMIN"), Role::administrator);
  EXPECT_EQ(s.roleForCode(" admin "), Role::administrator);
  EXPECT_FALSE(s.hasCode(Role::operator_2));
  unsetenv(kSettingsEnv);

  std::istringstream in;
  std::ostringstream out, errs;
  EXPECT_EQ(shell::runOptions({"--help"}, in, out, errs), 0);
  EXPECT_NE(out.str().find("--set-code"), std::string::npos);
  EXPECT_EQ(shell::runOptions({}, in, out, errs), -1);
}

}  // namespace
}  // namespace kempa
