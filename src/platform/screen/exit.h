// How a widget was left. Every modal widget returns one of these with its result.
#pragma once

namespace kempa::screen {

enum class Exit {
  Enter,       // Enter (a field also: typed past its last position)
  Esc,         // Esc with nothing typed
  EscChanged,  // Esc after a change: the input is confirmed
  Up,
  Down,
  PgUp,
  PgDn,
  Tab,
  BackTab,
  Key,         // another exit key the caller asked for; the result names it
};

const char* exitName(Exit e);

}  // namespace kempa::screen
