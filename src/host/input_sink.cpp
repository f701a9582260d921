#include "host/input_sink.hpp"

#include "host/input_worker.hpp"
#include "platform/clipboard.hpp"
#include "platform/input.hpp"

namespace {

class SystemInput final : public InputSink {
 public:
  // Input never waits: a full queue loses the action.
  void move(platform::Rect display, double x, double y) override {
    inputWorker().post([display, x, y] { platform::doInputMouseMove(display, x, y); });
  }
  void button(int b, bool down) override {
    inputWorker().post([b, down] { platform::doInputMouseButton(b, down); });
  }
  void wheel(int dy, int dx) override {
    inputWorker().post([dy, dx] { platform::doInputWheel(dy, dx); });
  }
  void key(int vk, bool ext, bool down) override {
    inputWorker().post([vk, ext, down] { platform::doInputKey(vk, ext, down); });
  }
  Result<> setClipboardText(const std::string& text) override {
    return platform::setClipboardText(text);
  }
};

}  // namespace

InputSink& systemInput() {
  static SystemInput sink;
  return sink;
}
