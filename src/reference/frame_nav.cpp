#include "reference/frame_nav.h"

namespace kempa::reference {

void KeyCursor::skip(long n) {
  long size = static_cast<long>(keys_.size());
  bof_ = false;
  long to = pos_ + n;
  if (to < 0) {
    bof_ = true;
    pos_ = size == 0 ? 0 : 0;
    return;
  }
  pos_ = to > size ? size : to;
}

bool KeyCursor::seek(const std::string& key) {
  bof_ = false;
  for (long i = 0; i < static_cast<long>(keys_.size()); ++i) {
    if (keys_[i] == key) {
      pos_ = i;
      return true;
    }
  }
  pos_ = static_cast<long>(keys_.size());
  return false;
}

}  // namespace kempa::reference
