// The CUPS printer on a machine whose print system cannot be reached: no destination, and a
// job refused with the failure of the print layer rather than a crash.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/error.h"
#include "platform/report/printer.h"
#include "testkit/testkit.h"

namespace kempa::report {
namespace {

TEST(CupsPrinter, WithoutAPrintServerThereIsNoDestinationAndJobsFail) {
  test::TempDir d;
  setenv("CUPS_SERVER", (d.path() / "no-such-socket").c_str(), 1);
  setenv("HOME", d.path().c_str(), 1);  // no lpoptions of the user
  CupsPrinter p;
  EXPECT_TRUE(p.destinations().empty());
  try {
    p.print(PrintJob{"nowhere", 1, "test", "text\f"});
    ADD_FAILURE() << "printed";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kPrint);
    EXPECT_EQ(e.quoted(), "nowhere");
  }
}

}  // namespace
}  // namespace kempa::report
