// Control messages from the technician's page through the session's own handler
// (HostSession::onControl: the decoder, then what each message does), one message per line of
// the input, on a session that never connected. Input actions go to a recording sink that checks
// what the platform layer would be handed and runs the platform's pure pointer and wheel
// arithmetic on it, instead of reaching a desktop.
//
// The session holds neither grant: with them a message would start processes (the file manager,
// the elevation prompt, the input block's guard), which is not this target's business. "bye" ends
// the session's connection, which a session that never connected does not have: a sequence stops
// there.
#include "host/control_messages.hpp"
#include "host/host_session.hpp"
#include "host/input_sink.hpp"
#include "platform/pointer_map.hpp"
#include "platform/wheel_notches.hpp"
#include "rtc/peer_connection.hpp"
#include "temp_host.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

namespace {

// Two displays side by side; the session shows the second.
constexpr platform::Rect desktop{0, 0, 3840, 1080};
constexpr platform::Rect shown{1920, 0, 3840, 1080};

void check(bool ok) {
  if (!ok) std::abort();
}

class RecordingInput final : public InputSink {
 public:
  void move(platform::Rect display, double x, double y) override {
    check(display == shown && !std::isnan(x) && !std::isnan(y));
    const platform::DesktopPoint p = platform::pointerPixel(display, x, y);
    const auto pixel = platform::desktopPixel(p, desktop);
    const auto absolute = platform::absolutePointer(p, desktop);
    check(pixel && pixel->x >= shown.left && pixel->x < shown.right && pixel->y >= shown.top &&
          pixel->y < shown.bottom);
    check(absolute && absolute->x >= 0 && absolute->x <= 65535 && absolute->y >= 0 &&
          absolute->y <= 65535);
  }
  void button(int, bool) override {}
  void wheel(int dy, int dx) override {
    check(std::abs(vertical_.add(dy)) <= platform::WheelNotches::maxPerEvent);
    check(std::abs(horizontal_.add(dx)) <= platform::WheelNotches::maxPerEvent);
  }
  void key(int vk, bool, bool down) override {
    check(vk >= 1 && vk <= 255);
    // The V of a paste comes only after its text reached the clipboard, down then up.
    if (pasted_) {
      check(vk == 0x56 && down == (pasted_ == 2));
      --pasted_;
    }
  }
  Result<> setClipboardText(const std::string& text) override {
    check(!text.empty() && pasted_ == 0);
    pasted_ = 2;
    return {};
  }
  void sessionEnded() { check(pasted_ == 0); }

 private:
  platform::WheelNotches vertical_, horizontal_;
  int pasted_ = 0;  // keys of the last paste still to come
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TempHost& h = tempHost("fuzz-control");
  RecordingInput input;
  {
    auto session = std::make_shared<HostSession>(h.hosted, "123456789", "Técnico", false, false,
                                                 std::unique_ptr<rtc::PeerConnection>(), input);
    session->bounds.store(shown);
    std::string_view in(reinterpret_cast<const char*>(data), size);
    while (!in.empty()) {
      const std::size_t end = in.find('\n');
      const std::string_view line = in.substr(0, end);
      in.remove_prefix(end == std::string_view::npos ? in.size() : end + 1);
      const auto message = control::decodeControl(line);
      if (message && std::holds_alternative<control::Bye>(*message)) break;
      session->onControl(line);
    }
  }
  h.runTimers();
  input.sessionEnded();
  return 0;
}
