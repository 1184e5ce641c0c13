/*
 * Each movement key ends the list's own choice, so the loop here moves the highlight itself and
 * remembers that it did, which decides what Esc and Tab return.
 */
#include "reports/definitions/take.h"

#include <algorithm>

#include "platform/screen/key.h"

namespace kempa::definitions {

namespace sk = kempa::screen;

Take takeEntry(sk::PickList& l) {
  // The moves leave the list so that a move is seen; the list is then highlighted here.
  const sk::Key moves[] = {sk::key::Down, sk::key::Up, sk::key::PgDn, sk::key::PgUp, sk::key::Home, sk::key::End};
  for (sk::Key k : moves) l.exitOn(k);
  bool moved = false;
  for (;;) {
    sk::ListResult r = l.choose();
    if (r.how == sk::Exit::Key) {
      // A window without rows still pages by 1; with 4 rows and 10 entries, PgDn from entry 8 asks
      // for 12 and is held to 9.
      int h = std::max(l.window().rows(), 1), cur = l.current(), last = l.size() - 1;
      int to = r.key == sk::key::Down   ? cur + 1
               : r.key == sk::key::Up   ? cur - 1
               : r.key == sk::key::PgDn ? cur + h
               : r.key == sk::key::PgUp ? cur - h
               : r.key == sk::key::Home ? 0
                                        : last;
      // An empty list has `last` -1, a range clamp must not get.
      if (last >= 0) l.highlight(std::clamp(to, 0, last));
      moved = true;
      continue;
    }
    if (r.how == sk::Exit::Esc && !moved) return {true, -1};
    if ((r.how == sk::Exit::Tab || r.how == sk::Exit::BackTab) && !moved) return {false, -1};
    return {false, r.index};
  }
}

}  // namespace kempa::definitions
