// rtc-echo: answers one WebRTC offer through the adapter's public interface and echoes every
// message back on the channel it came in on (text as text, binary as binary).
//
//   rtc-echo [ice-url ...]
//   stdin:  the offer SDP, ended by a line "END"; afterwards EOF or "quit" closes.
//   stdout: "ANSWER-BEGIN", the answer SDP, "ANSWER-END" once gathering is complete (≤ 4 s), then
//   one
//           line per event: "state <name>", "channel <label>", "open <label>", "close <label>",
//           "message <label> text|binary <bytes>", "closed" at the end; "error <step>: <text>" on
//           failure (exit status 1).
// Text commands, on any channel, instead of an echo; they run on the main thread, as a session's
// own threads would:
//   "bye"        close the connection and exit
//   "bye-now"    the same, but closed right inside the message callback
//   "big <n>"    sendBinary of n bytes (byte i = i & 0xff); replies "big <n> ok" or "big <n>
//   refused" "burst <n>"  n binary messages of 60000 bytes (the first four bytes: the index,
//   little-endian),
//                never more than 1 MiB buffered; then replies "burst-done <n> <largest
//                bufferedAmount>"
// The connection state "failed" also closes (inside the state callback) and exits, as a session
// does.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtc/peer_connection.hpp"

namespace {

constexpr auto kGatherTimeout = std::chrono::seconds(4);
constexpr std::size_t kTileBytes = 60000;
constexpr std::uint64_t kMaxBuffered = 1 << 20;

std::mutex outMu;
void say(const std::string& line) {
  std::lock_guard lock(outMu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

struct Command {
  enum Kind { Quit, Big, Burst } kind;
  std::shared_ptr<rtc::DataChannel> channel;
  std::size_t count = 0;
};

class Commands {
 public:
  void push(Command c) {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(c));
    cv_.notify_one();
  }
  Command pop() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !queue_.empty(); });
    Command c = std::move(queue_.front());
    queue_.pop_front();
    return c;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Command> queue_;
};

Commands commands;
rtc::PeerConnection* connection = nullptr;  // set before any callback can run

// Runs on the stack's thread: answer at once, leave anything slow to the main thread.
void watch(const std::shared_ptr<rtc::DataChannel>& channel) {
  const std::string label = channel->label();
  channel->onOpen([label] { say("open " + label); });
  channel->onClose([label] { say("close " + label); });
  // Holding the channel here is what keeps it; the adapter drops its handlers once it is closed.
  channel->onMessage([self = channel, label](std::string_view data, bool binary) {
    say("message " + label + (binary ? " binary " : " text ") + std::to_string(data.size()));
    if (binary) {
      self->sendBinary({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
      return;
    }
    std::string text(data);
    if (text == "bye") {
      commands.push({Command::Quit, nullptr});
    } else if (text == "bye-now") {
      connection->close();
      commands.push({Command::Quit, nullptr});
    } else if (text.rfind("big ", 0) == 0) {
      commands.push({Command::Big, self, std::stoul(text.substr(4))});
    } else if (text.rfind("burst ", 0) == 0) {
      commands.push({Command::Burst, self, std::stoul(text.substr(6))});
    } else {
      self->sendText(text);
    }
  });
}

void sendBig(rtc::DataChannel& channel, std::size_t n) {
  std::vector<std::uint8_t> data(n);
  for (std::size_t i = 0; i < n; i++) data[i] = static_cast<std::uint8_t>(i & 0xff);
  std::string reply = "big " + std::to_string(n) + (channel.sendBinary(data) ? " ok" : " refused");
  say(reply);
  channel.sendText(reply);
}

void sendBurst(rtc::DataChannel& channel, std::size_t n) {
  std::vector<std::uint8_t> tile(kTileBytes);
  std::uint64_t largest = 0;
  for (std::size_t i = 0; i < n; i++) {
    while (channel.bufferedAmount() > kMaxBuffered)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (int b = 0; b < 4; b++) tile[b] = static_cast<std::uint8_t>(i >> (8 * b));
    if (!channel.sendBinary(tile)) {
      say("burst failed at " + std::to_string(i));
      return;
    }
    largest = std::max(largest, channel.bufferedAmount());
  }
  std::string reply = "burst-done " + std::to_string(n) + " " + std::to_string(largest);
  say(reply);
  channel.sendText(reply);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> iceUrls(argv + 1, argv + argc);
  std::string offer, line;
  while (std::getline(std::cin, line) && line != "END") offer += line + "\n";

  auto created = rtc::PeerConnection::create(iceUrls);
  if (!created.ok()) {
    say("error pc: " + created.error());
    return 1;
  }
  auto pc = std::move(*created);
  connection = pc.get();
  pc->onStateChange([](rtc::ConnectionState state) {
    say("state " + std::string(rtc::toString(state)));
    if (state == rtc::ConnectionState::Failed) {
      connection->close();
      commands.push({Command::Quit, nullptr});
    }
  });
  pc->onDataChannel([](std::shared_ptr<rtc::DataChannel> channel) {
    say("channel " + channel->label());
    watch(channel);
  });

  if (auto r = pc->setRemoteOffer(offer); !r.ok()) {
    say("error offer: " + r.error());
    return 1;
  }
  if (auto r = pc->createAnswer(); !r.ok()) {
    say("error answer: " + r.error());
    return 1;
  }
  if (!pc->waitGatheringComplete(kGatherTimeout)) say("gathering incomplete");
  say("ANSWER-BEGIN\n" + pc->localDescription() + "ANSWER-END");

  std::thread([] {
    std::string rest;
    while (std::getline(std::cin, rest) && rest != "quit") {
    }
    commands.push({Command::Quit, nullptr});
  }).detach();

  for (;;) {
    Command c = commands.pop();
    if (c.kind == Command::Quit) break;
    if (c.kind == Command::Big) sendBig(*c.channel, c.count);
    if (c.kind == Command::Burst) sendBurst(*c.channel, c.count);
  }
  pc->close();
  say("closed");
  std::fflush(stdout);
  // The stdin reader may still be blocked; end without waiting for it.
  std::_Exit(0);
}
