#include "common/settings.h"

#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "testkit/testkit.h"

namespace kempa {
namespace {

TEST(Settings, CodesAreHashedAndMatchedAfterNormalizing) {
  test::TempDir d;
  Settings s;
  s.setCode(Role::administrator, "  Secret1 ");
  s.setCode(Role::operator_3, "op3");
  s.setCalesrv("/srv/date/");
  s.setRoad(table::Road::FileServer);
  auto file = d.path() / "kempa.toml";
  s.save(file);
  std::string text = test::readFile(file);
  EXPECT_EQ(text.find("secret1"), std::string::npos);
  EXPECT_EQ(text.find("Secret1"), std::string::npos);
  EXPECT_EQ(text.find("op3\""), std::string::npos);

  Settings r = Settings::load(file);
  EXPECT_EQ(r.calesrv(), "/srv/date/");
  EXPECT_EQ(r.road(), table::Road::FileServer);
  EXPECT_EQ(r.roleForCode("SECRET1"), Role::administrator);
  EXPECT_EQ(r.roleForCode("  secret1  "), Role::administrator);
  EXPECT_EQ(r.roleForCode("op3"), Role::operator_3);
  for (const char* bad : {"secret", "secret12", "", "   ", "op"}) EXPECT_FALSE(r.roleForCode(bad)) << bad;
}

TEST(Settings, RefusesBadCodes) {
  Settings s;
  s.setCode(Role::administrator, "abc");
  for (const char* bad : {"", "   ", "12345678901", " ABC "}) {
    EXPECT_THROW(s.setCode(Role::general_user, bad), Error) << bad;
  }
  EXPECT_FALSE(s.hasCode(Role::general_user));
  EXPECT_NO_THROW(s.setCode(Role::administrator, "ABC"));  // its own code again is fine
  EXPECT_NO_THROW(s.setCode(Role::general_user, "1234567890"));
}

TEST(Settings, BadFilesNameTheFileAndLine) {
  test::TempDir d;
  auto file = d.path() / "kempa.toml";
  try {
    Settings::load(file);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kSettings);
    EXPECT_NE(e.message().find("kempa.toml"), std::string::npos);
  }
  // Where the fault is and what it is, in Romanian; the parser's English stays off the screen.
  struct Case { const char* text; const char* where; const char* what; } cases[] = {
      {"calesrv = \"/srv/a/\"\n[coduri\n", ":2:8'", "antet de sectiune gresit (lipseste ']')"},
      {"calesrv = /srv/a/\n", ":1:11'", "valoare lipsa sau gresita (textul se scrie intre ghilimele)"},
      {"calesrv \"/srv/a/\"\n", ":1:9'", "lipseste '=' dupa nume"},
      {"calesrv = \"/srv/a/\ncalesrv = \"/srv/b/\"\n", ":1:19'", "text gresit intre ghilimele"},
      {"calesrv = \"/a/\"\ncalesrv = \"/b/\"\n", ":2:", "nume definit de doua ori"},
      {"\n\ncalesrv = \"/srv/a\"\n", ":3:", "calesrv trebuie sa se termine cu '/'"},
      {"[coduri]\nadministrator = \"plain\"\n", ":2:", "cod de acces necodificat pentru administrator"},
      {"[coduri]\nsef = \"$argon2id$x\"\n", ":2:1'", "rol necunoscut 'sef'"},
      {"server_fisiere = \"poate\"\n", ":1:", "server_fisiere trebuie sa fie \"auto\", \"da\" sau \"nu\""},
  };
  for (auto& c : cases) {
    test::writeFile(file, c.text);
    try {
      Settings::load(file);
      FAIL() << c.text;
    } catch (const Error& e) {
      EXPECT_NE(e.message().find(std::string("kempa.toml") + c.where), std::string::npos) << e.message();
      EXPECT_NE(e.message().find(c.what), std::string::npos) << e.message();
      EXPECT_EQ(e.message().find("Error while parsing"), std::string::npos) << e.message();
      EXPECT_EQ(e.message().find("expected"), std::string::npos) << e.message();
    }
  }
}

}  // namespace
}  // namespace kempa
