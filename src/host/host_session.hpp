#pragma once
#include "base/result.hpp"
#include "host/capture_loop.hpp"
#include "host/control_queue.hpp"
#include "host/input_sink.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Host;

namespace rtc {
class DataChannel;
class PeerConnection;
enum class ConnectionState;
}  // namespace rtc

// One accepted technician's session on this computer, from the answered offer until `close`.
// Shared by every thread that serves it (the stack's callbacks, the control dispatcher, the capture
// loop, timers); never reused.
class HostSession : public std::enable_shared_from_this<HostSession>, public ScreenSession {
 public:
  // `input` receives the viewer's input actions (control.cpp).
  HostSession(Host& host, std::string peer, std::string name, bool files, bool admin,
              std::unique_ptr<rtc::PeerConnection> pc, InputSink& input = systemInput());
  ~HostSession() override;

  Host& host;
  InputSink& input;
  // Shown in the state snapshot as one "hosted" entry, in this order.
  const std::string Peer;
  const std::string Name;
  const std::int64_t Since;
  const bool Files;
  const bool Admin;
  std::atomic<bool> Blocked{false};
  std::atomic<bool> Recording{false};  // the technician records it, as the page said

  nlohmann::ordered_json shown() const;

  // Set-up, in this order, on the offer's own thread (handle_offer.cpp).
  // Installs the data-channel and connection-state handlers; before the offer is applied.
  void attach();
  Result<> setRemoteOffer(const std::string& sdp);
  // The code both screens show (verification_code.hpp); empty when the technician's page proved
  // nothing, and the page then says the code is unavailable.
  void setVerification(std::string code);
  // Creates the answer and waits for candidate gathering, at most `limit`.
  Result<> answer(std::chrono::milliseconds limit);
  std::string localSdp() const;
  bool isConnected() const;
  // Ends a session whose set-up failed: it was never listed, so only the connection goes.
  void abandon();
  // True from the moment close (or abandon) begins.
  bool closing() const { return once.load(); }

  // Ends the session once; a non-empty `text` reaches the technician in a "bye" first. Any thread
  // but the stack's, any number of times: later calls return at once.
  void close(const std::string& text) override;

  // The only way anything goes out on the control channel; dropped before the channel is known.
  void sendCtl(const nlohmann::json& msg) override;

  // One message of the viewer, on the session's control thread (control.cpp).
  void onControl(std::string_view payload);

  // Files sent by the viewer (file_receive.cpp): every message of the "file" channel, in order on
  // the stack's thread for it.
  void onFile(std::string_view data, bool binary);
  // Abandons the file being received, if any: deleted, and `text` goes to the viewer as its
  // outcome.
  void failFile(const std::string& text);
  // Copied files sent to the viewer (pull.cpp), from the control thread; the sending runs as a
  // task, which stopPull ends after the chunk it is at.
  void pull();
  void stopPull();

  // This computer's history (session_history.cpp): one event of this session, under its
  // technician's identity and name.
  void remember(const char* kind,
                const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());
  // The technician's page began (true) or ended (false) recording this session, as its control
  // message says: kept in the history as recordingStarted or recordingStopped.
  void recordingChanged(bool on);

  // Administrator actions (blocking.cpp, elevation.cpp), on the control thread.
  void setBlocked(bool on);
  void elevate();
  // Ctrl+Alt+Del on this computer (secure_attention.cpp), on the control thread; answered.
  void secureAttention();

  // What the capture loop reads and writes.
  bool ended() const override { return done.load(); }
  bool sendScreen(std::span<const std::uint8_t> message) override;
  std::uint64_t screenQueued() const override;
  bool grantFiles() const override { return Files; }
  bool grantAdmin() const override { return Admin; }
  bool inputBlocked() const override { return Blocked.load(); }

 private:
  void onState(rtc::ConnectionState state);
  void onChannel(const std::shared_ptr<rtc::DataChannel>& channel);
  void startCaptureWhenReady();
  // Closes and deletes the file being received, if any: what it was.
  struct Unfinished {
    std::string id, path;
    std::int64_t size;
  };
  std::optional<Unfinished> closeReceivedFile();
  void beginReceive(const std::string& id, const std::string& name, std::int64_t size);
  void endReceive(const std::string& id);
  void cancelReceive(const std::string& id);
  void receiveBytes(std::string_view bytes);
  void runPull(const std::shared_ptr<rtc::DataChannel>& channel);
  // One file moved either way, kept for the local user's view of the session (transfers.cpp);
  // `cancelled`: the technician stopped it (it counts as not ok).
  void recordTransfer(const std::string& name, std::int64_t size, bool incoming, bool ok,
                      bool cancelled = false);
  nlohmann::ordered_json shownTransfers() const;
  // The file arriving now, with how much of it has: null when none.
  nlohmann::ordered_json shownReceiving() const;
  // The pages hear of the session's files soon, at most a few times a second.
  void showTransfersSoon();

  const std::unique_ptr<rtc::PeerConnection> pc;
  // Set once each, on the stack's thread that announces the channel; read anywhere.
  std::atomic<std::shared_ptr<rtc::DataChannel>> ctl;
  std::atomic<std::shared_ptr<rtc::DataChannel>> scr;
  std::mutex ctlMu;
  std::atomic<bool> done{false};
  std::atomic<bool> once{false};
  // The session's start and end in the history, each once and in that order: the start is
  // written off the stack's thread, and a close may come first (session_history.cpp).
  void rememberStart();
  void rememberEnd();
  std::mutex historyMu;
  enum class Recorded { nothing, start, end } recorded = Recorded::nothing;  // under historyMu
  // The file being received over "file" (file_receive.cpp); recvMu keeps the handler
  // and close from acting on it at the same moment.
  mutable std::mutex recvMu;
  std::FILE* recv = nullptr;
  std::string recvID;
  std::string recvPath;
  std::int64_t recvSize = 0;       // bytes written so far
  std::int64_t recvExpected = -1;  // as the viewer announced it; -1: not said
  std::atomic<bool> captureStart{false};
  std::atomic<std::shared_ptr<rtc::DataChannel>> fileDc;
  std::atomic<bool> pulling{false};
  std::atomic<bool> pullStopped{false};  // the technician stopped the pull under way
  struct Transfer {
    std::string name;
    std::int64_t size;
    bool incoming, ok, cancelled;
  };
  mutable std::mutex transfersMu;
  std::vector<Transfer> transfers;
  std::atomic<bool> transfersShowing{false};  // a broadcast of them is already due

  ControlQueue control_;
  std::atomic<std::shared_ptr<const std::string>> verification_;
};
