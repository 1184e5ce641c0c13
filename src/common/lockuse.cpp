#include "common/lockuse.h"

#include "common/guard.h"
#include "platform/screen/confirm.h"
#include "platform/screen/message.h"

namespace kempa {

namespace tb = kempa::table;

bool askRetryLock(Run& run) {
  for (;;) {
    screen::Answer a = screen::confirmBox(*run.terminal, {lockt::kLockedElsewhere}, lockt::kRetryDN, "dDnN");
    if (a.yes()) return true;
    if (a.no()) return false;
  }
}

bool acquireOrAsk(Run& run, const std::string& file, const std::string& operation,
                  const std::function<bool()>& take) {
  for (;;) {
    Step s(run);
    bool granted = false;
    if (!s.run(file, operation, [&] { granted = take(); })) return false;
    if (granted) return true;
    if (!askRetryLock(run)) return false;
  }
}

bool underTableLock(Run& run, tb::Table& table, const std::string& file, tb::Retry tries,
                    const std::function<void()>& fn) {
  if (!acquireOrAsk(run, file, "flock()", [&] { return table.lockTable(tries); })) return false;
  struct Unlock {
    tb::Table& t;
    ~Unlock() {
      try {
        if (t.isOpen() && t.tableLocked()) t.unlock();
      } catch (...) {
      }
    }
  } unlock{table};
  fn();
  Step s(run);
  s.run(file, "unlock", [&] {
    if (table.isOpen()) table.unlock();
  });
  return true;
}

ExclusiveUse::ExclusiveUse(Run& run, Reopen reopen, const std::vector<std::string>& refusal,
                           bool alreadyExclusive)
    : run_(run), reopen_(std::move(reopen)) {
  if (alreadyExclusive) {
    ok_ = true;
    reopened_ = true;
    return;
  }
  run_.varer = 0;
  if (reopen_(tb::Access::Exclusive) && run_.varer == 0) {
    ok_ = true;
    return;
  }
  screen::MessageBox box(*run_.terminal, refusal);
  box.beep();
  box.waitEnter();
  run_.varer = 0;
  release();
}

ExclusiveUse::~ExclusiveUse() { release(); }

void ExclusiveUse::release() {
  if (reopened_) return;
  reopened_ = true;
  reopen_(tb::Access::Shared);
}

}  // namespace kempa
