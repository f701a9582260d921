#include "rtc/libtgowt/connection_core.hpp"

#include "api/jsep.h"
#include "api/make_ref_counted.h"
#include "api/units/time_delta.h"
#include "rtc/sdp_filter.hpp"

namespace rtc::detail {
namespace {

using StackState = webrtc::PeerConnectionInterface::PeerConnectionState;

// The stack answers each step in ~100 ms; this bound only keeps a caller from hanging for ever.
constexpr auto kStepTimeout = std::chrono::seconds(10);
// Channels report closed 2–9 ms after we close them while the peer is there, but a busy browser can
// take well over 500 ms (seen in test runs on a loaded 2-core machine, where the peer then got
// channel errors). So the connection closes when the last channel reports closed, or at once when
// the peer is no longer connected; this bound only ends the wait for a peer that stops answering
// yet still counts as connected (the stack calls it disconnected after ~5 s without answers).
constexpr int kChannelCloseLimitMs = 10000;
constexpr auto kCloseTimeout = std::chrono::milliseconds(kChannelCloseLimitMs + 2000);

Result<> resultOf(const webrtc::RTCError& error) {
  if (error.ok()) return {};
  std::string message = error.message();
  return Failure{message.empty() ? std::string("error ") + webrtc::ToString(error.type())
                                 : message};
}

// The end of one asynchronous step of the stack, waited for on the caller's thread.
class Completion {
 public:
  void finish(Result<> result) {
    std::lock_guard lock(mu_);
    result_ = std::move(result);
    done_ = true;
    cv_.notify_all();
  }

  Result<> wait(const char* step) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, kStepTimeout, [&] { return done_; }))
      return Failure{std::string(step) + ": the stack did not answer"};
    return result_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  Result<> result_;
};

class SetRemoteObserver : public webrtc::SetRemoteDescriptionObserverInterface {
 public:
  void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override {
    done.finish(resultOf(error));
  }
  Completion done;
};

class SetLocalObserver : public webrtc::SetLocalDescriptionObserverInterface {
 public:
  void OnSetLocalDescriptionComplete(webrtc::RTCError error) override {
    done.finish(resultOf(error));
  }
  Completion done;
};

class CreateObserver : public webrtc::CreateSessionDescriptionObserver {
 public:
  void OnSuccess(webrtc::SessionDescriptionInterface* description) override {
    std::unique_ptr<webrtc::SessionDescriptionInterface> owned(description);
    {
      std::lock_guard lock(mu_);
      description_ = std::move(owned);
    }
    done.finish({});
  }
  void OnFailure(webrtc::RTCError error) override {
    Result<> result = resultOf(error);
    if (result.ok()) result = Failure{"answer failed"};
    done.finish(std::move(result));
  }
  std::unique_ptr<webrtc::SessionDescriptionInterface> take() {
    std::lock_guard lock(mu_);
    return std::move(description_);
  }
  Completion done;

 private:
  std::mutex mu_;
  std::unique_ptr<webrtc::SessionDescriptionInterface> description_;
};

ConnectionState fromStack(StackState state) {
  switch (state) {
    case StackState::kNew:
      return ConnectionState::New;
    case StackState::kConnecting:
      return ConnectionState::Connecting;
    case StackState::kConnected:
      return ConnectionState::Connected;
    case StackState::kDisconnected:
      return ConnectionState::Disconnected;
    case StackState::kFailed:
      return ConnectionState::Failed;
    case StackState::kClosed:
      return ConnectionState::Closed;
  }
  return ConnectionState::Failed;
}

const char* const kFromCallback = "called on the stack's signalling thread (from a callback)";

}  // namespace

ConnectionCore::ConnectionCore(const Stack& stack) : stack_(stack) {}

Result<std::shared_ptr<ConnectionCore>> ConnectionCore::create(
    const std::vector<std::string>& iceUrls, const std::vector<IceServer>& relays,
    const CertificateCore* certificate) {
  const Stack* stack = detail::stack();
  if (!stack) return Failure{"the WebRTC stack did not start"};
  auto core = std::make_shared<ConnectionCore>(*stack);
  if (auto opened = core->open(iceUrls, relays, certificate); !opened.ok()) return Failure{opened.error()};
  return core;
}

Result<> ConnectionCore::open(const std::vector<std::string>& iceUrls,
                              const std::vector<IceServer>& relays,
                              const CertificateCore* certificate) {
  webrtc::PeerConnectionInterface::RTCConfiguration config;
  config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
  if (certificate) config.certificates.push_back(certificate->certificate);
  if (!iceUrls.empty()) {
    webrtc::PeerConnectionInterface::IceServer server;
    server.urls = iceUrls;
    config.servers.push_back(server);
  }
  for (const IceServer& relay : relays) {
    webrtc::PeerConnectionInterface::IceServer server;
    server.urls = relay.urls;
    server.username = relay.username;
    server.password = relay.password;
    config.servers.push_back(server);
  }
  auto result =
      stack_.factory->CreatePeerConnectionOrError(config, webrtc::PeerConnectionDependencies(this));
  if (!result.ok()) {
    if (auto refused = resultOf(result.error()); !refused.ok()) return refused;
    return Failure{"peer connection refused"};
  }
  auto pc = result.MoveValue();
  return onSignalingThread([&]() -> Result<> {
    pc_ = std::move(pc);
    return {};
  });
}

Result<> ConnectionCore::setRemoteOffer(std::string_view sdp) {
  if (stack_.signaling->IsCurrent()) return Failure{kFromCallback};
  webrtc::SdpParseError parseError;
  auto offer = webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, stripMdnsCandidates(sdp),
                                                &parseError);
  if (!offer) {
    std::string message = parseError.description.empty() ? "invalid SDP" : parseError.description;
    if (!parseError.line.empty()) message += " (" + parseError.line + ")";
    return Failure{message};
  }
  auto observer = ::rtc::make_ref_counted<SetRemoteObserver>();
  auto posted = onSignalingThread([&]() -> Result<> {
    if (!pc_) return Failure{"connection closed"};
    pc_->SetRemoteDescription(std::move(offer), observer);
    return {};
  });
  if (!posted.ok()) return posted;
  return observer->done.wait("remote description");
}

Result<> ConnectionCore::createAnswer() {
  if (stack_.signaling->IsCurrent()) return Failure{kFromCallback};
  auto created = ::rtc::make_ref_counted<CreateObserver>();
  auto posted = onSignalingThread([&]() -> Result<> {
    if (!pc_) return Failure{"connection closed"};
    pc_->CreateAnswer(created.get(), webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
    return {};
  });
  if (!posted.ok()) return posted;
  if (auto answered = created->done.wait("answer"); !answered.ok()) return answered;

  auto applied = ::rtc::make_ref_counted<SetLocalObserver>();
  posted = onSignalingThread([&]() -> Result<> {
    if (!pc_) return Failure{"connection closed"};
    pc_->SetLocalDescription(created->take(), applied);
    return {};
  });
  if (!posted.ok()) return posted;
  return applied->done.wait("local description");
}

bool ConnectionCore::waitGatheringComplete(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // Waiting on the signalling thread would hold up the very gathering we wait for.
  if (!stack_.signaling->IsCurrent())
    changed_.wait_for(lock, timeout, [&] { return gathered_ || closed_; });
  return gathered_;
}

std::string ConnectionCore::localDescription() {
  std::string sdp;
  auto read = [&] {
    if (!pc_) return;
    if (const auto* description = pc_->local_description()) description->ToString(&sdp);
  };
  if (stack_.signaling->IsCurrent())
    read();
  else
    stack_.signaling->BlockingCall(read);
  return sdp;
}

void ConnectionCore::close() {
  if (stack_.signaling->IsCurrent()) {
    beginClose();
    return;
  }
  // Also waits out any callback that is running now.
  stack_.signaling->BlockingCall([this] { beginClose(); });
  std::unique_lock lock(mu_);
  changed_.wait_for(lock, kCloseTimeout, [&] { return closed_; });
}

void ConnectionCore::channelClosed() {
  if (closing_ && !finished_ && allChannelsClosed())
    stack_.signaling->PostTask([self = shared_from_this()] { self->finishClose(); });
}

void ConnectionCore::OnDataChannel(::rtc::scoped_refptr<webrtc::DataChannelInterface> channel) {
  if (closing_) return;  // the connection's own close takes the channel with it
  auto core = std::make_shared<ChannelCore>(stack_.signaling, std::move(channel), this);
  core->attach();
  channels_.push_back(core);
  if (!silenced_)
    if (auto handler = channelHandler.get()) (*handler)(std::make_shared<DataChannel>(core));
  core->announce();
}

void ConnectionCore::OnIceGatheringChange(
    webrtc::PeerConnectionInterface::IceGatheringState state) {
  if (state != webrtc::PeerConnectionInterface::kIceGatheringComplete) return;
  std::lock_guard lock(mu_);
  gathered_ = true;
  changed_.notify_all();
}

void ConnectionCore::OnConnectionChange(StackState state) {
  state_ = fromStack(state);
  // A peer that went away while its channels were closing will never confirm them.
  if (closing_ && !finished_ && state_ != ConnectionState::Connected)
    stack_.signaling->PostTask([self = shared_from_this()] { self->finishClose(); });
  if (silenced_) return;
  if (auto handler = stateHandler.get()) (*handler)(fromStack(state));
}

Result<> ConnectionCore::onSignalingThread(const std::function<Result<>()>& step) {
  Result<> result;
  if (stack_.signaling->IsCurrent())
    result = step();
  else
    stack_.signaling->BlockingCall([&] { result = step(); });
  return result;
}

void ConnectionCore::beginClose() {
  silenced_ = true;
  for (auto& channel : channels_) channel->silence();
  if (closing_) return;
  closing_ = true;
  // Posted, because this may run inside one of the stack's callbacks of this very connection.
  stack_.signaling->PostTask([self = shared_from_this()] { self->closeChannels(); });
}

// Closing the channels before the connection lets the peer see clean channel closes; closing the
// connection alone shows it channel errors first.
void ConnectionCore::closeChannels() {
  // Without a connected peer nobody is there to see clean closes, or to confirm them.
  if (state_ != ConnectionState::Connected) {
    finishClose();
    return;
  }
  for (auto& channel : channels_) channel->startClose();
  if (allChannelsClosed()) {
    finishClose();
    return;
  }
  stack_.signaling->PostDelayedTask([self = shared_from_this()] { self->finishClose(); },
                                    webrtc::TimeDelta::Millis(kChannelCloseLimitMs));
}

void ConnectionCore::finishClose() {
  if (finished_) return;
  finished_ = true;
  for (auto& channel : channels_) channel->detach();
  channels_.clear();
  if (pc_) {
    pc_->Close();
    pc_ = nullptr;
  }
  state_ = ConnectionState::Closed;
  // They may hold the connection's owner; silent from now on, they are dropped.
  stateHandler.set(nullptr);
  channelHandler.set(nullptr);
  std::lock_guard lock(mu_);
  closed_ = true;
  changed_.notify_all();
}

bool ConnectionCore::allChannelsClosed() const {
  for (const auto& channel : channels_)
    if (!channel->closed()) return false;
  return true;
}

}  // namespace rtc::detail
