// The Wayland backend's pure parts: how a VK key is pressed through mutter, the monitors of a
// DisplayConfig answer, and the streams of a portal session's start.
#include <gtest/gtest.h>

#include "platform/linux/display_config.hpp"
#include "platform/linux/evdev_keys.hpp"
#include "platform/linux/portal_streams.hpp"

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

using platform::Rect;
using platform::wayland::Monitor;
using platform::wayland::monitorsFromState;
using platform::wayland::PortalStream;
using platform::wayland::streamsFromStart;
using platform::wayland::WaylandKey;
using platform::wayland::waylandKey;
using platform::x11::vkToKey;

namespace {

TEST(WaylandKeys, FixedKeysGoByEvdevCode) {
  struct Case {
    int vk;
    bool ext;
    std::uint32_t code;
  } cases[] = {
      {0x0D, false, KEY_ENTER},    {0x0D, true, KEY_KPENTER}, {0x10, false, KEY_LEFTSHIFT},
      {0x11, true, KEY_RIGHTCTRL}, {0x12, true, KEY_RIGHTALT}, {0x24, true, KEY_HOME},
      {0x24, false, KEY_KP7},      {0x2E, true, KEY_DELETE},  {0x31, false, KEY_1},
      {0x30, false, KEY_0},        {0x70, false, KEY_F1},     {0x7B, false, KEY_F12},
      {0x60, false, KEY_KP0},      {0x20, false, KEY_SPACE},  {0x5B, true, KEY_LEFTMETA},
  };
  for (const Case& c : cases)
    EXPECT_EQ(waylandKey(vkToKey(c.vk, c.ext)), (WaylandKey{WaylandKey::evdev, c.code}))
        << "vk " << c.vk << " ext " << c.ext;
}

// The punctuation codes press the key at their place; the host's layout decides the character.
TEST(WaylandKeys, PunctuationGoesByPlace) {
  EXPECT_EQ(waylandKey(vkToKey(0xBA, false)), (WaylandKey{WaylandKey::evdev, KEY_SEMICOLON}));
  EXPECT_EQ(waylandKey(vkToKey(0xBC, false)), (WaylandKey{WaylandKey::evdev, KEY_COMMA}));
  EXPECT_EQ(waylandKey(vkToKey(0xDB, false)), (WaylandKey{WaylandKey::evdev, KEY_LEFTBRACE}));
  EXPECT_EQ(waylandKey(vkToKey(0xE2, false)), (WaylandKey{WaylandKey::evdev, KEY_102ND}));
  EXPECT_EQ(platform::wayland::evdevAtPosition("XXXX"), 0u);
}

// Letters go by keysym, so that the layout finds the key that types them (A is where AZERTY has it).
TEST(WaylandKeys, LettersGoByKeysym) {
  EXPECT_EQ(waylandKey(vkToKey('A', false)), (WaylandKey{WaylandKey::keysym, XK_a}));
  EXPECT_EQ(waylandKey(vkToKey('Z', false)), (WaylandKey{WaylandKey::keysym, XK_z}));
  EXPECT_EQ(waylandKey(vkToKey(0x07, false)).kind, WaylandKey::none);  // a code meaning no key
}

GVariant* parsed(const char* text) {
  GError* err = nullptr;
  GVariant* v = g_variant_parse(nullptr, text, nullptr, nullptr, &err);
  EXPECT_NE(v, nullptr) << (err ? err->message : "");
  return v;
}

// Two monitors, the second primary and scaled by 2 in the logical layout, the first turned a
// quarter; a third connected but off (in no logical monitor).
TEST(DisplayConfig, MonitorsFromState) {
  GVariant* state = parsed(
      "(uint32 7,"
      " [(('Meta-0', 'v', 'p', 's'), [('1280x720', 1280, 720, 60.0, 1.0, [1.0], {'is-current': <true>})], @a{sv} {}),"
      "  (('HDMI-1', 'v', 'p', 's'), [('3840x2160', 3840, 2160, 60.0, 2.0, [2.0], {'is-current': <true>}),"
      "                               ('1920x1080', 1920, 1080, 60.0, 1.0, [1.0], @a{sv} {})], @a{sv} {}),"
      "  (('DP-2', 'v', 'p', 's'), [('800x600', 800, 600, 60.0, 1.0, [1.0], @a{sv} {})], @a{sv} {})],"
      " [(0, 0, 1.0, uint32 1, false, [('Meta-0', 'v', 'p', 's')], @a{sv} {}),"
      "  (720, 0, 2.0, uint32 0, true, [('HDMI-1', 'v', 'p', 's')], @a{sv} {})],"
      " {'layout-mode': <uint32 1>})");
  ASSERT_NE(state, nullptr);
  const auto monitors = monitorsFromState(state);
  g_variant_unref(state);
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0], (Monitor{"HDMI-1", Rect{720, 0, 720 + 1920, 1080}}));
  EXPECT_EQ(monitors[1], (Monitor{"Meta-0", Rect{0, 0, 720, 1280}}));
}

TEST(DisplayConfig, PhysicalLayoutKeepsModeSize) {
  GVariant* state = parsed(
      "(uint32 1,"
      " [(('Meta-0', 'v', 'p', 's'), [('2560x1440', 2560, 1440, 60.0, 2.0, [2.0], {'is-current': <true>})], @a{sv} {})],"
      " [(0, 0, 2.0, uint32 0, true, [('Meta-0', 'v', 'p', 's')], @a{sv} {})],"
      " {'layout-mode': <uint32 2>})");
  ASSERT_NE(state, nullptr);
  const auto monitors = monitorsFromState(state);
  g_variant_unref(state);
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].rect, (Rect{0, 0, 2560, 1440}));
}

TEST(DisplayConfig, WrongTypeGivesNothing) {
  GVariant* v = g_variant_new_string("nada");
  g_variant_ref_sink(v);
  EXPECT_TRUE(monitorsFromState(v).empty());
  EXPECT_TRUE(monitorsFromState(nullptr).empty());
  g_variant_unref(v);
}

// The results of RemoteDesktop.Start as xdg-desktop-portal-gnome gives them: two monitors side by
// side, and edge cases of what a portal may leave out.
TEST(PortalStreams, FromStart) {
  const struct {
    const char* what;
    const char* results;
    std::vector<PortalStream> streams;
  } cases[] = {
      {"two monitors, in the portal's order",
       "{'devices': <uint32 3>, 'streams': <[(uint32 57, {'position': <(1280, 0)>, 'size': <(1920, 1080)>,"
       " 'source_type': <uint32 1>}), (uint32 55, {'position': <(0, 0)>, 'size': <(1280, 720)>})]>}",
       {{57, {"", Rect{1280, 0, 3200, 1080}}}, {55, {"", Rect{0, 0, 1280, 720}}}}},
      {"no position: the desktop's corner", "{'streams': <[(uint32 9, {'size': <(800, 600)>})]>}",
       {{9, {"", Rect{0, 0, 800, 600}}}}},
      {"no size: an empty rectangle", "{'streams': <[(uint32 9, {'position': <(10, 20)>})]>}",
       {{9, {"", Rect{10, 20, 10, 20}}}}},
      {"no streams", "{'devices': <uint32 3>}", {}},
      {"streams of another type", "{'streams': <'nada'>}", {}},
  };
  for (const auto& c : cases) {
    GVariant* results = parsed(c.results);
    ASSERT_NE(results, nullptr) << c.what;
    EXPECT_EQ(streamsFromStart(results), c.streams) << c.what;
    g_variant_unref(results);
  }
  EXPECT_TRUE(streamsFromStart(nullptr).empty());
}

}  // namespace
