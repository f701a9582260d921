#pragma once
// What the person at the computer sees while an input block holds: a borderless window above
// every other on each monitor, naming who blocked and how to end it. Shown by the block's guardian
// process, so it lives exactly as long as the block, and goes when the block does in any way.
#include "platform/block_notice_text.hpp"

namespace platform {

class BlockNotice {
 public:
  // Shows the notice; without a display or a toolkit there is nothing to show, and the block
  // holds all the same.
  // The windows go with the process's connection to the display, when the guardian ends.
  BlockNotice();
  BlockNotice(const BlockNotice&) = delete;
  BlockNotice& operator=(const BlockNotice&) = delete;

  // The toolkit's connection to the display, to wait on beside the guardian's own; -1 if none.
  int fd() const { return fd_; }
  // Draws what the display asked for (exposed, moved monitors); never waits.
  void pump();

 private:
  int fd_ = -1;
};

}  // namespace platform
