// Entry fields: a prompt and an input area of fixed width on a surface, edited modally.
// read() edits until the field is left and says how it was left; the text is always exactly
// `width` bytes (Windows-1250), padded with blanks, as a table field holds it.
//
// Keys while editing: characters the picture accepts overwrite (or, after Ins, are inserted)
// at the cursor; Left, Right, Home, End move; Backspace and Del delete. A field is full when
// its last position has been typed: a further character beeps and changes nothing. The field
// is left by Enter, Esc, Up, Down, PgUp, PgDn, Tab, BackTab and the exit keys the caller adds
// (which then lose their editing meaning), never by being filled, unless it is made to end
// when full (endWhenFull: one-character answers, the access code). Leaving by any way but Esc
// with nothing typed runs the picture's checks and the validation hook; a refusal keeps the
// cursor in the field and starts a new entry: the refused text stays, and Esc with nothing
// changed since then gives the offered text back, unchecked.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/screen/exit.h"
#include "platform/screen/key.h"
#include "platform/screen/terminal.h"

namespace kempa::screen {

// What may be typed into a field and what it must hold to be left.
struct Picture {
  enum class Kind { Any, Digits, Number };
  Kind kind = Kind::Any;
  bool upper = false;    // letters are upper-cased as they are typed
  std::string allowed;   // when set, only these characters can be typed
  bool fixed = false;    // every position must be typed (no blank) to leave
  bool required = false; // the text must not be all blank to leave
  int decimals = 0;      // Number: decimals of the value, shown right-aligned when left

  static Picture any() { return {}; }
  static Picture digits() { Picture p; p.kind = Kind::Digits; return p; }
  static Picture uppercase() { Picture p; p.upper = true; return p; }
  static Picture oneOf(std::string chars) { Picture p; p.allowed = std::move(chars); return p; }
  // A signed number with `decimals` decimals: digits, one "-" in front, one ".". A comma or
  // a further decimal can be typed but not left with ("Valoare numerica incorecta"): what
  // was typed is never changed in silence.
  static Picture number(int decimals) {
    Picture p;
    p.kind = Kind::Number;
    p.decimals = decimals;
    return p;
  }
  Picture& mustFill() { fixed = true; return *this; }
  Picture& notBlank() { required = true; return *this; }

  // The byte that typing `c` puts in the field, or '\0' when the picture refuses it.
  char accept(char c) const;
};

// What a validation hook says of a text: accepted, or refused with the lines of a message
// window (beep, "Tastati ENTER"); refused with no lines: silently.
struct Verdict {
  bool accepted = true;
  std::vector<std::string> message;
  static Verdict ok() { return {}; }
  static Verdict refuse(std::vector<std::string> lines = {}) {
    Verdict v;
    v.accepted = false;
    v.message = std::move(lines);
    return v;
  }
};

struct FieldResult {
  std::string text;  // the field's text, `width` bytes
  Exit how = Exit::Enter;
  Key key;           // the key that left the field (key::Enter when it ended full)
  bool changed = false;  // anything was typed or deleted in this read
  std::string trimmed() const;
};

class Field {
 public:
  using Validator = std::function<Verdict(const std::string& text)>;

  // A field of `width` cells on row `row` of `s`: `prompt` is drawn from `col` on and the input
  // starts right after it. `s` must outlive the field.
  Field(Surface& s, int row, int col, std::string prompt, int width);

  Field& picture(Picture p);
  Field& value(std::string v);       // the text offered; cut or padded to the width
  Field& noEcho(bool on = true);     // typed characters are not shown (access codes)
  Field& validate(Validator v);
  Field& exitOn(Key k);              // a further key that leaves the field (Exit::Key)
  // Typing the last position leaves the field as Enter would (one-character answers, codes
  // that end when full).
  Field& endWhenFull(bool on = true);
  // Esc after a change gives the offered text back, unchecked, as Exit::EscChanged: for cells
  // where Esc abandons an edit rather than confirming it.
  Field& escRestores(bool on = true);
  // The field is entered again after a check outside it refused its text: the cursor starts
  // after the text, where a refusal of the field's own check leaves it.
  Field& reentered(bool on = true);

  // Draws the prompt and the text, not editing.
  void draw() const;
  // Edits until the field is left.
  FieldResult read();

  const std::string& text() const { return text_; }
  std::string trimmed() const;  // the text without surrounding blanks
  int width() const { return width_; }
  int inputCol() const { return col_ + static_cast<int>(prompt_.size()); }
  int row() const { return row_; }

 private:
  void show(bool editing, int cursor) const;
  // Picture checks and the hook; false keeps the cursor in the field. `typed`: the text was
  // edited in this read (only then are decimals beyond the picture's refused).
  bool checkLeave(bool typed);
  std::string displayed() const;

  Surface& s_;
  int row_, col_;            // where the prompt begins
  std::string prompt_;
  int width_;                // input cells
  Picture pic_;
  std::string text_;         // current text, width_ bytes
  bool noEcho_ = false;
  bool endWhenFull_ = false;
  bool escRestores_ = false;
  bool reentered_ = false;
  bool insert_ = false;      // Ins toggles insert mode while editing
  Validator validator_;
  std::vector<Key> exits_;   // extra exit keys
};

}  // namespace kempa::screen
