#pragma once
#include <string>

class App;

// The devices endpoint's change: "touch", "rename" or "delete" of a remembered identity, then a
// stable sort newest first and a save. A touch carries the name the device calls itself, which
// replaces the one remembered unless the technician renamed the device (a rename sticks until
// the device is deleted). A touch with a `key` (a public key the page checked, see
// host/device_key.hpp) remembers that key for the device; a touch without one keeps the key it
// had. Returns false, changing nothing, for an invalid identity.
bool devicesOp(App& app, const std::string& op, const std::string& id, const std::string& name,
               const std::string& key);
