// The files a session moved, for the person at this computer: each one once it is done or failed,
// and the one arriving while it does, in the session's "hosted" entry of the state snapshot.
#include "core/app.hpp"
#include "core/task.hpp"
#include "host/host.hpp"
#include "host/host_session.hpp"

#include <chrono>

namespace {

// A pull may move thousands of files: the snapshot keeps the latest ones, and the pages hear of
// them at most a few times a second rather than once per file.
constexpr std::size_t shownLimit = 1000;
constexpr auto showDelay = std::chrono::milliseconds(300);

}  // namespace

void HostSession::recordTransfer(const std::string& name, std::int64_t size, bool incoming, bool ok,
                                 bool cancelled) {
  {
    std::lock_guard lock(transfersMu);
    if (transfers.size() == shownLimit) transfers.erase(transfers.begin());
    transfers.push_back({name, size, incoming, ok && !cancelled, cancelled});
  }
  showTransfersSoon();
  nlohmann::ordered_json fields = {{"file", name}, {"size", size}, {"ok", ok && !cancelled}};
  if (cancelled) fields["cancelled"] = true;
  remember(incoming ? historykind::fileReceived : historykind::filePulled, fields);
}

void HostSession::showTransfersSoon() {
  if (transfersShowing.exchange(true)) return;
  host.app().timers().after(showDelay, [weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    self->transfersShowing.store(false);
    // The broadcast builds the whole snapshot: not on the timer loop.
    startTask("arquivos", [self] { self->host.app().broadcastState(); });
  });
}

nlohmann::ordered_json HostSession::shownReceiving() const {
  std::lock_guard lock(recvMu);
  if (!recv) return nullptr;
  return {{"name", recvPath.substr(recvPath.rfind('/') + 1)}, {"size", recvExpected}, {"got", recvSize}};
}

nlohmann::ordered_json HostSession::shownTransfers() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  std::lock_guard lock(transfersMu);
  for (const auto& t : transfers) {
    nlohmann::ordered_json entry = {
        {"name", t.name}, {"size", t.size}, {"direction", t.incoming ? "in" : "out"}, {"ok", t.ok}};
    if (t.cancelled) entry["cancelled"] = true;  // only then: pages before it know the rest
    list.push_back(std::move(entry));
  }
  return list;
}
