// When the hooks' events show that Windows ended the block: sequences of events as the hooks see
// them while it held, and the one that tells the end, if any.
#include "platform/windows/block_end.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace platform::win;

constexpr auto key = HookedDevice::keyboard, mouse = HookedDevice::mouse;

// KBDLLHOOKSTRUCT and MSLLHOOKSTRUCT flags, as Windows sets them.
constexpr unsigned keyExtended = 0x01, keyLowerIlInjected = 0x02, keyInjected = 0x10,
                   keyAltDown = 0x20, keyUp = 0x80;
constexpr unsigned mouseInjected = 0x01, mouseLowerIlInjected = 0x02;

struct Event {
  HookedDevice device;
  unsigned flags;
};

struct Scenario {
  const char* name;
  std::vector<Event> events;
  std::optional<std::size_t> endedAt;  // the event that tells the end
};

TEST(BlockEnd, TheFirstEventFromADeviceEndsItAndProgramsInputNever) {
  const Scenario scenarios[] = {
      {"the technician's keys and pointer only",
       {{key, keyInjected}, {mouse, mouseInjected}, {key, keyInjected | keyUp}},
       std::nullopt},
      {"a program of lower integrity (the on-screen keyboard)",
       {{key, keyInjected | keyLowerIlInjected}, {mouse, mouseInjected | mouseLowerIlInjected}},
       std::nullopt},
      {"an extended key the technician sends (the arrows)",
       {{key, keyInjected | keyExtended}},
       std::nullopt},
      {"the person moves the mouse", {{mouse, mouseInjected}, {mouse, 0}}, 1},
      // A device's flags that carry the other device's bit for "injected".
      {"the person types an arrow key", {{key, keyExtended}}, 0},
      {"a mouse event with the keyboard's injected bit", {{mouse, keyInjected}}, 0},
      {"the release of a key pressed on the security screen", {{key, keyUp}}, 0},
      {"Alt held on the keyboard", {{key, keyAltDown}}, 0},
      {"told once, however much follows",
       {{key, 0}, {mouse, 0}, {key, keyUp}, {key, keyInjected}},
       0},
  };
  for (const auto& s : scenarios) {
    BlockEnd end;
    std::optional<std::size_t> endedAt;
    for (std::size_t i = 0; i < s.events.size(); ++i)
      if (end.endedBy(s.events[i].device, s.events[i].flags)) {
        EXPECT_FALSE(endedAt) << s.name << ": told again at " << i;
        endedAt = i;
      }
    EXPECT_EQ(endedAt, s.endedAt) << s.name;
  }
}

}  // namespace
