#pragma once
// What the person at the computer sees while BlockInput holds: a borderless window above every
// other on each monitor, naming who blocked and how to end it. The windows live on a thread of
// their own with its own message loop, since the input worker that blocks pumps no messages; the
// hooks that see Windows end the block by itself (block_end_hooks.hpp) live there too, and the
// notice goes when they do.
#include <atomic>
#include <functional>
#include <thread>

namespace platform::win {

// The notice windows' class, for the tests that look for them.
inline constexpr const wchar_t* blockNoticeClass = L"BrevantoRemoteBlockNotice";

class BlockNotice {
 public:
  // Returns once the windows are shown on the monitors there are now (a monitor added later gets
  // none of its own) and the hooks are in. When input from a device reaches them, the block is
  // over: the windows close, then `ended` runs on the notice's thread, once.
  explicit BlockNotice(std::function<void()> ended = {});
  // Closes the windows and waits for their thread, and so for `ended` if it runs.
  ~BlockNotice();
  // Windows has ended the block: input from a device went through.
  bool ended() const { return ended_.load(); }
  BlockNotice(const BlockNotice&) = delete;
  BlockNotice& operator=(const BlockNotice&) = delete;

 private:
  std::atomic<bool> ended_{false};
  std::thread thread_;
  unsigned long threadId_ = 0;
};

}  // namespace platform::win
