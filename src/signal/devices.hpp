#pragma once
#include <string>

class App;

// The devices endpoint's change: "touch", "rename" or "delete" of a remembered identity, then a
// stable sort newest first and a save. Returns false, changing nothing, for an invalid identity.
bool devicesOp(App& app, const std::string& op, const std::string& id, const std::string& name);
