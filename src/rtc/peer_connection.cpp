#include "rtc/peer_connection.hpp"

#include "certificate_core.hpp"  // the backend's, from its own folder
#include "connection_core.hpp"

namespace rtc {

std::string_view toString(ConnectionState state) {
  switch (state) {
    case ConnectionState::New:
      return "new";
    case ConnectionState::Connecting:
      return "connecting";
    case ConnectionState::Connected:
      return "connected";
    case ConnectionState::Disconnected:
      return "disconnected";
    case ConnectionState::Failed:
      return "failed";
    case ConnectionState::Closed:
      return "closed";
  }
  // Reached only by a value outside the enumerators, since each case returns.
  return "failed";
}

Result<Certificate> Certificate::generate() {
  auto core = detail::CertificateCore::generate();
  if (!core.ok()) return Failure{core.error()};
  return Certificate{std::move(*core)};
}

const std::string& Certificate::algorithm() const { return core->algorithm; }
const std::string& Certificate::value() const { return core->value; }

Result<std::unique_ptr<PeerConnection>> PeerConnection::create(
    const std::vector<std::string>& iceUrls, const std::vector<IceServer>& relays,
    const Certificate* certificate) {
  auto core = detail::ConnectionCore::create(iceUrls, relays,
                                             certificate ? certificate->core.get() : nullptr);
  if (!core.ok()) return Failure{core.error()};
  return std::make_unique<PeerConnection>(std::move(*core));
}

PeerConnection::PeerConnection(std::shared_ptr<detail::ConnectionCore> core)
    : core_(std::move(core)) {}

// Tasks posted by the close hold their own reference to the core, so it can outlive this object.
PeerConnection::~PeerConnection() { close(); }

// An empty handler clears the slot; a call already running keeps the old one alive.
void PeerConnection::onStateChange(StateHandler handler) {
  core_->stateHandler.set(std::move(handler));
}

void PeerConnection::onDataChannel(ChannelHandler handler) {
  core_->channelHandler.set(std::move(handler));
}

Result<> PeerConnection::setRemoteOffer(std::string_view sdp) { return core_->setRemoteOffer(sdp); }

Result<> PeerConnection::createAnswer() { return core_->createAnswer(); }

// On the signalling thread this returns the current flag without waiting.
bool PeerConnection::waitGatheringComplete(std::chrono::milliseconds timeout) {
  return core_->waitGatheringComplete(timeout);
}

std::string PeerConnection::localDescription() const { return core_->localDescription(); }

ConnectionState PeerConnection::state() const { return core_->state(); }

// Off the signalling thread, the wait for the closed flag ends after at most 10000 + 2000 ms.
void PeerConnection::close() { core_->close(); }

}  // namespace rtc
