#include "platform/screen/form.h"

#include <algorithm>

namespace kempa::screen {

int Form::add(Field& f) {
  fields_.push_back(&f);
  return size() - 1;
}

void Form::draw() const {
  for (const Field* f : fields_) f->draw();
}

FormResult Form::read(int first) {
  draw();
  FormResult out;
  if (fields_.empty()) return out;
  int i = std::clamp(first, 0, size() - 1);
  for (;;) {
    FieldResult r = fields_[static_cast<size_t>(i)]->read();
    out.changed = out.changed || r.changed;
    out.how = r.how, out.key = r.key, out.field = i;
    switch (r.how) {
      case Exit::Enter:
      case Exit::Down:
      case Exit::Tab:
        if (i + 1 >= size()) return out;
        ++i;
        break;
      case Exit::Up:
      case Exit::BackTab:
        if (i > 0) --i;
        break;
      default:
        return out;
    }
  }
}

}  // namespace kempa::screen
