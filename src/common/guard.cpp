#include "common/guard.h"

#include <iostream>

#include "platform/base/error.h"
#include "platform/base/fsname.h"

namespace kempa {

HandlerScope::HandlerScope(Run& run, ErrorHandler handler, std::string module)
    : run_(run), saved_(run.onerror), savedModule_(run.module) {
  run_.onerror = std::move(handler);
  run_.module = std::move(module);
}

HandlerScope::~HandlerScope() { remove(); }

void HandlerScope::remove() {
  if (!active_) return;
  run_.onerror = saved_;
  run_.module = savedModule_;
  active_ = false;
}

void raise(Run& run, const Error& e, const std::string& operation) {
  run.varer = 1;
  if (run.onerror) {
    run.onerror(run, e, operation, run.module);
  } else if (run.fallback) {
    run.fallback(run, e, operation, run.module);
  } else {
    std::cerr << "Eroare " << e.number() << ": " << e.message() << " (" << operation << ")\n";
  }
}

bool Step::attempt(const std::string& table, OpKind kind, const std::string& operation,
                   const std::function<void()>& fn) {
  std::string key = lowerAscii(table);
  if (!key.empty() && broken_.count(key)) {
    run_.varer = 1;
    return false;
  }
  try {
    fn();
    return true;
  } catch (const Error& e) {
    if (kind == OpKind::binding && !key.empty()) broken_.insert(key);
    raise(run_, e, operation);
    return false;
  }
}

}  // namespace kempa

namespace kempa {
bool Step::failed(const std::string& table) const { return broken_.count(lowerAscii(table)) != 0; }
}  // namespace kempa
