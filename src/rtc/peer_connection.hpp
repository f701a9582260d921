#pragma once

// The answering side of a WebRTC connection that carries only data channels, which the remote peer
// (the offerer) creates. The only WebRTC interface the rest of the program sees; see
// data_channel.hpp for the threading rules, which apply to the callbacks here too.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "rtc/data_channel.hpp"

namespace rtc {

namespace detail {
class ConnectionCore;
class CertificateCore;
}  // namespace detail

// This side's DTLS certificate, made before the connection so that the peer can be told its
// fingerprint first; a connection given one presents it in the handshake.
class Certificate {
 public:
  // A new ECDSA P-256 certificate; takes a few milliseconds.
  static Result<Certificate> generate();
  // Its SHA-256 fingerprint as the stack writes it in "a=fingerprint" lines.
  const std::string& algorithm() const;
  const std::string& value() const;

  std::shared_ptr<const detail::CertificateCore> core;
};

// An ICE server that needs credentials (a TURN relay).
struct IceServer {
  std::vector<std::string> urls;
  std::string username;
  std::string password;
};

// The connection states of the WebRTC standard.
enum class ConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };

// "new", "connecting", "connected", "disconnected", "failed", "closed".
std::string_view toString(ConnectionState state);

class PeerConnection {
 public:
  using StateHandler = std::function<void(ConnectionState state)>;
  using ChannelHandler = std::function<void(std::shared_ptr<DataChannel> channel)>;

  // One connection whose ICE servers are `iceUrls` (one server entry holding every URL; none when
  // the list is empty), followed by `relays`, each an entry of its own with its credentials.
  // Loopback addresses are gathered too. Without `certificate` the stack makes one of its own.
  static Result<std::unique_ptr<PeerConnection>> create(const std::vector<std::string>& iceUrls,
                                                        const std::vector<IceServer>& relays = {},
                                                        const Certificate* certificate = nullptr);

  explicit PeerConnection(std::shared_ptr<detail::ConnectionCore> core);
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;
  ~PeerConnection();  // close()

  // Install both before setRemoteOffer. Channels are reported in the order the peer announces them.
  // The stack's own close (after close() here) is not reported: callbacks are silent by then.
  void onStateChange(StateHandler handler);
  void onDataChannel(ChannelHandler handler);

  // The following four wait for the stack: call them from a thread of your own, never from a
  // callback (they refuse with an error there). Errors come back as text.

  // Applies the remote offer, without its mDNS (".local") candidates.
  Result<> setRemoteOffer(std::string_view sdp);
  // Creates the answer and makes it the local description; candidate gathering starts here.
  Result<> createAnswer();
  // True once gathering is complete; false when `timeout` passed first (or the connection closed).
  bool waitGatheringComplete(std::chrono::milliseconds timeout);
  // The local description as SDP text, with every candidate gathered so far; empty before
  // createAnswer and after close.
  std::string localDescription() const;

  // The latest state; any thread, never blocks.
  ConnectionState state() const;

  // Closes the data channels, waits (a few milliseconds at most) until they report closed so the
  // peer sees clean channel closes, then closes the connection. When it returns no callback of this
  // connection or its channels runs any more. Called from a callback it only silences them and
  // finishes in the background. Safe from any thread, any number of times.
  void close();

 private:
  std::shared_ptr<detail::ConnectionCore> core_;
};

}  // namespace rtc
