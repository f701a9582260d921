#pragma once
// The text messages of a session's "file" channel: JSON objects named by "t", interleaved with
// binary messages of file bytes (at most 16384 each) that belong to the file last begun. The
// viewer sends files with begin/end, and cancel when the technician stops one midway; the host
// sends pulled files with begin/end/abort and ends a pull with done.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace filemsg {

inline constexpr std::string_view begin = "begin";
inline constexpr std::string_view end = "end";
inline constexpr std::string_view abort = "abort";
inline constexpr std::string_view done = "done";
inline constexpr std::string_view cancel = "cancel";

inline constexpr std::size_t chunk = 16384;  // bytes per binary message

// Text fields that are missing or not text read as empty.
struct Begin {
  std::string id, name;
  std::int64_t size = -1;  // as the viewer announced it; -1: not said
  friend bool operator==(const Begin&, const Begin&) = default;
};
struct End {
  std::string id;
  friend bool operator==(const End&, const End&) = default;
};
// The file begun with this id will not be finished: what arrived of it goes.
struct Cancel {
  std::string id;
  friend bool operator==(const Cancel&, const Cancel&) = default;
};
using Message = std::variant<Begin, End, Cancel>;

// One text message of the viewer; nothing for anything but a JSON object with a known "t".
std::optional<Message> decode(std::string_view payload);

}  // namespace filemsg
