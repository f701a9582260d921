// Capture of one display: Desktop Duplication where the system offers it for that display, GDI
// otherwise. A duplication that is lost (a mode change, the secure desktop, another program
// taking it) gives way to GDI at once and is tried again a little later. The sessions of one
// process share one duplication per display (shared_copy.hpp).
#include "platform/capture.hpp"
#include "platform/windows/monitors_windows.hpp"
#include "platform/windows/screen_copy.hpp"
#include "platform/windows/shared_copy.hpp"

#include <windows.h>

#include <chrono>
#include <string_view>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long after a refused or lost duplication it is asked for again.
constexpr auto duplicationRetry = std::chrono::seconds(10);

// The process's duplications, one per display, shared by the capture loops of its sessions.
win::CopyShare& duplications() {
  static win::CopyShare share(win::createDuplicationCopy);
  return share;
}

class WindowsCapturer final : public Capturer {
 public:
  Result<> captureDisplay(std::int32_t index, Capture& out) override {
    const std::vector<Rect> monitors = win::listMonitors();
    if (monitors.empty()) return Failure{"sem monitor"};
    if (index < 0 || static_cast<std::size_t>(index) >= monitors.size()) index = 0;
    const Rect rect = monitors[static_cast<std::size_t>(index)];

    std::vector<std::uint8_t>& into = bufs_[latest_ == 0 ? 1 : 0];
    Result<> copied = copy(rect, into, out.dirty);
    if (!copied.ok()) return copied;
    latest_ = latest_ == 0 ? 1 : 0;
    monitors_ = monitors;
    wait_.taken();
    out.frame = {into.data(), rect.width(), rect.height(),
                 static_cast<std::size_t>(rect.width()) * 4};
    out.rect = rect;
    out.displays = static_cast<std::int32_t>(monitors.size());
    return {};
  }

  // Desktop Duplication says when nothing changed; GDI gives no word of changes, and the capture
  // loop compares the frames.
  bool changed() override { return !dup_ || wait_.changed(); }
  bool waitChanged(std::chrono::steady_clock::time_point deadline) override {
    return !dup_ || wait_.waitChanged(deadline);
  }
  void wake() override { wait_.wake(); }

  // The process is DPI aware: the position is in the same physical pixels as the monitors.
  std::optional<Point> pointer() override {
    POINT at;
    if (!GetCursorPos(&at)) return std::nullopt;
    return Point{at.x, at.y};
  }

 private:
  // `dirty`: what the duplication says changed since its last copy; none after a GDI copy.
  Result<> copy(Rect rect, std::vector<std::uint8_t>& into,
                std::optional<std::vector<Rect>>& dirty) {
    dirty.reset();
    if (rect != dupRect_) {
      dup_.reset();
      dupRect_ = rect;
      nextDuplication_ = {};
    }
    if (!dup_ && Clock::now() >= nextDuplication_) {
      dup_ = duplications().open(rect);
      if (!dup_) nextDuplication_ = Clock::now() + duplicationRetry;
    }
    if (dup_) {
      if (dup_->copy(rect, into).ok()) {
        dirty = dup_->takeDirty();
        return {};
      }
      dup_.reset();
      nextDuplication_ = Clock::now() + duplicationRetry;
    }
    if (!gdi_) gdi_ = win::createGdiCopy();
    return gdi_->copy(rect, into);
  }

  std::unique_ptr<win::ScreenCopy> dup_, gdi_;
  Rect dupRect_;
  Clock::time_point nextDuplication_{};
  std::vector<std::uint8_t> bufs_[2];
  int latest_ = -1;
  std::vector<Rect> monitors_;  // at the last capture
  win::ChangeWait wait_{
      [this](std::chrono::milliseconds wait) {
        return dup_ ? dup_->look(wait) : win::Seen::failed;
      },
      [this] { return win::listMonitors() != monitors_; }};
};

}  // namespace

std::unique_ptr<Capturer> createCapturer() { return std::make_unique<WindowsCapturer>(); }

// The user's own desktop is "Default"; the prompt and the lock screen are "Winlogon", which a
// program of the user cannot even open.
bool protectedDesktop() {
  HDESK desk = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  if (!desk) return GetLastError() == ERROR_ACCESS_DENIED;
  wchar_t name[64] = {};
  DWORD needed = 0;
  const bool named = GetUserObjectInformationW(desk, UOI_NAME, name, sizeof name, &needed);
  CloseDesktop(desk);
  return named && std::wstring_view(name) != L"Default";
}

namespace {

// The mandatory integrity level of a process (its token's label: 0x2000 medium, 0x3000 high);
// 0 when it cannot be read.
DWORD integrityOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return 0;
  DWORD size = 0;
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  std::vector<unsigned char> label(size);
  DWORD level = 0;
  if (size && GetTokenInformation(token, TokenIntegrityLevel, label.data(), size, &size)) {
    PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(label.data())->Label.Sid;
    if (const UCHAR n = *GetSidSubAuthorityCount(sid); n > 0)
      level = *GetSidSubAuthority(sid, n - 1);
  }
  CloseHandle(token);
  return level;
}

}  // namespace

// User interface privilege isolation: input a process injects reaches no window of a process
// with a higher integrity level.
bool elevatedForeground() {
  HWND front = GetForegroundWindow();
  DWORD pid = 0;
  if (!front || !GetWindowThreadProcessId(front, &pid) || pid == GetCurrentProcessId())
    return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  const DWORD theirs = integrityOf(process);
  CloseHandle(process);
  // This process's level is its token's from start to end.
  static const DWORD ours = integrityOf(GetCurrentProcess());
  return ours != 0 && theirs > ours;
}

}  // namespace platform
