#pragma once
// The messages of a session's "control" channel: one JSON object per message, named by its member
// "t". Every name in either direction is listed here, and each message the viewer sends has a
// typed value; `decodeControl` is the one place that reads the viewer's JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace control {

// The names the viewer sends.
namespace in {
inline constexpr std::string_view pointerMove = "mm";
inline constexpr std::string_view buttonDown = "md";
inline constexpr std::string_view buttonUp = "mu";
inline constexpr std::string_view wheel = "wh";
inline constexpr std::string_view keyDown = "kd";
inline constexpr std::string_view keyUp = "ku";
inline constexpr std::string_view paste = "clip";
inline constexpr std::string_view pull = "pull";
inline constexpr std::string_view block = "block";
inline constexpr std::string_view display = "display";
inline constexpr std::string_view elevate = "elevate";
inline constexpr std::string_view refresh = "refresh";
inline constexpr std::string_view openReceived = "openrecv";
inline constexpr std::string_view bye = "bye";
// What the page can take beyond the plain stream of JPEG tiles, sent once when its control channel
// opens; and, once it has, the bytes it has received on the screen channel so far.
inline constexpr std::string_view stream = "stream";
inline constexpr std::string_view received = "got";
// The technician wants the text copied on this computer.
inline constexpr std::string_view copyText = "copytext";
// The technician's page starts or stops recording the session; it records only once told back.
inline constexpr std::string_view record = "record";
// The technician stops the pull under way: the file being sent is abandoned, the rest not sent.
inline constexpr std::string_view stopPull = "pullstop";
// The technician asks for Ctrl+Alt+Del on this computer; answered with out::secureAttention.
inline constexpr std::string_view secureAttention = "sas";
}  // namespace in

// The names the host sends.
namespace out {
inline constexpr std::string_view size = "size";
inline constexpr std::string_view notice = "msg";
inline constexpr std::string_view file = "file";  // the outcome of one file the viewer sent
inline constexpr std::string_view blocked = "blocked";
inline constexpr std::string_view restarting = "restarting";
inline constexpr std::string_view bye = "bye";
// Once a second, to a page that paces the stream.
inline constexpr std::string_view alive = "alive";
inline constexpr std::string_view clipText = "cliptext";  // the answer to "copytext"
inline constexpr std::string_view pointer = "pointer";    // where the local user's pointer is
// The answer to "record": the user knows.
inline constexpr std::string_view recording = "recording";
inline constexpr std::string_view secureAttention = "sas";  // the answer to "sas": ok, or a text
}  // namespace out

// x and y: 0 at the left or top edge of the captured display, 1 at the right or bottom; not
// clamped here (the input side clamps them).
struct PointerMove {
  double x, y;
  friend bool operator==(const PointerMove&, const PointerMove&) = default;
};
// "md" and "mu": a move to (x, y), then the button (0 main, 1 auxiliary, 2 secondary).
struct PointerButton {
  double x, y;
  std::int32_t button;
  bool down;
  friend bool operator==(const PointerButton&, const PointerButton&) = default;
};
// In wheel units, 120 a notch; positive dy turns away from the user, positive dx to the right.
struct Wheel {
  std::int32_t dx, dy;
  friend bool operator==(const Wheel&, const Wheel&) = default;
};
// "kd" and "ku": a virtual-key code in 1..255.
struct Key {
  int vk;
  bool ext, down;
  friend bool operator==(const Key&, const Key&) = default;
};
// "clip": between 1 byte and 1 MiB less one byte of UTF-8.
struct Paste {
  std::string text;
  friend bool operator==(const Paste&, const Paste&) = default;
};
struct Pull {
  friend bool operator==(const Pull&, const Pull&) = default;
};
struct Block {
  bool on;
  friend bool operator==(const Block&, const Block&) = default;
};
// The 0-based index of the display to show, as sent: not checked against the displays there are.
struct Display {
  std::int32_t index;
  friend bool operator==(const Display&, const Display&) = default;
};
struct Elevate {
  friend bool operator==(const Elevate&, const Elevate&) = default;
};
struct Refresh {
  friend bool operator==(const Refresh&, const Refresh&) = default;
};
struct OpenReceived {
  friend bool operator==(const OpenReceived&, const OpenReceived&) = default;
};
struct Bye {
  friend bool operator==(const Bye&, const Bye&) = default;
};
// "stream": `png`, the page draws lossless tiles (kind 2); `acks`, it reports what it received,
// so the host can pace the stream to the link instead of filling the channel; `copy`, it copies
// a region of its picture to another place (kind 3, tile_copy.hpp).
struct Stream {
  bool png, acks, copy;
  friend bool operator==(const Stream&, const Stream&) = default;
};
// "got": the screen channel's bytes received, a running total (negative counts as 0).
struct Received {
  std::uint64_t bytes;
  friend bool operator==(const Received&, const Received&) = default;
};

struct CopyText {
  friend bool operator==(const CopyText&, const CopyText&) = default;
};
// "record": on true starts, on false (or anything else) stops.
struct Record {
  bool on;
  friend bool operator==(const Record&, const Record&) = default;
};

struct StopPull {
  friend bool operator==(const StopPull&, const StopPull&) = default;
};
struct SecureAttention {
  friend bool operator==(const SecureAttention&, const SecureAttention&) = default;
};

using Message = std::variant<PointerMove, PointerButton, Wheel, Key, Paste, Pull, Block, Display,
                             Elevate, Refresh, OpenReceived, Bye, Stream, Received, CopyText,
                             Record, StopPull, SecureAttention>;

// One viewer message. Nothing for bytes that are not a JSON object, for an unknown or missing
// "t", and for a message whose values are out of range (a key outside 1..255, an empty or too
// long paste). A member of the wrong JSON type, or a missing one, counts as 0, false or the empty
// string; numbers are doubles, truncated toward zero where an integer is needed, and saturate at
// the ends of the 32-bit range.
std::optional<Message> decodeControl(std::string_view payload);

}  // namespace control
