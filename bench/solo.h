// One operation of a benchmark run in a process of its own (this program again, started with
// `--op NAME`), so that its time and its peak memory are its alone and not what earlier
// operations left on the heap. The child writes "seconds peak-KiB check" to a file that the
// parent reads back.
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <string>

extern char** environ;

namespace kempa::bench {

struct Solo {
  double seconds = -1;
  double peakMiB = -1;
  long long check = 0;  // what the operation found, for the parent to compare
};

// The high-water mark of this process's resident memory, in KiB.
inline long peakKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// In the child: runs `op`, writes its figures to `out`.
inline int runChild(const std::filesystem::path& out, const std::function<long long()>& op) {
  auto t0 = std::chrono::steady_clock::now();
  long long check = op();
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::ofstream(out) << s << " " << peakKiB() << " " << check << "\n";
  return 0;
}

// In the parent: runs `--op name` in a new process and reads its figures back from `out`.
inline Solo runSolo(const std::string& name, const std::filesystem::path& out) {
  std::filesystem::remove(out);
  char self[] = "/proc/self/exe";
  char flag[] = "--op";
  std::string n = name;
  char* args[] = {self, flag, n.data(), nullptr};
  pid_t pid = 0;
  Solo r;
  if (::posix_spawn(&pid, self, nullptr, nullptr, args, environ) != 0) return r;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
  std::ifstream in(out);
  double kb = -1;
  in >> r.seconds >> kb >> r.check;
  r.peakMiB = kb / 1024.0;
  return r;
}

// The best time and the highest peak of each operation over its repetitions, for the ratios
// printed at the end of a run.
struct Figures {
  std::map<std::string, Solo> best;
  void note(const std::string& name, const Solo& s) {
    auto [it, fresh] = best.emplace(name, s);
    if (fresh) return;
    it->second.seconds = std::min(it->second.seconds, s.seconds);
    it->second.peakMiB = std::max(it->second.peakMiB, s.peakMiB);
  }
  bool has(const std::string& a) const { return best.count(a) > 0; }
  double seconds(const std::string& a) const { return best.at(a).seconds; }
  double peak(const std::string& a) const { return best.at(a).peakMiB; }
  // The peak of each operation, one line each.
  void printPeaks() const {
    std::printf("Peak memory, MiB (each operation in a process of its own):\n");
    for (const auto& [name, s] : best) std::printf("  %-20s %8.1f\n", name.c_str(), s.peakMiB);
  }
  // "a / b" of the best times, when both ran.
  void ratio(const char* label, const std::string& a, const std::string& b) const {
    if (has(a) && has(b) && seconds(b) > 0)
      std::printf("  %-52s %6.2fx\n", label, seconds(a) / seconds(b));
  }
};

// One operation of a benchmark by name, for the `--op` dispatch of the children.
struct Op {
  const char* name;
  long long (*fn)();
};

// In the child (`--op NAME`): runs the operation of that name among `ops`; -1 when the
// arguments ask for none (the parent goes on), 2 for an unknown name.
template <size_t N>
int dispatchOp(int argc, char** argv, const Op (&ops)[N], const std::filesystem::path& out) {
  if (argc != 3 || std::strcmp(argv[1], "--op") != 0) return -1;
  for (const Op& op : ops)
    if (std::strcmp(op.name, argv[2]) == 0) return runChild(out, op.fn);
  return 2;
}

// A benchmark program's main: in a child runs its operation of `ops`; else runs the benchmarks
// and then `report` (the ratios and peaks of the run).
template <size_t N>
int runBenchmarks(int argc, char** argv, const Op (&ops)[N], const std::filesystem::path& dir,
                  const std::function<void()>& report) {
  if (int rc = dispatchOp(argc, argv, ops, dir / "solo.txt"); rc >= 0) return rc;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report();
  return 0;
}

// Runs `name` once per iteration in a child, `before` first outside the time, and notes its
// time and peak; `expect` is the check it must return (-1: any).
inline void soloIterations(benchmark::State& state, Figures& figures, const std::string& name, long long expect,
                           const std::filesystem::path& out, const std::function<void()>& before = {}) {
  for (auto _ : state) {
    if (before) before();
    Solo s = runSolo(name, out);
    if (s.seconds < 0) {
      state.SkipWithError("the child failed");
      return;
    }
    if (expect >= 0 && s.check != expect) {
      state.SkipWithError(("wrong result " + std::to_string(s.check)).c_str());
      return;
    }
    state.SetIterationTime(s.seconds);
    state.counters["peak_MiB"] = std::max(state.counters["peak_MiB"].value, s.peakMiB);
    figures.note(name, s);
  }
}

}  // namespace kempa::bench
