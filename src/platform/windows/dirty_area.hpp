#pragma once
// Where a display's image may have changed since the last capture, as Desktop Duplication reports
// it with each new image: dirty rectangles, and moves (a window dragged, a page scrolled) whose
// source and destination both changed. Gathered over every image taken between two captures, so
// that the capture loop compares, and encodes, only the tiles these touch. Pure, for its test.
#include "platform/rect.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace platform::win {

class DirtyArea {
 public:
  // Beyond this many rectangles they are kept as the one that holds them all.
  static constexpr std::size_t most = 64;

  void add(Rect r);
  // An image whose changes are not known (its report could not be read, or the first image of a
  // duplication): the whole display counts as changed until the next take.
  void unknown() { known_ = false; }
  // What was gathered since the last take, and a fresh start; none when the whole display counts.
  std::optional<std::vector<Rect>> take();

 private:
  std::vector<Rect> rects_;
  bool known_ = false;  // nothing taken yet: the first capture compares everything
};

}  // namespace platform::win
