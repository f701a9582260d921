#include "host/host_session.hpp"

#include "core/app.hpp"
#include "core/log.hpp"
#include "core/task.hpp"
#include "host/control_messages.hpp"
#include "host/host.hpp"
#include "host/input_block.hpp"
#include "platform/platform.hpp"
#include "rtc/peer_connection.hpp"

#include <chrono>
#include <ctime>

namespace {
constexpr long byeLeadMs = 150;  // lets the "bye" leave before the connection goes
// A loaded host may not have handed the "bye" to the stack within the lead; closing the channel
// then would drop it. Past this bound the viewer is taken to be gone.
constexpr long byeDrainLimitMs = 2000;
// A session that has just connected may not have been handed its control channel by the stack
// yet; the "bye" waits for it this long.
constexpr long byeChannelLimitMs = 2000;
constexpr auto grace =
    std::chrono::seconds(12);  // a disconnected connection may come back within this
}  // namespace

HostSession::HostSession(Host& host, std::string peer, std::string name, bool files, bool admin,
                         std::unique_ptr<rtc::PeerConnection> pc, InputSink& input)
    : host(host),
      input(input),
      Peer(std::move(peer)),
      Name(std::move(name)),
      Since(static_cast<std::int64_t>(std::time(nullptr))),
      Files(files),
      Admin(admin),
      pc(std::move(pc)),
      control_("controle " + Peer) {}

HostSession::~HostSession() {
  // Only reached after close, or for a session whose set-up failed; either way nothing is left
  // but the connection object, which closes itself.
  (void)closeReceivedFile();
}

nlohmann::ordered_json HostSession::shown() const {
  nlohmann::ordered_json entry = {{"peer", Peer},   {"name", Name},   {"since", Since},
                                  {"files", Files}, {"admin", Admin}, {"blocked", Blocked.load()}};
  entry["recording"] = Recording.load();
  entry["transfers"] = shownTransfers();
  entry["receiving"] = shownReceiving();
  auto code = verification_.load();
  entry["verification"] = code ? *code : "";
  return entry;
}

void HostSession::attach() {
  std::weak_ptr<HostSession> weak = weak_from_this();
  control_.setHandler([weak](const std::string& message) {
    if (auto self = weak.lock()) self->onControl(message);
  });
  pc->onStateChange([weak](rtc::ConnectionState state) {
    if (auto self = weak.lock()) self->onState(state);
  });
  pc->onDataChannel([weak](std::shared_ptr<rtc::DataChannel> channel) {
    if (auto self = weak.lock()) self->onChannel(channel);
  });
}

Result<> HostSession::setRemoteOffer(const std::string& sdp) { return pc->setRemoteOffer(sdp); }

void HostSession::setVerification(std::string code) {
  verification_.store(std::make_shared<const std::string>(std::move(code)));
}

Result<> HostSession::answer(std::chrono::milliseconds limit) {
  if (auto created = pc->createAnswer(); !created.ok()) return created;
  // Past the limit the answer goes out with the candidates found so far: there is no trickle.
  pc->waitGatheringComplete(limit);
  return {};
}

std::string HostSession::localSdp() const { return pc->localDescription(); }

bool HostSession::isConnected() const { return pc->state() == rtc::ConnectionState::Connected; }

void HostSession::abandon() {
  once.store(true);
  done.store(true);
  control_.stop();
  pc->close();
}

// On the stack's thread: nothing here may wait. Whatever can take time runs as a task.
void HostSession::onState(rtc::ConnectionState state) {
  logLine("sessão", Peer + " " + std::string(rtc::toString(state)));
  auto self = shared_from_this();
  switch (state) {
    case rtc::ConnectionState::Connected: {
      // A session already ending must not come back into the table behind close's back.
      if (!host.add(self)) return;
      startTask("sessão conectada", [self] {
        self->rememberStart();
        self->host.app().broadcastState();
        self->host.app().openUI();
      });
      break;
    }
    case rtc::ConnectionState::Disconnected:
      host.app().timers().after(grace, [weak = weak_from_this()] {
        auto s = weak.lock();
        // Closing waits on the stack: never on the timer loop.
        if (s && s->pc->state() != rtc::ConnectionState::Connected)
          startTask("sessão espera", [s] { s->close(""); });
      });
      break;
    case rtc::ConnectionState::Failed:
    case rtc::ConnectionState::Closed:
      startTask("sessão fim", [self] { self->close(""); });
      break;
    case rtc::ConnectionState::New:
    case rtc::ConnectionState::Connecting:
      break;
  }
}

// The viewer creates the channels; they are told apart by their exact label, in whatever order
// they are announced.
void HostSession::onChannel(const std::shared_ptr<rtc::DataChannel>& channel) {
  std::weak_ptr<HostSession> weak = weak_from_this();
  const std::string& label = channel->label();
  if (label == "control") {
    if (ctl.load()) return;
    ctl.store(channel);
    channel->onMessage([weak](std::string_view data, bool) {
      auto self = weak.lock();
      if (!self || self->control_.push(std::string(data))) return;
      // Closing waits on the stack: not on its thread.
      startTask("sessão excesso", [self] {
        self->close("Mensagens demais do técnico; a sessão foi encerrada.");
      });
    });
    channel->onOpen([weak] {
      if (auto self = weak.lock()) self->startCaptureWhenReady();
    });
  } else if (label == "screen") {
    if (scr.load()) return;
    scr.store(channel);
    channel->onOpen([weak] {
      if (auto self = weak.lock()) self->startCaptureWhenReady();
    });
  } else if (label == "file") {
    if (fileDc.load()) return;
    fileDc.store(channel);
    channel->onMessage([weak](std::string_view data, bool binary) {
      if (auto self = weak.lock()) self->onFile(data, binary);
    });
    // A viewer that closes its connection without a "bye" closes its channels: a file it was
    // sending cannot be finished, and goes now rather than when the connection is given up. (A
    // closed tab says nothing at all; its file goes with the session.)
    channel->onClose([weak] {
      if (auto self = weak.lock()) self->failFile("Envio interrompido.");
    });
  }
}

// The stream starts when "screen" is open, and not before "control" is: its first message is the
// "size" report on the control channel, which would be lost if the viewer announced the channels
// in another order.
void HostSession::startCaptureWhenReady() {
  auto screen = scr.load();
  auto control = ctl.load();
  if (!screen || !control || !screen->isOpen() || !control->isOpen()) return;
  if (captureStart.exchange(true)) return;
  auto self = shared_from_this();
  startTask("captura " + Peer, [self] { captureLoop(*self); });
}

void HostSession::sendCtl(const nlohmann::json& msg) {
  auto channel = ctl.load();
  if (!channel) return;
  // A plain json object writes its members in byte order of their keys.
  const std::string text = msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::lock_guard lock(ctlMu);
  channel->sendText(text);
}

bool HostSession::sendScreen(std::span<const std::uint8_t> message) {
  auto channel = scr.load();
  return channel && channel->sendBinary(message);
}

std::uint64_t HostSession::screenQueued() const {
  auto channel = scr.load();
  return channel ? channel->bufferedAmount() : 0;
}

void HostSession::close(const std::string& text) {
  if (once.exchange(true)) return;
  if (!text.empty()) {
    const auto controlOpen = [this] {
      auto channel = ctl.load();
      return channel && channel->isOpen();
    };
    for (long waited = 0; !controlOpen() && isConnected() && waited < byeChannelLimitMs;
         waited += 10)
      sleepMs(10);
    sendCtl({{"t", control::out::bye}, {"text", text}});
    sleepMs(byeLeadMs);
    if (auto channel = ctl.load())
      for (long waited = 0; channel->bufferedAmount() > 0 && waited < byeDrainLimitMs; waited += 10)
        sleepMs(10);
  }
  done.store(true);
  wakeCapture();  // a loop waiting on a still screen sees `done` now
  control_.stop();
  // A block that a control message completes while this runs is released by setBlocked itself,
  // which looks at `done` after raising `Blocked`.
  if (Blocked.exchange(false)) {
    (void)blockInput(false);  // a release always succeeds
    remember(historykind::inputReleased);
  }
  // Not recorded as a failed transfer: the session leaves the state snapshot here. Before the
  // connection's close, which may wait on the stack.
  (void)closeReceivedFile();
  pc->close();
  host.remove(*this);
  rememberEnd();
  host.app().broadcastState();
}

std::optional<HostSession::Unfinished> HostSession::closeReceivedFile() {
  std::lock_guard lock(recvMu);
  if (!recv) return std::nullopt;
  std::fclose(recv);
  recv = nullptr;
  platform::removeFile(recvPath);
  Unfinished left{std::move(recvID), std::move(recvPath), recvSize};
  recvID.clear();
  recvPath.clear();
  return left;
}
