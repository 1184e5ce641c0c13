// An entry screen of several fields, read one after the other in the order they were added.
// Enter, Down and Tab move to the next field (past the last one the form ends), Up and BackTab
// to the previous one (the first one stays); PgUp, PgDn, Esc and the fields' own exit keys end
// the form at once. The fields keep their texts.
#pragma once

#include <vector>

#include "platform/screen/exit.h"
#include "platform/screen/field.h"

namespace kempa::screen {

struct FormResult {
  Exit how = Exit::Enter;  // how the last field read was left
  Key key;                 // the key that left it
  int field = 0;           // index of that field
  bool changed = false;    // anything was typed in any field
};

class Form {
 public:
  // Adds a field (it must outlive the form); returns its index.
  int add(Field& f);
  // Draws every field, not editing.
  void draw() const;
  // Reads the fields from `first` on until the form ends.
  FormResult read(int first = 0);
  Field& field(int i) { return *fields_[static_cast<size_t>(i)]; }
  int size() const { return static_cast<int>(fields_.size()); }

 private:
  std::vector<Field*> fields_;  // in reading order, not owned
};

}  // namespace kempa::screen
