// Windows: a framed, titled surface opened over what is shown and closed back to it. A window
// keeps its own cells, so what lies under it is intact when it closes, in any order.
#pragma once

#include <string>

#include "platform/screen/terminal.h"

namespace kempa::screen {

class Window : public Surface {
 public:
  enum class Frame { Single, Double, None };

  // Opens a window on top of everything shown, over `outer` (frame included). The inside is
  // blank. The window closes when the object dies. Must not outlive the terminal.
  Window(Terminal& t, Rect outer, std::string title = {}, Frame frame = Frame::Single);
  ~Window() override;

  // Takes the window off the screen or puts it back on top; its cells are kept meanwhile.
  void hide();
  void show();
  bool visible() const { return visible_; }

  const Rect& outer() const { return outer_; }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  Frame frame() const { return frame_; }

 private:
  friend class Terminal;
  Rect outer_;         // the window on the screen, frame included
  std::string title_;  // centred on the top edge of the frame
  Frame frame_;
  bool visible_ = true;
};

}  // namespace kempa::screen
