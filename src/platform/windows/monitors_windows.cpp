#include "platform/windows/monitors_windows.hpp"

#include <windows.h>

namespace platform::win {

namespace {

BOOL CALLBACK addMonitor(HMONITOR m, HDC, LPRECT, LPARAM into) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(m, &info)) return TRUE;
  auto& list = *reinterpret_cast<std::vector<Rect>*>(into);
  const Rect r{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
  if (r.empty()) return TRUE;
  // In the order Windows enumerates them, which is the numbering the technician's display menu
  // shows.
  list.push_back(r);
  return TRUE;
}

}  // namespace

std::vector<Rect> listMonitors() {
  std::vector<Rect> list;
  EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&list));
  return list;
}

}  // namespace platform::win
