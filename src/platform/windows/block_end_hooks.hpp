#pragma once
// The low-level keyboard and mouse hooks that see Windows end a BlockInput block (block_end.hpp
// decides from their events). Windows calls them on the thread that put them in, from its message
// loop, for every event of the desktop, and removes a hook that keeps it waiting: they only decide,
// raise a flag and post a message, and every event passes on.
#include "platform/windows/block_end.hpp"

#include <atomic>

namespace platform::win {

class BlockEndHooks {
 public:
  // Puts the hooks in on this thread, which must take its messages. At the end, `ended` is
  // raised from inside the hook, before the event goes on, and `message` is posted to this
  // thread, once.
  BlockEndHooks(std::atomic<bool>& ended, unsigned message);
  ~BlockEndHooks();  // removes them, on the same thread
  BlockEndHooks(const BlockEndHooks&) = delete;
  BlockEndHooks& operator=(const BlockEndHooks&) = delete;

 private:
  void* keyboard_ = nullptr;
  void* mouse_ = nullptr;
};

}  // namespace platform::win
