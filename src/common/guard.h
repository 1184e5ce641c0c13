// How a module meets failures: it installs a handler for its lifetime (the caller's comes back
// when it ends) and runs each operation that can fail through a Step. A failed operation goes to
// the handler, sets `varer` and lets the step go on with the next operation; but once an open, a
// lock or an append of a table has failed, every later operation of the same step on that table
// is refused without running, so a write can never land on whatever row happens to be current.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "common/run.h"

namespace kempa {

// Installs `handler` as the run's error handler for the life of the object, in the name of
// `module`; the previous installation is back in force when it ends or when `remove()` is called.
class HandlerScope {
 public:
  HandlerScope(Run& run, ErrorHandler handler, std::string module);
  ~HandlerScope();
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;
  void remove();  // gives the caller's installation back before the end of the scope

 private:
  Run& run_;
  ErrorHandler saved_;       // the caller's handler
  std::string savedModule_;  // the caller's module name
  bool active_ = true;       // still installed
};

// What an operation does to its table when it fails.
enum class OpKind {
  plain,    // a read, a seek, a replace: the step may go on with the table
  binding,  // an open, a lock or an append: later operations on the table are refused
};

class Step {
 public:
  explicit Step(Run& run) : run_(run) {}

  // Runs `fn`. On an Error: the installed handler (or the fallback) shows it, `varer` becomes 1,
  // and false is returned. Returns false without running `fn` when an earlier binding operation
  // of this step on `table` failed. An empty `table` names no table.
  bool attempt(const std::string& table, OpKind kind, const std::string& operation,
               const std::function<void()>& fn);

  // Shortcuts for the usual kinds.
  bool open(const std::string& table, const std::string& operation, const std::function<void()>& fn) {
    return attempt(table, OpKind::binding, operation, fn);
  }
  bool run(const std::string& table, const std::string& operation, const std::function<void()>& fn) {
    return attempt(table, OpKind::plain, operation, fn);
  }

  bool failed(const std::string& table) const;

 private:
  Run& run_;
  std::set<std::string> broken_;  // tables whose open, lock or append failed in this step
};

// Routes `e` to the run's installed handler, or its fallback; sets `varer`.
void raise(Run& run, const Error& e, const std::string& operation);

}  // namespace kempa
