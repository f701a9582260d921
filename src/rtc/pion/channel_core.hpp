#pragma once

// Internal to the Pion adapter: one data channel, known to the Go side by its handle.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "rtc/data_channel.hpp"
#include "rtc/handler_slot.hpp"

namespace rtc::detail {

class ChannelCore {
 public:
  ChannelCore(std::uintptr_t handle, std::string label);
  ChannelCore(const ChannelCore&) = delete;
  ChannelCore& operator=(const ChannelCore&) = delete;
  ~ChannelCore();  // gives the handle back

  const std::string label;
  HandlerSlot<DataChannel::OpenHandler> openHandler;
  HandlerSlot<DataChannel::MessageHandler> messageHandler;
  HandlerSlot<DataChannel::CloseHandler> closeHandler;

  // Any thread.
  bool isOpen() const { return open_ && !silenced_; }
  bool send(const std::uint8_t* data, std::size_t size, bool binary);
  std::uint64_t bufferedAmount() const;
  void close();

  // Signalling thread: the Go side's events, and the connection's close.
  void opened();
  void received(std::string_view data, bool binary);
  void closed();
  void silence();

 private:
  void clearHandlers();

  const std::uintptr_t handle_;
  std::atomic<bool> open_{false};
  std::atomic<bool> silenced_{false};
};

}  // namespace rtc::detail
