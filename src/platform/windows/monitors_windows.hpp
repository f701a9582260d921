#pragma once
// The active displays as rectangles of the virtual desktop, the primary one first.
#include "platform/rect.hpp"

#include <vector>

namespace platform::win {

std::vector<Rect> listMonitors();

}  // namespace platform::win
