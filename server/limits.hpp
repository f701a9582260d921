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
inline constexpr std::size_t maxStatusIds = 500;
inline constexpr unsigned defaultRegisterPerMinute = 30;

}  // namespace signalserver
