// The curses terminal on a real terminal: the probe program runs in a detached tmux session,
// keys are sent to it and the pane is read back.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <thread>

#include "testkit/testkit.h"

namespace {

std::string shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    dir_ = std::make_unique<kempa::test::TempDir>();
    socket_ = (dir_->path() / "tmux.sock").string();
  }
  void TearDown() override {
    if (!socket_.empty()) shell(tmux("kill-server") + " 2>/dev/null");
  }
  std::string tmux(const std::string& args) const { return "tmux -S " + socket_ + " " + args; }
  // Starts the probe in a pane of `cols` x `rows`; when it ends, the pane says so with its
  // exit status and stays to be read.
  void start(int cols, int rows) {
    std::string command = std::string("env LANG=C.UTF-8 LC_ALL=C.UTF-8 ") + KEMPA_SCREEN_PROBE +
                          "; echo probe-ended rc=$?; sleep 60";
    shell(tmux("-f /dev/null new-session -d -s probe -x " + std::to_string(cols) + " -y " +
               std::to_string(rows) + " '" + command + "'"));
  }
  std::string pane() const { return shell(tmux("capture-pane -p -t probe")); }
  void send(const std::string& keys) { shell(tmux("send-keys -t probe " + keys)); }
  // Reads the pane until it holds `text`; gives up after a generous while (a slow machine
  // must not fail the test, a broken program must not hang it).
  bool waitFor(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::unique_ptr<kempa::test::TempDir> dir_;  // holds the server's socket
  std::string socket_;
};

TEST_F(TmuxTest, MenuAndFieldWorkOnTheCursesTerminal) {
  start(110, 34);
  ASSERT_TRUE(waitFor("MENIU")) << pane();
  std::string p = pane();
  // The code page letters arrive as UTF-8: s-cedilla and t-cedilla; the frame in line pieces.
  EXPECT_NE(p.find("Proba ecranului \xC5\x9F\xC5\xA3"), std::string::npos) << p;
  EXPECT_NE(p.find("\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80MENIU"), std::string::npos) << p;
  EXPECT_NE(p.find("-A. Nume"), std::string::npos) << p;
  // A function key reaches its trap: the help page, closed by Enter.
  send("F1");
  ASSERT_TRUE(waitFor("Pagina de ajutor")) << pane();
  EXPECT_NE(pane().find("Tastati Enter!"), std::string::npos);
  send("Enter");
  ASSERT_TRUE(waitFor("-A. Nume")) << pane();
  EXPECT_EQ(pane().find("Pagina de ajutor"), std::string::npos);
  send("a");
  ASSERT_TRUE(waitFor("Nume:")) << pane();
  // Typed text with an a-breve, sent as UTF-8, comes back through the code page.
  send("-l 'Ion \xC4\x83'");
  send("Enter");
  ASSERT_TRUE(waitFor("Ati tastat: [Ion \xC4\x83] Enter")) << pane();
  send("a");
  ASSERT_TRUE(waitFor("Nume:")) << pane();
  send("Escape");
  ASSERT_TRUE(waitFor("Ati tastat: [] Esc")) << pane();
  send("s");
  ASSERT_TRUE(waitFor("probe-ended rc=0")) << pane();
}

TEST_F(TmuxTest, SmallTerminalIsToldSoAtStart) {
  start(80, 24);
  ASSERT_TRUE(waitFor("probe-ended rc=2")) << pane();
  EXPECT_NE(pane().find("sunt necesare cel putin 34 randuri si 110 coloane"), std::string::npos)
      << pane();
}

}  // namespace
