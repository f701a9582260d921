#include "rtc/pion/connection_core.hpp"

#include <cstdlib>
#include <mutex>

#include "librtc_pion_go.h"
#include "rtc/pion/signaling_thread.hpp"
#include "rtc/sdp_filter.hpp"

namespace rtc::detail {
namespace {

const char* const kFromCallback = "called on the stack's signalling thread (from a callback)";

// The connections by their handles, for the events: an event may come after its connection is gone.
std::mutex registryMu;
std::map<std::uintptr_t, std::weak_ptr<ConnectionCore>> registry;

std::shared_ptr<ConnectionCore> find(std::uintptr_t handle) {
  std::lock_guard lock(registryMu);
  auto it = registry.find(handle);
  return it == registry.end() ? nullptr : it->second.lock();
}

// Called on a Go thread: copies the event and queues it for the signalling thread.
extern "C" void onPionEvent(std::uintptr_t connection, std::uintptr_t channel, int kind,
                            const char* data, std::size_t size, int flag) {
  SignalingThread::instance().post(
      [connection, channel, kind, text = std::string(data, size), flag] {
        if (auto core = find(connection)) core->handle(kind, channel, text, flag);
      });
}

// The Go side's error text (freed here), or success.
Result<> resultOf(char* error) {
  if (!error) return {};
  Failure failure{error};
  std::free(error);
  return failure;
}

}  // namespace

ConnectionCore::ConnectionCore(std::uintptr_t handle) : handle_(handle) {}

ConnectionCore::~ConnectionCore() {
  {
    std::lock_guard lock(registryMu);
    registry.erase(handle_);
  }
  pionRelease(handle_);
}

Result<std::shared_ptr<ConnectionCore>> ConnectionCore::create(
    const std::vector<std::string>& iceUrls, const std::vector<IceServer>& relays,
    const CertificateCore* certificate) {
  static std::once_flag sinkSet;
  std::call_once(sinkSet, [] { pionSetEventSink(&onPionEvent); });
  // One line per URL; a relay's line carries its credentials after tabs (URLs, user names and
  // credentials hold neither tabs nor line ends).
  std::string urls;
  for (const auto& url : iceUrls) urls += (urls.empty() ? "" : "\n") + url;
  for (const auto& relay : relays)
    for (const auto& url : relay.urls)
      urls += (urls.empty() ? "" : "\n") + url + "\t" + relay.username + "\t" + relay.password;
  std::uintptr_t handle = 0;
  if (auto created = resultOf(pionCreate(urls.data(), urls.size(), certificate ? certificate->handle : 0, &handle)); !created.ok())
    return Failure{created.error()};
  auto core = std::make_shared<ConnectionCore>(handle);
  std::lock_guard lock(registryMu);
  registry[handle] = core;
  return core;
}

Result<> ConnectionCore::setRemoteOffer(std::string_view sdp) {
  if (SignalingThread::instance().isCurrent()) return Failure{kFromCallback};
  std::string offer = stripMdnsCandidates(sdp);
  return resultOf(pionSetRemoteOffer(handle_, offer.data(), offer.size()));
}

Result<> ConnectionCore::createAnswer() {
  if (SignalingThread::instance().isCurrent()) return Failure{kFromCallback};
  return resultOf(pionCreateAnswer(handle_));
}

bool ConnectionCore::waitGatheringComplete(std::chrono::milliseconds timeout) {
  // Waiting on the signalling thread would hold up every callback.
  if (SignalingThread::instance().isCurrent()) timeout = {};
  return pionWaitGathering(handle_, timeout.count()) != 0;
}

std::string ConnectionCore::localDescription() {
  char* sdp = pionLocalDescription(handle_);
  std::string text(sdp);
  std::free(sdp);
  return text;
}

void ConnectionCore::close() {
  silenced_ = true;
  // They may hold the connection's owner; silent from now on, they are dropped.
  stateHandler.set(nullptr);
  channelHandler.set(nullptr);
  auto& thread = SignalingThread::instance();
  if (thread.isCurrent()) {
    silence();
    pionClose(handle_, 0);
    return;
  }
  // Also waits out any callback that is running now.
  thread.run([this] { silence(); });
  pionClose(handle_, 1);
  state_ = ConnectionState::Closed;
}

void ConnectionCore::handle(int kind, std::uintptr_t channel, std::string_view data, int flag) {
  if (kind == PION_STATE) {
    auto state = static_cast<ConnectionState>(flag);
    // Once closing, only the end counts: a change still queued would hide it.
    if (silenced_) {
      if (state == ConnectionState::Closed) state_ = state;
      return;
    }
    state_ = state;
    if (auto handler = stateHandler.get()) (*handler)(state);
    return;
  }
  if (kind == PION_CHANNEL) {
    auto core = std::make_shared<ChannelCore>(channel, std::string(data));
    if (silenced_) return;  // the connection's close takes the channel with it
    channels_[channel] = core;
    if (auto handler = channelHandler.get()) (*handler)(std::make_shared<DataChannel>(core));
    return;
  }
  auto it = channels_.find(channel);
  if (it == channels_.end()) return;
  auto core = it->second;
  if (kind == PION_OPEN) core->opened();
  if (kind == PION_MESSAGE) core->received(data, flag != 0);
  if (kind == PION_CLOSE) {
    channels_.erase(it);
    core->closed();
  }
}

void ConnectionCore::silence() {
  for (auto& [handle, channel] : channels_) channel->silence();
}

}  // namespace rtc::detail
