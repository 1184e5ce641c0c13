// A visit of the central base `untforin`: the one piece through which a driver puts a changed
// base in place of the shared one for a while (the consolidated forms, the section works, the
// Bucharest chain), while the steps it calls open and close the base themselves.
//
// The base is held for this workstation from begin() to end(), so no other workstation opens it.
// Before the first change of a run the base is marked with the name of the copy to restore from;
// the mark outlives a killed run and keeps every other open out until a recovery (at each driver
// start, at start-up and before each main-menu bar) has put that copy back. The copy back carries
// the hold and raises the base's generation, and the mark goes only after it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/run.h"
#include "platform/table/table.h"

namespace kempa {
class Registry;
}

namespace kempa::output {

// Points of a visit, for tests that stop a process there.
enum class VisitPoint {
  copying,   // a start copy is being written (its number in `n`)
  marked,    // the mark is set, nothing changed yet
  refilling, // the section base emptied, being refilled (rows appended so far in `n`)
  recalculating, // a pass of the recalculation written (its number in `n`)
  restoring, // the copy back is about to replace the base
  restored,  // the base is back, the mark not yet cleared
};
using VisitProbe = std::function<void(VisitPoint, int n)>;

class Visit {
 public:
  // `module` names the driver in the handler's window; `run` must outlive the visit.
  Visit(Run& run, std::string module, VisitProbe probe = {});
  ~Visit();  // releases the hold; a mark still standing waits for the recovery
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  // The recovery first, then the hold of the base and a whole copy of it with its tags to each of
  // `copies` (data path), in order. False after the handler's window (another workstation has
  // the base open or holds it, a copy failed): nothing held, the base unchanged.
  bool begin(const std::vector<std::string>& copies);
  // Before the first change of a run: the mark naming `copy`. False after a reported failure.
  bool change(const std::string& copy);
  // The copy back: `copy` over the base with its tags, the hold carried, the generation raised;
  // then the mark cleared. False when the copy cannot be read (reported): the mark stays.
  bool restore(const std::string& copy);
  // Releases the hold (the main menu's return).
  void end();
  bool held() const { return hold_.held(); }
  const VisitProbe& probe() const { return probe_; }

  // A mark left by a visit that no live process holds: the base restored from the copy it names
  // and the mark cleared. False when the copy could not be read ("Baza centrala nu s-a putut
  // reface din " + its name): the mark stays and the base stays closed to the others.
  static bool recover(Run& run);

 private:
  Run& run_;
  std::string module_;
  VisitProbe probe_;
  table::Hold hold_;  // the base, for this workstation
};

// The recovery as the module "recover_visit", which the shell starts before the main menu's bars.
void registerVisit(Registry& r);

}  // namespace kempa::output
