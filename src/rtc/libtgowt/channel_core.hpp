#pragma once

// Internal to the adapter: one data channel as the stack sees it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtc/libtgowt/stack.hpp"  // first: it checks the build settings the stack's headers need

#include "api/data_channel_interface.h"
#include "api/scoped_refptr.h"
#include "rtc/data_channel.hpp"
#include "rtc/handler_slot.hpp"
#include "rtc_base/copy_on_write_buffer.h"
#include "rtc_base/thread.h"

namespace rtc::detail {

class ConnectionCore;

class ChannelCore : public webrtc::DataChannelObserver,
                    public std::enable_shared_from_this<ChannelCore> {
 public:
  ChannelCore(::rtc::Thread* signaling, ::rtc::scoped_refptr<webrtc::DataChannelInterface> channel,
              ConnectionCore* owner);

  const std::string label;
  HandlerSlot<DataChannel::OpenHandler> openHandler;
  HandlerSlot<DataChannel::MessageHandler> messageHandler;
  HandlerSlot<DataChannel::CloseHandler> closeHandler;

  // Any thread.
  bool isOpen() const;
  bool send(const std::uint8_t* data, std::size_t size, bool binary);
  std::uint64_t bufferedAmount() const;
  void close();

  // Signalling thread, called by the connection.
  void attach();
  void announce();
  void silence();
  void startClose();
  bool closed() const;
  void detach();

  // webrtc::DataChannelObserver, on the signalling thread.
  void OnStateChange() override;
  void OnMessage(const webrtc::DataBuffer& buffer) override;
  void OnBufferedAmountChange(std::uint64_t sentDataSize) override;

 private:
  struct EarlyMessage {
    std::string data;
    bool binary;
  };

  // `handedOver`: how many of the counted bytes go from the queue to the stack in this call.
  bool sendNow(const ::rtc::CopyOnWriteBuffer& data, bool binary, std::uint64_t handedOver);
  void refreshBuffered(std::uint64_t handedOver = 0);
  void report(webrtc::DataChannelInterface::DataState state);
  void deliver(std::string_view data, bool binary);
  void clearHandlers();

  ::rtc::Thread* const signaling_;
  std::atomic<webrtc::DataChannelInterface::DataState> state_;
  std::atomic<bool> silenced_{false};
  // Queued for the signalling thread plus the stack's own count; one value, so readers on other
  // threads see a consistent sum.
  std::atomic<std::uint64_t> buffered_{0};

  // Signalling thread only.
  ::rtc::scoped_refptr<webrtc::DataChannelInterface> channel_;
  ConnectionCore* owner_;
  bool announced_ = false;
  bool openReported_ = false;
  bool closeReported_ = false;
  std::vector<EarlyMessage> early_;
  std::uint64_t stackBuffered_ = 0;  // the stack's count when last read
};

}  // namespace rtc::detail
