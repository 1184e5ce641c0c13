#include "reports/definitions/ask.h"

#include <cstdlib>

#include "platform/screen/window.h"

namespace kempa::definitions {

screen::FieldResult askText(screen::Terminal& t, const std::string& prompt, int width,
                            screen::Picture pic, screen::Field::Validator check, AskPlace at) {
  int cols = static_cast<int>(prompt.size()) + width + 4;
  int top = at.top >= 0 ? at.top : (t.rows() - 3) / 2;
  int left = at.left >= 0 ? at.left : (t.cols() - cols) / 2;
  screen::Window w(t, screen::Rect{top, left, 3, cols});
  screen::Field f(w, 0, 1, prompt, width);
  f.picture(std::move(pic));
  if (check) f.validate(std::move(check));
  return f.read();
}

screen::Verdict columnCheck(const std::string& text) {
  int c = std::atoi(text.c_str());
  if (c >= 1 && c <= 15) return screen::Verdict::ok();
  return screen::Verdict::refuse({"Coloana trebuie sa fie intre 01 si 15"});
}

bool enterOrEsc(screen::Terminal& t) {
  for (;;) {
    screen::Key k = t.getKey();
    if (k == screen::key::Enter) return true;
    if (k == screen::key::Esc) return false;
  }
}

}  // namespace kempa::definitions
