#pragma once
#include <chrono>
#include <cstddef>

// What one connection to the local server may hold. The only legitimate clients are the
// interface page (Chromium keeps at most 6 connections per host, plus one event stream per
// window) and a second start's single probe; everything past that is a local process or a
// foreign page trying its luck, and must not pin threads, descriptors or memory.

// Connections open at once. Far above what the pages use, far below the usual 1024-descriptor
// limit, which the program also needs for its log, X, the signalling client and WebRTC.
inline constexpr std::size_t maxConnections = 256;

// Time for a request's header to arrive, counted from the connection or from the previous answer
// (an idle keep-alive connection is closed after it), and again for its body. A page sends its
// small JSON requests in one go; 30 s is slack for a loaded machine, not for a slow-drip client.
// An open event stream has no limit: it is idle by nature and ends when the page goes away.
inline constexpr std::chrono::seconds requestTimeout{30};

// Time for an answer to be taken by the client.
inline constexpr std::chrono::seconds writeTimeout{30};

// After an answer that ends the connection (a refusal sent before the body was read), what the
// client still sends is read away for this long, up to drainBytes, so that the kernel does not
// reset the connection and lose the answer before the client read it.
inline constexpr std::chrono::seconds drainTimeout{2};
inline constexpr std::size_t drainBytes = 1 << 20;

// Pause before accepting again after accept failed (out of descriptors, most likely): long
// enough not to spin, short enough that connections ending meanwhile free room quickly.
inline constexpr std::chrono::milliseconds acceptRetry{100};
