#include "rtc/pion/channel_core.hpp"

#include "librtc_pion_go.h"
#include "rtc/pion/signaling_thread.hpp"

namespace rtc::detail {

ChannelCore::ChannelCore(std::uintptr_t handle, std::string label)
    : label(std::move(label)), handle_(handle) {}

ChannelCore::~ChannelCore() { pionReleaseChannel(handle_); }

// Pion's send only queues the message for its SCTP writer, whatever the thread, so it goes there
// directly: order is kept per thread, and a refusal is seen at once.
bool ChannelCore::send(const std::uint8_t* data, std::size_t size, bool binary) {
  if (size > kMaxMessageSize || !isOpen()) return false;
  return pionSend(handle_, const_cast<std::uint8_t*>(data), size, binary ? 1 : 0) != 0;
}

std::uint64_t ChannelCore::bufferedAmount() const { return pionBufferedAmount(handle_); }

void ChannelCore::close() {
  silence();
  auto& thread = SignalingThread::instance();
  // Waits out a callback of this channel that is running now.
  if (!thread.isCurrent()) thread.run([] {});
  pionCloseChannel(handle_);
}

void ChannelCore::opened() {
  open_ = true;
  if (silenced_) return;
  if (auto handler = openHandler.get()) (*handler)();
}

void ChannelCore::received(std::string_view data, bool binary) {
  if (silenced_) return;
  if (auto handler = messageHandler.get()) (*handler)(data, binary);
}

void ChannelCore::closed() {
  open_ = false;
  if (!silenced_)
    if (auto handler = closeHandler.get()) (*handler)();
  silence();
}

void ChannelCore::silence() {
  silenced_ = true;
  clearHandlers();
}

// Handlers often hold the channel they serve; dropping them once silent breaks that cycle.
void ChannelCore::clearHandlers() {
  openHandler.set(nullptr);
  messageHandler.set(nullptr);
  closeHandler.set(nullptr);
}

}  // namespace rtc::detail
