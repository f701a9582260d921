#pragma once

// A data channel announced by the remote peer. This header (like peer_connection.hpp) includes
// nothing of the WebRTC stack, so the rest of the program builds without its defines.
//
// Threads: every callback runs on the stack's signalling thread, one at a time for the whole
// process. A callback must return at once: hand slow work to a thread of your own. Never wait
// inside a callback for a lock that another thread holds while it calls close() here or on the
// PeerConnection, because close() waits for that thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace rtc {

namespace detail {
class ChannelCore;
}

// Largest message either side accepts (both announce a=max-message-size:262144). The stack would
// take a bigger one, report success, and then close the channel without a word, so sends above it
// are refused here instead.
inline constexpr std::size_t kMaxMessageSize = 262144;

class DataChannel {
 public:
  using OpenHandler = std::function<void()>;
  // `data` is only valid during the call.
  using MessageHandler = std::function<void(std::string_view data, bool binary)>;
  using CloseHandler = std::function<void()>;

  // Made by the PeerConnection only; the core type is private to the adapter.
  explicit DataChannel(std::shared_ptr<detail::ChannelCore> core);
  DataChannel(const DataChannel&) = delete;
  DataChannel& operator=(const DataChannel&) = delete;

  const std::string& label() const;
  bool isOpen() const;

  // Install these inside the PeerConnection's data-channel callback: what happened to the channel
  // before that callback returned (opening, first messages) is reported right after it, in order.
  // onOpen fires at most once; so does onClose, and only for a close this side did not ask for.
  // The PeerConnection keeps the channel and its handlers until either is closed, then drops the
  // handlers: a handler may hold the channel's shared_ptr.
  void onOpen(OpenHandler handler);
  void onMessage(MessageHandler handler);
  void onClose(CloseHandler handler);

  // False when the message is refused: larger than kMaxMessageSize, or the channel is not open.
  // From the signalling thread the message goes to the stack at once and false also reports the
  // stack's refusal. From any other thread the call never blocks: the message is queued to the
  // signalling thread in order and counted in bufferedAmount() until the stack takes it; should the
  // stack then fail, it closes the channel and the next send returns false.
  bool sendText(std::string_view text);
  bool sendBinary(std::span<const std::uint8_t> data);

  // Bytes accepted by sendText/sendBinary and not yet handed to the network.
  std::uint64_t bufferedAmount() const;

  // Closes the channel. When it returns no callback of this channel runs any more (called from a
  // callback, only that callback is still running). Safe from any thread, any number of times.
  void close();

 private:
  std::shared_ptr<detail::ChannelCore> core_;
};

}  // namespace rtc
