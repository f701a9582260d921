#pragma once

// Internal to the Pion adapter: one peer connection, known to the Go side by its handle.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "rtc/handler_slot.hpp"
#include "rtc/peer_connection.hpp"
#include "rtc/pion/certificate_core.hpp"
#include "rtc/pion/channel_core.hpp"

namespace rtc::detail {

class ConnectionCore : public std::enable_shared_from_this<ConnectionCore> {
 public:
  explicit ConnectionCore(std::uintptr_t handle);
  ConnectionCore(const ConnectionCore&) = delete;
  ConnectionCore& operator=(const ConnectionCore&) = delete;
  ~ConnectionCore();  // gives the handle back

  // A connection whose ICE servers are `iceUrls`, then `relays`; it presents `certificate` when
  // one is given.
  static Result<std::shared_ptr<ConnectionCore>> create(const std::vector<std::string>& iceUrls,
                                                        const std::vector<IceServer>& relays,
                                                        const CertificateCore* certificate);

  HandlerSlot<PeerConnection::StateHandler> stateHandler;
  HandlerSlot<PeerConnection::ChannelHandler> channelHandler;

  // Any thread but the signalling thread (they refuse there).
  Result<> setRemoteOffer(std::string_view sdp);
  Result<> createAnswer();

  // Any thread.
  bool waitGatheringComplete(std::chrono::milliseconds timeout);
  std::string localDescription();
  ConnectionState state() const { return state_; }
  void close();

  // Signalling thread: one event of the Go side (pion_events.h).
  void handle(int kind, std::uintptr_t channel, std::string_view data, int flag);

 private:
  void silence();

  const std::uintptr_t handle_;
  std::atomic<ConnectionState> state_{ConnectionState::New};
  std::atomic<bool> silenced_{false};
  // Signalling thread only: the open channels, by their handles.
  std::map<std::uintptr_t, std::shared_ptr<ChannelCore>> channels_;
};

}  // namespace rtc::detail
