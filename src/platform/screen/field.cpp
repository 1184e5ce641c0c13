#include "platform/screen/field.h"

#include <algorithm>
#include <optional>

#include "platform/base/decimal.h"
#include "platform/base/error.h"
#include "platform/screen/message.h"

namespace kempa::screen {

namespace {
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
std::string fit(std::string s, int width) {
  s.resize(std::max(width, 0), ' ');
  return s;
}
}  // namespace

char Picture::accept(char c) const {
  if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (!allowed.empty() && allowed.find(c) == std::string::npos) return '\0';
  switch (kind) {
    case Kind::Any: break;
    case Kind::Digits:
      if (c < '0' || c > '9') return '\0';
      break;
    case Kind::Number:
      // A comma is taken so that the check on leaving can refuse it aloud, never drop it.
      if (!((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ',' || c == ' ')) return '\0';
      break;
  }
  return c;
}

std::string FieldResult::trimmed() const {
  size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return text.substr(a, text.find_last_not_of(' ') - a + 1);
}

std::string Field::trimmed() const { return FieldResult{text_, Exit::Enter, Key(), false}.trimmed(); }

Field::Field(Surface& s, int row, int col, std::string prompt, int width)
    : s_(s), row_(row), col_(col), prompt_(std::move(prompt)), width_(std::max(width, 1)),
      text_(fit({}, width_)) {}

Field& Field::picture(Picture p) {
  pic_ = std::move(p);
  return *this;
}
Field& Field::value(std::string v) {
  text_ = fit(std::move(v), width_);
  return *this;
}
Field& Field::noEcho(bool on) {
  noEcho_ = on;
  return *this;
}
Field& Field::validate(Validator v) {
  validator_ = std::move(v);
  return *this;
}
Field& Field::exitOn(Key k) {
  exits_.push_back(k);
  return *this;
}
Field& Field::endWhenFull(bool on) {
  endWhenFull_ = on;
  return *this;
}
Field& Field::escRestores(bool on) {
  escRestores_ = on;
  return *this;
}
Field& Field::reentered(bool on) {
  reentered_ = on;
  return *this;
}

std::string Field::displayed() const { return noEcho_ ? std::string(width_, ' ') : text_; }

void Field::show(bool editing, int cursor) const {
  if (!prompt_.empty()) s_.put(row_, col_, prompt_);
  s_.putField(row_, inputCol(), displayed(), width_, editing ? attr::Reverse : attr::Plain);
  if (editing) s_.placeCursor(row_, inputCol() + std::min(cursor, width_ - 1));
}

void Field::draw() const { show(false, 0); }

bool Field::checkLeave(bool typed) {
  // The checks judge the text as it will stand; the edited text stays until they pass.
  std::string result = text_;
  if (pic_.kind == Picture::Kind::Number) {
    // A comma, or more decimals than the field keeps, would change what was typed: refused.
    // (An offered value of another tool's wider field is left to be shown as the field keeps it.)
    bool ok = true;
    const size_t point = text_.find('.'), end = text_.find_last_not_of(' ') + 1;
    if (typed && point != std::string::npos && static_cast<int>(end - point - 1) > pic_.decimals) ok = false;
    try {
      if (ok) result = Decimal::parse(text_).toField(width_, pic_.decimals);
    } catch (const Error&) {
      ok = false;
    }
    if (!ok) {
      std::string shown = text_;
      shown.erase(shown.find_last_not_of(' ') + 1);
      tell(s_.terminal(), {"Valoare numerica incorecta '" + shown + "'"});
      return false;
    }
  }
  if (pic_.fixed && result.find(' ') != std::string::npos) return false;
  if (pic_.required && blank(result)) return false;
  if (validator_) {
    Verdict v = validator_(result);
    if (!v.accepted) {
      if (!v.message.empty()) tell(s_.terminal(), v.message);
      return false;
    }
  }
  text_ = result;
  return true;
}

FieldResult Field::read() {
  const std::string initial = text_;
  bool changed = false;  // anything typed or deleted in this read
  int pos = 0;           // the cursor; width_ is past the last position: the field is full
  if (pic_.kind == Picture::Kind::Number) {
    // Numbers are edited from the left and shown right-aligned again when left.
    size_t a = text_.find_first_not_of(' ');
    text_ = fit(a == std::string::npos ? std::string() : text_.substr(a), width_);
  }
  std::string entered = text_;  // the text as this entry of the field began
  auto afterText = [&] {
    size_t last = text_.find_last_not_of(' ');
    return last == std::string::npos ? 0 : std::min(static_cast<int>(last) + 1, width_);
  };
  bool fresh = true;  // nothing done yet: a number is replaced by what is typed
  if (reentered_) pos = afterText(), fresh = false;
  auto isExit = [&](Key k) { return std::find(exits_.begin(), exits_.end(), k) != exits_.end(); };
  auto leave = [&](Exit how, Key k) -> std::optional<FieldResult> {
    if (how == Exit::Esc && (text_ == entered || text_ == initial)) {
      // Nothing changed in this entry, even after a refusal: Esc leaves with the offered text.
      text_ = initial;
      return FieldResult{text_, Exit::Esc, k, false};
    }
    if (how == Exit::Esc && escRestores_) {
      text_ = initial;
      return FieldResult{text_, Exit::EscChanged, k, changed};
    }
    if (!checkLeave(changed)) {
      entered = text_;  // the refused text stays; the clerk enters the field anew
      return std::nullopt;
    }
    return FieldResult{text_, how == Exit::Esc ? Exit::EscChanged : how, k, changed};
  };
  auto edited = [&] { changed = true; };
  for (;;) {
    show(true, pos);
    Key k = s_.terminal().getKey();
    std::optional<FieldResult> done;
    if (isExit(k)) {
      done = leave(Exit::Key, k);
    } else if (k == key::Enter) {
      done = leave(Exit::Enter, k);
    } else if (k == key::Esc) {
      done = leave(Exit::Esc, k);
    } else if (k == key::Up) {
      done = leave(Exit::Up, k);
    } else if (k == key::Down) {
      done = leave(Exit::Down, k);
    } else if (k == key::PgUp) {
      done = leave(Exit::PgUp, k);
    } else if (k == key::PgDn) {
      done = leave(Exit::PgDn, k);
    } else if (k == key::Tab) {
      done = leave(Exit::Tab, k);
    } else if (k == key::BackTab) {
      done = leave(Exit::BackTab, k);
    } else if (k == key::Left) {
      pos = std::max(std::min(pos, width_ - 1) - 1, 0);
    } else if (k == key::Right) {
      pos = std::min(pos + 1, width_ - 1);
    } else if (k == key::Home) {
      pos = 0;
    } else if (k == key::End) {
      pos = afterText();
    } else if (k == key::Ins) {
      insert_ = !insert_;
    } else if (k == key::Backspace) {
      if (pos > 0) {
        text_.erase(static_cast<size_t>(pos - 1), 1);
        text_ += ' ';
        --pos;
        edited();
      }
    } else if (k == key::Del) {
      if (pos < width_) {
        text_.erase(static_cast<size_t>(pos), 1);
        text_ += ' ';
        edited();
      }
    } else if (k.isChar()) {
      char c = pic_.accept(k.byte());
      if (c == '\0') continue;  // refused without a bell, the field waits
      if (pic_.kind == Picture::Kind::Number && fresh) text_ = fit({}, width_);
      // Past the last position, or an insert that would push a character out: nothing moves.
      if (pos >= width_ || (insert_ && text_.back() != ' ')) {
        s_.terminal().beep();
        continue;
      }
      if (insert_) {
        text_.insert(static_cast<size_t>(pos), 1, c);
        text_.resize(static_cast<size_t>(width_));
      } else {
        text_[static_cast<size_t>(pos)] = c;
      }
      edited();
      ++pos;
      if (pos >= width_ && endWhenFull_) {
        done = leave(Exit::Enter, key::Enter);
        if (!done) pos = width_ - 1;
      }
    }
    fresh = false;
    if (done) {
      show(false, 0);
      s_.terminal().hideCursor();
      return *done;
    }
  }
}

}  // namespace kempa::screen
