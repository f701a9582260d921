#pragma once
// The viewer's keyboard capture: the system key combinations the local desktop would act on go
// to the page instead, as "hotkey" events, while the page has it switched on.
#include "platform/key_capture.hpp"

#include <nlohmann/json.hpp>

#include <functional>

// Switches the capture; the first switch on starts delivering, in order and on a task of its own,
// every key taken to that call's `deliver`, for the rest of the process. Keys wait for delivery
// in a queue of 64; a key that finds it full is dropped (it was still kept from the desktop).
// A switch waits until the desktop has applied it (a round trip), so it is never made under the
// App's lock.
void setKeyCapture(bool on, std::function<void(const platform::KeyEvent&)> deliver);
// Only a switch: off, or on again after a first switch on with `deliver`.
void setKeyCapture(bool on);

// The event-stream message for a key taken: {"kind": "hotkey", "vk", "ext", "down"}.
nlohmann::ordered_json hotkeyMessage(const platform::KeyEvent& key);
