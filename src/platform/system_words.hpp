#pragma once
// Which system this build runs on, for the few texts that name it. The Windows edition names
// Windows, as its users know it; elsewhere a text naming Windows would send the person looking for
// something that is not there, so it speaks of "o sistema" or "o computador" instead.
namespace platform {

#ifdef _WIN32
inline constexpr bool windowsWords = true;
#else
inline constexpr bool windowsWords = false;
#endif

// `windows` on the Windows edition, `other` elsewhere.
constexpr const char* systemText(const char* windows, const char* other) {
  return windowsWords ? windows : other;
}

}  // namespace platform
