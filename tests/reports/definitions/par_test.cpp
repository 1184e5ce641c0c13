// The edit-preparation menu starts its modules by name; a module not built yet says so.
#include <gtest/gtest.h>

#include "common/registry.h"
#include "fixture.h"
#include "reports/definitions/definitions.h"

namespace kempa::definitions::test {
namespace {

class Par : public Definitions {};

TEST_F(Par, StartsEachBarsModuleThroughTheRegistry) {
  Registry r;
  std::string started;
  for (std::string name : {"pas", "luc", "pasgen"})
    r.add(name, [&started, name](kempa::Run&) { started += name + " "; });
  run_.modules = &r;
  term_.press(key::ch('A')).press(key::ch('b')).press(key::ch('C'));
  term_.press(key::ch('D')).press(key::Enter);  // gru: not built yet
  term_.press(key::ch('I'));
  par(run_);
  EXPECT_EQ(started, "pas luc pasgen ");
  EXPECT_TRUE(term_.showed("Modulul 'gru' nu este inca disponibil"));
  EXPECT_TRUE(term_.showed("Pregatire editare"));
  EXPECT_TRUE(term_.showed("-C.intretinere parametri de selectare"));
  EXPECT_EQ(term_.pending(), 0u);
}

TEST_F(Par, RegistersItsModules) {
  Registry r;
  registerDefinitions(r);
  for (std::string name : {"par", "pas", "luc", "pasgen"}) EXPECT_TRUE(r.has(name)) << name;
}

}  // namespace
}  // namespace kempa::definitions::test
