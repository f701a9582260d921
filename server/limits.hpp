#pragma once
#include <chrono>
#include <cstddef>

namespace signalserver {

// The numbers that shape what a client may ask of the server and what it keeps for them.
inline constexpr std::size_t maxBodyBytes = 256 * 1024;
inline constexpr std::chrono::seconds onlineWindow{15};
inline constexpr std::chrono::seconds messageLifetime{120};
inline constexpr std::size_t maxQueuedMessages = 64;
inline constexpr std::size_t maxQueuedBytes = 256 * 1024;
// What one sender may hold of one recipient's queue, so that a flood from one account leaves room
// for the others (the technician the recipient is waiting for).
inline constexpr std::size_t maxQueuedMessagesPerSender = maxQueuedMessages / 4;
inline constexpr std::size_t maxQueuedBytesPerSender = maxQueuedBytes / 4;
inline constexpr std::size_t maxStatusIds = 500;
inline constexpr unsigned defaultRegisterPerMinute = 30;
// A connection's set-up takes a few dozen messages; the program asks for status every 5 s while
// its page is open.
inline constexpr unsigned defaultSendPerMinute = 300;
inline constexpr unsigned defaultStatusPerMinute = 60;
// An account that was registered but never polled (a script's, not a program's) goes after this.
inline constexpr std::chrono::hours unpolledAccountLifetime{30 * 24};

}  // namespace signalserver
