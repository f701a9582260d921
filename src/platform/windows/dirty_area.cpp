#include "platform/windows/dirty_area.hpp"

#include <algorithm>

namespace platform::win {

void DirtyArea::add(Rect r) {
  if (r.empty()) return;
  rects_.push_back(r);
  if (rects_.size() <= most) return;
  Rect all = rects_.front();
  for (const Rect& o : rects_)
    all = {std::min(all.left, o.left), std::min(all.top, o.top), std::max(all.right, o.right),
           std::max(all.bottom, o.bottom)};
  rects_.assign(1, all);
}

std::optional<std::vector<Rect>> DirtyArea::take() {
  std::optional<std::vector<Rect>> out;
  if (known_) out = std::move(rects_);
  rects_.clear();
  known_ = true;
  return out;
}

}  // namespace platform::win
