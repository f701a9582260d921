#pragma once

// Internal to the adapter: one peer connection as the stack sees it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "rtc/handler_slot.hpp"
#include "rtc/libtgowt/certificate_core.hpp"
#include "rtc/libtgowt/channel_core.hpp"
#include "rtc/libtgowt/stack.hpp"
#include "rtc/peer_connection.hpp"

namespace rtc::detail {

class ConnectionCore : public webrtc::PeerConnectionObserver,
                       public std::enable_shared_from_this<ConnectionCore> {
 public:
  explicit ConnectionCore(const Stack& stack);

  // A connection on the process's stack whose ICE servers are `iceUrls`, then `relays`; it
  // presents `certificate` when one is given.
  static Result<std::shared_ptr<ConnectionCore>> create(const std::vector<std::string>& iceUrls,
                                                        const std::vector<IceServer>& relays,
                                                        const CertificateCore* certificate);

  HandlerSlot<PeerConnection::StateHandler> stateHandler;
  HandlerSlot<PeerConnection::ChannelHandler> channelHandler;

  // Any thread but the signalling thread (they wait for it).
  Result<> open(const std::vector<std::string>& iceUrls, const std::vector<IceServer>& relays,
               const CertificateCore* certificate);
  Result<> setRemoteOffer(std::string_view sdp);
  Result<> createAnswer();
  bool waitGatheringComplete(std::chrono::milliseconds timeout);
  std::string localDescription();

  // Any thread.
  ConnectionState state() const { return state_; }
  void close();

  // Signalling thread: a channel of this connection reached "closed".
  void channelClosed();

  // webrtc::PeerConnectionObserver, on the signalling thread.
  void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
  void OnDataChannel(::rtc::scoped_refptr<webrtc::DataChannelInterface> channel) override;
  void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState state) override;
  void OnIceCandidate(const webrtc::IceCandidateInterface*) override {}
  void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override;

 private:
  Result<> onSignalingThread(const std::function<Result<>()>& step);
  void beginClose();
  void closeChannels();
  void finishClose();
  bool allChannelsClosed() const;

  const Stack& stack_;
  std::atomic<ConnectionState> state_{ConnectionState::New};
  std::atomic<bool> silenced_{false};

  // Signalling thread only, once open() has returned.
  ::rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc_;
  std::vector<std::shared_ptr<ChannelCore>> channels_;
  bool closing_ = false;
  bool finished_ = false;

  std::mutex mu_;
  std::condition_variable changed_;
  bool gathered_ = false;  // guarded by mu_
  bool closed_ = false;    // guarded by mu_: the stack's connection is closed and released
};

}  // namespace rtc::detail
