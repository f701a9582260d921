// The person in front of the headless GNOME, for the Wayland tests: answers the desktop portal's
// remote desktop dialog, or moves the pointer, seeing the screen and clicking through a remote
// desktop session of its own (mutter's interfaces, which it reaches directly). GTK's
// Adwaita look is all it knows of the dialog: the suggested button ("Share") is the blue one in
// the header, the switch that allows remote interaction is the grey pill (blue once on), and the
// other header button ("Cancel") is the darker grey one.
//   local-user share    waits for the dialog, turns remote interaction on, then shares
//   local-user view     waits for the dialog and shares with remote interaction left off
//   local-user cancel   waits for the dialog and cancels it
//   local-user move X Y moves the pointer to that pixel of the first monitor
//   local-user plug     plugs a second monitor in until SIGTERM (plug_monitor.hpp)
// With --save PATH after share or cancel, a failure leaves the last picture there (PPM).
// Prints one JSON line per step: {"ev":"dialog"}, {"ev":"clicked","what":...}, {"ev":"gone"},
// {"ev":"moved"}.
#include "plug_monitor.hpp"

#include "platform/capture.hpp"
#include "platform/input.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t suggested = 0x3584e4;  // Adwaita's accent: suggested buttons, a switch on
constexpr std::uint32_t switchOff = 0xe1e1e1;
constexpr std::uint32_t headerButton = 0xd9d9d9;

struct Blob {
  int left, top, right, bottom, area;
  int cx() const { return (left + right) / 2; }
  int cy() const { return (top + bottom) / 2; }
};

bool near(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 3)
      return false;
  return true;
}

// The connected areas of `colour` of at least `minArea` pixels, top first.
std::vector<Blob> blobs(const platform::Frame& f, std::uint32_t colour, int minArea) {
  const int w = f.width, h = f.height;
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(w) * h);
  const auto at = [&](int x, int y) {
    const std::uint8_t* p = f.row(y) + static_cast<std::size_t>(x) * 4;
    return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
  };
  std::vector<Blob> found;
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (seen[y * w + x] || !near(at(x, y), colour)) continue;
      Blob b{x, y, x, y, 0};
      stack.push_back({x, y});
      seen[y * w + x] = 1;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        ++b.area;
        b.left = std::min(b.left, px), b.right = std::max(b.right, px);
        b.top = std::min(b.top, py), b.bottom = std::max(b.bottom, py);
        const int nx[] = {px - 1, px + 1, px, px}, ny[] = {py, py, py - 1, py + 1};
        for (int k = 0; k < 4; ++k) {
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h || seen[ny[k] * w + nx[k]])
            continue;
          if (!near(at(nx[k], ny[k]), colour)) continue;
          seen[ny[k] * w + nx[k]] = 1;
          stack.push_back({nx[k], ny[k]});
        }
      }
      if (b.area >= minArea) found.push_back(b);
    }
  return found;
}

// A switch's track: about twice as wide as high.
std::optional<Blob> switchIn(const std::vector<Blob>& bs) {
  for (const Blob& b : bs) {
    const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
    if (h >= 12 && w >= 3 * h / 2 && w <= 3 * h) return b;
  }
  return std::nullopt;
}

void say(const char* ev, const char* what = nullptr) {
  if (what)
    std::printf("{\"ev\":\"%s\",\"what\":\"%s\"}\n", ev, what);
  else
    std::printf("{\"ev\":\"%s\"}\n", ev);
  std::fflush(stdout);
}

class Screen {
 public:
  // The newest picture, waiting up to `patience` for one that differs from the last.
  bool next(Clock::duration patience) {
    if (have_ && !capturer_->waitChanged(Clock::now() + patience)) return true;
    for (const auto end = Clock::now() + patience; Clock::now() < end;) {
      if (capturer_->captureDisplay(0, cap_).ok()) return have_ = true;
      std::this_thread::sleep_for(100ms);
    }
    return have_;
  }
  const platform::Frame& frame() const { return cap_.frame; }
  void save(const char* path) const {
    if (!have_ || !path) return;
    FILE* f = std::fopen(path, "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", cap_.frame.width, cap_.frame.height);
    for (int y = 0; y < cap_.frame.height; ++y)
      for (int x = 0; x < cap_.frame.width; ++x) {
        const std::uint8_t* p = cap_.frame.row(y) + static_cast<std::size_t>(x) * 4;
        const std::uint8_t rgb[3] = {p[2], p[1], p[0]};
        std::fwrite(rgb, 1, 3, f);
      }
    std::fclose(f);
  }
  // Clicks there, then moves the pointer out of the way: what it hovers changes colour.
  void click(int x, int y) {
    moveTo(x, y);
    platform::doInputMouseButton(0, true);
    platform::doInputMouseButton(0, false);
    park();
  }
  void park() { moveTo(0, 0); }
  void moveTo(int x, int y) {
    platform::doInputMouseMove(cap_.rect, static_cast<double>(x) / (cap_.frame.width - 1),
                               static_cast<double>(y) / (cap_.frame.height - 1));
  }

 private:
  std::unique_ptr<platform::Capturer> capturer_ = platform::createCapturer();
  platform::Capture cap_;
  bool have_ = false;
};

// Waits until `seen` finds what it looks for on the screen, for at most `patience`.
template <class F>
auto waitFor(Screen& screen, Clock::duration patience, F seen) -> decltype(seen()) {
  for (const auto end = Clock::now() + patience; Clock::now() < end;) {
    if (!screen.next(500ms)) continue;
    if (auto r = seen()) return r;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "plug") return plugMonitor();
  if (mode == "move" && argc > 3) {
    Screen screen;
    if (!screen.next(10s)) {
      std::fprintf(stderr, "local-user: no picture\n");
      return 1;
    }
    screen.moveTo(std::atoi(argv[2]), std::atoi(argv[3]));
    // Input goes out without waiting for an answer: a last capture makes sure mutter has it.
    (void)screen.next(500ms);
    say("moved");
    return 0;
  }
  if (mode != "share" && mode != "view" && mode != "cancel") {
    std::fprintf(stderr, "usage: local-user share|view|cancel [--save PATH] | move X Y | plug\n");
    return 2;
  }
  const char* savePath = argc > 3 && std::string(argv[2]) == "--save" ? argv[3] : nullptr;
  Screen screen;
  const auto fail = [&](const char* why) {
    std::fprintf(stderr, "local-user: %s\n", why);
    screen.save(savePath);
    return 1;
  };
  const auto shareButton = [&] {
    auto bs = blobs(screen.frame(), suggested, 1000);
    return bs.empty() ? std::nullopt : std::optional<Blob>(bs.front());
  };
  const auto dialog = [&]() -> std::optional<Blob> {
    auto share = shareButton();
    if (!share || !switchIn(blobs(screen.frame(), switchOff, 300))) return std::nullopt;
    return share;
  };
  if (screen.next(10s)) screen.park();
  const auto share = waitFor(screen, 60s, dialog);
  if (!share) return fail("no dialog");
  say("dialog");

  if (mode == "share") {
    const Blob off = *switchIn(blobs(screen.frame(), switchOff, 300));
    screen.click(off.cx(), off.cy());
    say("clicked", "switch");
    // The switch turns blue: a second suggested-coloured area below the button.
    const auto on = waitFor(screen, 10s, [&]() -> std::optional<Blob> {
      auto bs = blobs(screen.frame(), suggested, 300);
      return bs.size() >= 2 ? std::optional<Blob>(bs.front()) : std::nullopt;
    });
    if (!on) return fail("the switch did not turn on");
    screen.click(on->cx(), on->cy());
    say("clicked", "share");
  } else if (mode == "view") {
    screen.click(share->cx(), share->cy());
    say("clicked", "share");
  } else {
    std::vector<Blob> buttons = blobs(screen.frame(), headerButton, 1000);
    if (buttons.empty()) return fail("no cancel button");
    screen.click(buttons.front().cx(), buttons.front().cy());
    say("clicked", "cancel");
  }
  if (!waitFor(screen, 10s, [&] { return !shareButton(); })) return fail("the dialog stayed");
  say("gone");
  return 0;
}
