#include "reports/output/visit.h"

#include "batches/central_update.h"
#include "common/erori.h"
#include "common/guard.h"
#include "common/registry.h"
#include "platform/screen/message.h"
#include "platform/table/bulk.h"

namespace kempa::output {

namespace tb = kempa::table;

namespace {

constexpr const char* kBase = "untforin";
constexpr const char* kNotRestored = "Baza centrala nu s-a putut reface din ";

// A whole copy of `src` at `to`, in record order with the deletion marks: the rows first, then
// the tags built over all of them at once (not row by row), put in place in one step.
void wholeCopy(tb::Table& src, const std::filesystem::path& to) {
  const std::vector<tb::TagSpec> tags = src.tags();
  src.setOrder("");
  tb::Replacement r = tb::Replacement::begin(to, src.fields(), {}, tb::Replacement::Old::Discard);
  tb::appendFrom(r.table(), src);
  if (!tags.empty()) r.table().reindex(tags);
  r.commit();
}

// `copy` over the base with its tags, under the caller's hold.
void copyBack(Run& run, const std::string& copy) {
  tb::Table src = tb::Table::open(run.shared(copy + ".dbf"), {tb::Access::Exclusive});
  batches::raiseGeneration(run);
  wholeCopy(src, run.shared(std::string(kBase) + ".dbf"));
}

}  // namespace

Visit::Visit(Run& run, std::string module, VisitProbe probe)
    : run_(run), module_(std::move(module)), probe_(std::move(probe)) {}

Visit::~Visit() { hold_.release(); }

bool Visit::begin(const std::vector<std::string>& copies) {
  if (!recover(run_)) return false;
  HandlerScope scope(run_, erori, module_);
  Step step(run_);
  const auto base = run_.shared(std::string(kBase) + ".dbf");
  if (!step.open(kBase, "use " + run_.cale + "untforin exclusive", [&] { hold_ = tb::Hold::take(base); }))
    return false;
  int n = 0;
  for (const std::string& copy : copies) {
    if (probe_) probe_(VisitPoint::copying, ++n);
    if (!step.open(kBase, "copy to " + run_.cale + copy + " with cdx", [&] {
          tb::Table src = tb::Table::open(base, {tb::Access::Exclusive});
          wholeCopy(src, run_.shared(copy + ".dbf"));
        })) {
      hold_.release();
      return false;
    }
  }
  return true;
}

bool Visit::change(const std::string& copy) {
  HandlerScope scope(run_, erori, module_);
  Step step(run_);
  if (!step.run(kBase, "mark " + run_.cale + "untforin", [&] { hold_.mark(copy); })) return false;
  if (probe_) probe_(VisitPoint::marked, 0);
  return true;
}

bool Visit::restore(const std::string& copy) {
  HandlerScope scope(run_, erori, module_);
  Step step(run_);
  if (probe_) probe_(VisitPoint::restoring, 0);
  if (!step.run(kBase, "copy " + run_.cale + copy + " to untforin", [&] { copyBack(run_, copy); })) {
    screen::tell(*run_.terminal, {kNotRestored + copy});
    return false;
  }
  if (probe_) probe_(VisitPoint::restored, 0);
  step.run(kBase, "unmark " + run_.cale + "untforin", [&] { hold_.clearMark(); });
  return true;
}

void Visit::end() { hold_.release(); }

bool Visit::recover(Run& run) {
  const auto base = run.shared(std::string(kBase) + ".dbf");
  const auto note = tb::Hold::markOf(base);
  if (!note || tb::Hold::heldHere(base)) return true;  // no mark, or this process's own visit
  tb::Hold hold;
  try {
    hold = tb::Hold::take(base);
  } catch (const Error&) {
    return true;  // a live visit elsewhere: its own end puts the base back
  }
  try {
    copyBack(run, *note);
    hold.clearMark();
  } catch (const Error&) {
    screen::tell(*run.terminal, {kNotRestored + *note});
    return false;
  }
  return true;
}

void registerVisit(Registry& r) {
  r.add("recover_visit", [](Run& run) { Visit::recover(run); });
}

}  // namespace kempa::output
