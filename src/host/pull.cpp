// A pull: the files copied on this computer go to the viewer over the "file" channel, one after
// the other, each as begin, its bytes, and end (or abort when reading it failed midway, or when the
// technician stopped the pull), then done.
#include "core/task.hpp"
#include "host/control_messages.hpp"
#include "host/file_messages.hpp"
#include "host/host_session.hpp"
#include "host/pull_list.hpp"
#include "platform/files.hpp"
#include "rtc/data_channel.hpp"

#include <cstdio>

namespace {

constexpr std::uint64_t queuedLimit = 4194304;  // at most 4 MiB waits in the channel
constexpr long fullPauseMs = 20;
constexpr long stopWaitMs = 2000;

bool sendText(rtc::DataChannel& channel, const nlohmann::json& msg) {
  return channel.sendText(msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

void HostSession::pull() {
  if (!Files) {
    sendCtl({{"t", control::out::notice},
             {"text", "O cliente não permitiu a transferência de arquivos."}});
    return;
  }
  auto channel = fileDc.load();
  if (!channel) return;
  // A pull the technician has just stopped ends within one message: the new one waits for it
  // rather than being lost.
  for (long waited = 0; pulling.load() && pullStopped.load() && waited < stopWaitMs; waited += 10)
    sleepMs(10);
  if (pulling.exchange(true)) return;
  pullStopped.store(false);  // a stop that came while no pull ran belongs to none
  startTask("arquivos copiados " + Peer, [self = shared_from_this(), channel] {
    self->runPull(channel);
    self->pulling.store(false);
  });
}

void HostSession::runPull(const std::shared_ptr<rtc::DataChannel>& channel) {
  const auto items = listPullItems(platform::clipboardFiles());
  if (items.empty()) {
    sendCtl({{"t", control::out::notice},
             {"text",
              "Nada copiado no computador remoto. Selecione os arquivos nele, pressione Ctrl+C e "
              "tente de novo."}});
    return;
  }
  std::vector<std::uint8_t> buffer(filemsg::chunk);
  int sent = 0, failed = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PullItem& item = items[i];
    std::FILE* f = platform::openForReading(item.abs, !item.walked);
    if (!f) {
      ++failed;
      recordTransfer(item.rel, item.size, false, false);
      continue;
    }
    const std::string id = "p" + std::to_string(i);
    if (!sendText(*channel, {{"t", filemsg::begin},
                             {"id", id},
                             {"name", item.rel},
                             {"size", item.size},
                             {"n", i + 1},
                             {"of", items.size()}})) {
      std::fclose(f);
      return;
    }
    std::int64_t done = 0;
    bool readError = false;
    for (;;) {
      if (ended()) {
        std::fclose(f);
        return;
      }
      if (pullStopped.load()) {
        // The page has dropped what it had of this file; the abort and done keep the stream
        // whole for a page that did not stop it.
        std::fclose(f);
        recordTransfer(item.rel, done, false, false, true);
        if (sendText(*channel, {{"t", filemsg::abort}, {"id", id}}))
          (void)sendText(*channel, {{"t", filemsg::done}, {"count", sent}, {"failed", failed}});
        return;
      }
      if (channel->bufferedAmount() > queuedLimit) {
        sleepMs(fullPauseMs);
        continue;
      }
      const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
      if (n > 0 && !channel->sendBinary({buffer.data(), n})) {
        std::fclose(f);
        return;
      }
      done += static_cast<std::int64_t>(n);
      if (n < buffer.size()) {
        readError = std::ferror(f) != 0;
        break;
      }
    }
    std::fclose(f);
    if (!sendText(*channel, {{"t", readError ? filemsg::abort : filemsg::end}, {"id", id}})) return;
    if (readError)
      ++failed;
    else
      ++sent;
    recordTransfer(item.rel, done, false, !readError);
  }
  (void)sendText(*channel, {{"t", filemsg::done}, {"count", sent}, {"failed", failed}});
}

void HostSession::stopPull() { pullStopped.store(true); }
