// The reference tables a generation reads, made small in code, and the keys of its screens.
#pragma once

#include <string>
#include <vector>

#include "batches/batches.h"
#include "fixture.h"

namespace kempa::batches::test {

class Generating : public Batches {
 public:
  void SetUp() override;

  // Variant list lines, in `kvar` order.
  enum Line { v02f20 = 0, v02f21, v03f01, v03f40, v04f21 };
  // Types list lines: 01 02 03 09 10 13 14 25 26.
  enum Type { t01 = 0, t02, t03, t09, t10, t13, t14, t25, t26 };

  // Types the batch number, Enter, and chooses a line of the variant list.
  Generating& start(const std::string& number, int line);
  // Marks the lines `marked` of the list in hand with INS and confirms it with Enter.
  Generating& pick(const std::vector<int>& marked);
  // Leaves the list in hand with Tab.
  Generating& skip() { term_.press(key::Tab); return *this; }
  // "GENERARE" and its notice.
  Generating& generate();
  // "IESIRE", the question answered with `answer`.
  Generating& leave(char answer = 'n');
  // The closing notice.
  Generating& close() { term_.press(key::Enter); return *this; }
  void run() { genlot1(run_); }
};

}  // namespace kempa::batches::test
