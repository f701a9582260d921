#pragma once
// What the person at the computer sees while BlockInput holds: a borderless window above every
// other on each monitor, naming who blocked and how to end it. The windows live on a thread of
// their own with its own message loop, since the input worker that blocks pumps no messages.
#include <thread>

namespace platform::win {

// The notice windows' class, for the tests that look for them.
inline constexpr const wchar_t* blockNoticeClass = L"BrevantoRemoteBlockNotice";

class BlockNotice {
 public:
  // Returns once the windows are shown on the monitors there are now; a monitor added later gets
  // none of its own.
  BlockNotice();
  // Closes the windows and waits for their thread.
  ~BlockNotice();
  BlockNotice(const BlockNotice&) = delete;
  BlockNotice& operator=(const BlockNotice&) = delete;

 private:
  std::thread thread_;
  unsigned long threadId_ = 0;
};

}  // namespace platform::win
