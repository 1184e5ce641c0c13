// The main program: login, mode question, and the main menu `kemp` with its submenus, shown
// again and again until "Iesire". The run's terminal, clock, settings and module registry must
// be set.
#pragma once

#include "common/run.h"

namespace kempa::shell {

// The whole run after start-up; returns when the program is to end.
void KEMPA(Run& run);

// The login: true when the typed code is one of the settings' codes (the run's role is set).
bool kempar(Run& run);
// The mode question: true with `retea` and `cale` set; false after Esc (the program ends).
bool modeQuestion(Run& run);

// The choice handlers of the three menus: run what the bar at `index` starts. kemexc returns
// false when the bar was the exit.
bool kemexc(Run& run, int index);
void nomexc(Run& run, int index);
void culexc(Run& run, int index);

// The period choice of the first bar O, then the module it names.
void periodChoice(Run& run);

}  // namespace kempa::shell
