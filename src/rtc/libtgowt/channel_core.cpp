#include "rtc/libtgowt/channel_core.hpp"

#include "rtc/libtgowt/connection_core.hpp"

namespace rtc::detail {

using State = webrtc::DataChannelInterface::DataState;

ChannelCore::ChannelCore(::rtc::Thread* signaling,
                         ::rtc::scoped_refptr<webrtc::DataChannelInterface> channel,
                         ConnectionCore* owner)
    : label(channel->label()),
      signaling_(signaling),
      state_(channel->state()),
      channel_(std::move(channel)),
      owner_(owner) {}

bool ChannelCore::isOpen() const { return state_ == State::kOpen && !silenced_; }

bool ChannelCore::send(const std::uint8_t* data, std::size_t size, bool binary) {
  if (size > kMaxMessageSize || !isOpen()) return false;
  ::rtc::CopyOnWriteBuffer buffer(data, size);
  if (signaling_->IsCurrent()) return sendNow(buffer, binary, 0);
  // Waiting here for the signalling thread would deadlock a sender holding a lock that a callback
  // wants; queue instead, in order, and count the bytes until the stack has them.
  buffered_ += size;
  signaling_->PostTask([self = shared_from_this(), buffer = std::move(buffer), binary] {
    self->sendNow(buffer, binary, buffer.size());
  });
  return true;
}

std::uint64_t ChannelCore::bufferedAmount() const { return buffered_; }

void ChannelCore::close() {
  silenced_ = true;
  clearHandlers();
  auto self = shared_from_this();
  if (signaling_->IsCurrent()) {
    // Inside one of the stack's callbacks, possibly this channel's own: let it unwind first.
    signaling_->PostTask([self] { self->startClose(); });
    return;
  }
  // Running it there also waits out any callback still in progress.
  signaling_->BlockingCall([&] { self->startClose(); });
}

void ChannelCore::attach() {
  channel_->RegisterObserver(this);
  state_ = channel_->state();
}

void ChannelCore::announce() {
  announced_ = true;
  std::vector<EarlyMessage> early = std::move(early_);
  early_.clear();
  State state = state_;
  // Whatever came in before the user saw the channel implies it was open.
  if (state == State::kOpen || !early.empty()) report(State::kOpen);
  for (auto& m : early) deliver(m.data, m.binary);
  if (state == State::kClosed) report(State::kClosed);
}

void ChannelCore::silence() { silenced_ = true; }

void ChannelCore::startClose() {
  if (!channel_) return;
  State state = channel_->state();
  if (state == State::kConnecting || state == State::kOpen) channel_->Close();
}

bool ChannelCore::closed() const { return !channel_ || state_ == State::kClosed; }

void ChannelCore::detach() {
  silenced_ = true;
  if (channel_) {
    channel_->UnregisterObserver();
    channel_ = nullptr;
  }
  owner_ = nullptr;
  state_ = State::kClosed;
  early_.clear();
  clearHandlers();
}

// Handlers often hold the channel they serve; dropping them once silent breaks that cycle.
void ChannelCore::clearHandlers() {
  openHandler.set(nullptr);
  messageHandler.set(nullptr);
  closeHandler.set(nullptr);
}

void ChannelCore::OnStateChange() {
  if (!channel_) return;
  State state = channel_->state();
  state_ = state;
  refreshBuffered();
  if (announced_) report(state);
  if (state == State::kClosed && owner_) owner_->channelClosed();
}

void ChannelCore::OnMessage(const webrtc::DataBuffer& buffer) {
  if (silenced_) return;
  std::string_view data(buffer.data.cdata<char>(), buffer.size());
  if (!announced_) {
    early_.push_back({std::string(data), buffer.binary});
    return;
  }
  deliver(data, buffer.binary);
}

void ChannelCore::OnBufferedAmountChange(std::uint64_t) { refreshBuffered(); }

bool ChannelCore::sendNow(const ::rtc::CopyOnWriteBuffer& data, bool binary,
                          std::uint64_t handedOver) {
  // Messages accepted before a close still go out: the stack drains them before closing.
  bool ok = channel_ && channel_->Send(webrtc::DataBuffer(data, binary));
  refreshBuffered(handedOver);
  return ok;
}

// The queued bytes leave the count in the same step as the stack's count takes them, so another
// thread never sees a message counted twice or not at all (a sender waiting for room would then
// go on too early or too late).
void ChannelCore::refreshBuffered(std::uint64_t handedOver) {
  std::uint64_t stack = channel_ ? channel_->buffered_amount() : stackBuffered_;
  buffered_ += stack - stackBuffered_ - handedOver;  // unsigned wrap-around: a fall subtracts
  stackBuffered_ = stack;
}

void ChannelCore::report(State state) {
  if (silenced_) return;
  if (state == State::kOpen && !openReported_) {
    openReported_ = true;
    if (auto handler = openHandler.get()) (*handler)();
  } else if (state == State::kClosed && !closeReported_) {
    closeReported_ = true;
    if (auto handler = closeHandler.get()) (*handler)();
  }
}

void ChannelCore::deliver(std::string_view data, bool binary) {
  if (silenced_) return;
  if (auto handler = messageHandler.get()) (*handler)(data, binary);
}

}  // namespace rtc::detail
