// The support edition's capture endpoint: the viewer switches the keyboard capture on while it
// has the focus and off when it loses it; the keys taken come back to the pages as "hotkey".
#include "core/app.hpp"
#include "core/key_capture.hpp"
#include "local/json_handler.hpp"
#include "local/routes.hpp"
#include "local/services.hpp"

using nlohmann::json;

void addCaptureEndpoint(const Services& services, Routes& r) {
  r.endpoints[r.tokenPath + "/api/capture"] =
      jsonHandler([&app = services.app](Response& res, const Request&, const json& body) {
        setKeyCapture(boolField(body, "on"),
                      [&app](const platform::KeyEvent& k) { app.broadcast(hotkeyMessage(k)); });
        replyJSON(res, {{"ok", true}});
      });
}
