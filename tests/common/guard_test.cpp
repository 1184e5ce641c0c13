#include "common/guard.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/error.h"
#include "testkit/testkit.h"

namespace kempa {
namespace {

class Guard : public test::RunFixture {
 protected:
  std::vector<std::string> seen_;  // "module:number:operation" of each call of the handler
  ErrorHandler recorder() {
    return [this](kempa::Run&, const Error& e, const std::string& op, const std::string& module) {
      seen_.push_back(module + ":" + std::to_string(e.number()) + ":" + op);
    };
  }
};

TEST_F(Guard, AFailedOpenRefusesLaterWritesToTheSameTable) {
  HandlerScope h(run_, recorder(), "actsursa");
  Step step(run_);
  int writes = 0;
  EXPECT_FALSE(step.open("NOMSURSE", "use nomsurse", [] { throw Error(2001, "x 'nomsurse'"); }));
  EXPECT_EQ(run_.varer, 1);
  EXPECT_FALSE(step.run("nomsurse", "replace", [&] { ++writes; }));
  EXPECT_TRUE(step.run("nomform", "replace", [&] { ++writes; }));
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(step.failed("nomsurse"));
  // The refused write is not shown a second time.
  EXPECT_EQ(seen_, std::vector<std::string>{"actsursa:2001:use nomsurse"});
  // A plain failure does not bind the table.
  EXPECT_FALSE(step.run("nomform", "seek", [] { throw Error(2005, "seek"); }));
  EXPECT_TRUE(step.run("nomform", "replace", [&] { ++writes; }));
}

TEST_F(Guard, TheCallersInstallationComesBack) {
  std::vector<std::string> outer;
  HandlerScope a(run_, [&](kempa::Run&, const Error&, const std::string&, const std::string& m) { outer.push_back(m); },
                 "kemin");
  {
    HandlerScope b(run_, recorder(), "intunt");
    raise(run_, Error(7, "m"), "op");
  }
  raise(run_, Error(8, "m"), "op");
  EXPECT_EQ(seen_, std::vector<std::string>{"intunt:7:op"});
  EXPECT_EQ(outer, std::vector<std::string>{"kemin"});
  a.remove();
  EXPECT_FALSE(run_.onerror);
  int fallback = 0;
  run_.fallback = [&](kempa::Run&, const Error&, const std::string&, const std::string&) { ++fallback; };
  raise(run_, Error(9, "m"), "op");
  EXPECT_EQ(fallback, 1);
}

}  // namespace
}  // namespace kempa
