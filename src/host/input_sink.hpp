#pragma once
// Where the viewer's pointer, wheel, key and paste actions go. The program's sink queues each one
// on the input worker, which calls the platform layer; a check of the control handlers passes one
// that records them instead of reaching a desktop.
#include "base/result.hpp"
#include "platform/rect.hpp"

#include <string>

class InputSink {
 public:
  virtual ~InputSink() = default;
  // The platform's doInput* calls, queued without waiting (platform/input.hpp says what each does).
  virtual void move(platform::Rect display, double x, double y) = 0;
  virtual void button(int b, bool down) = 0;
  virtual void wheel(int dy, int dx) = 0;
  virtual void key(int vk, bool ext, bool down) = 0;
  // Puts pasted text on the clipboard and returns once it is there (platform/clipboard.hpp).
  virtual Result<> setClipboardText(const std::string& text) = 0;
};

// This computer's input, through the program's input worker.
InputSink& systemInput();
