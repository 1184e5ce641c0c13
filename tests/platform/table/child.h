// A forked test process that talks to the test through two pipes.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

namespace kempa::table {

// A forked process running `body(in, out)`, talking to the test through two pipes.
class Child {
 public:
  explicit Child(const std::function<void(Child&)>& body) {
    int a[2], b[2];
    if (::pipe(a) != 0 || ::pipe(b) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(a[1]);
      ::close(b[0]);
      in_ = a[0];
      out_ = b[1];
      int rc = 0;
      try {
        body(*this);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "child: %s\n", e.what());
        rc = 1;
      }
      ::_exit(rc);
    }
    ::close(a[0]);
    ::close(b[1]);
    out_ = a[1];
    in_ = b[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(in_);
    ::close(out_);
  }
  void send(char c) { ASSERT_EQ(::write(out_, &c, 1), 1); }
  char receive() {
    char c = 0;
    return ::read(in_, &c, 1) == 1 ? c : '\0';
  }
  // Waits for the child's end; its exit code.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    wait();
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
};

}  // namespace kempa::table
