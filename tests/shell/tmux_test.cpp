// The real executable on a real terminal: tmux runs kempa, types into it and reads the screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "testkit/testkit.h"

namespace kempa {
namespace {

std::string capture(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class Tmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux absent";
    session_ = "kempa-test-" + std::to_string(getpid());
  }
  void TearDown() override {
    if (!session_.empty()) std::system(("tmux kill-session -t " + session_ + " 2>/dev/null").c_str());
  }
  void start(const std::string& dir, int rows, int cols) {
    std::string cmd = "tmux new-session -d -s " + session_ + " -x " + std::to_string(cols) + " -y " +
                      std::to_string(rows) + " \"cd '" + dir + "' && " + kempa_ +
                      "; echo EXIT=\\$?; sleep 30\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void keys(const std::string& k) { std::system(("tmux send-keys -t " + session_ + " " + k).c_str()); }
  // Waits until the screen shows `text` (up to a few seconds); returns the screen.
  std::string waitFor(const std::string& text) {
    std::string s;
    for (int i = 0; i < 100; ++i) {
      s = capture("tmux capture-pane -p -t " + session_);
      if (s.find(text) != std::string::npos) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "never showed '" << text << "':\n" << s;
    return s;
  }
  std::string session_;
  std::string kempa_ = std::string(KEMPA_BINARY_DIR) + "/src/shell/kempa";
};

TEST_F(Tmux, LogsInChoosesTheModeAndLeavesTheMainMenu) {
  test::TempDir d;
  std::string dir = d.path().string();
  ASSERT_EQ(std::system((kempa_ + " --install-demo '" + dir + "' >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("cd '" + dir + "' && echo admin | " + kempa_ + " --set-code administrator >/dev/null").c_str()), 0);
  start(dir, 40, 120);
  waitFor("Parola d-voastra:");
  keys("ADMIN Enter");
  waitFor("Lucrati in retea");
  keys("n");
  std::string menu = waitFor("KEMPA mono");
  EXPECT_NE(menu.find("nomenclatoare"), std::string::npos);
  keys("s");
  waitFor("EXIT=0");
}

TEST_F(Tmux, ASmallTerminalIsToldAndTheProgramEndsBeforeTheLogin) {
  test::TempDir d;
  std::string dir = d.path().string();
  ASSERT_EQ(std::system(("cd '" + dir + "' && echo admin | " + kempa_ + " --set-code administrator >/dev/null").c_str()), 0);
  start(dir, 24, 80);
  std::string s = waitFor("EXIT=1");
  EXPECT_EQ(s.find("Parola"), std::string::npos);
}

}  // namespace
}  // namespace kempa
