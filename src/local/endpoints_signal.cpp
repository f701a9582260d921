// The support edition's endpoints towards the signalling server: signal and devices.
#include "core/app.hpp"
#include "core/text.hpp"
#include "local/json_handler.hpp"
#include "local/routes.hpp"
#include "local/services.hpp"
#include "signal/client.hpp"
#include "signal/devices.hpp"

using nlohmann::json;

void addSignalEndpoints(const Services& services, Routes& r) {
  r.endpoints[r.tokenPath + "/api/signal"] =
      jsonHandler([&signal = services.signal](Response& res, const Request&, const json& body) {
        std::string to = textField(body, "to");
        auto msg = body.find("msg");
        if (!isIdentity(to) || msg == body.end() || !msg->is_object()) {
          replyJSON(res, {{"ok", false}, {"error", "id"}});
          return;
        }
        if (auto sent = signal.send(to, *msg); !sent.ok()) {
          replyJSON(res, {{"ok", false}, {"error", sent.error()}});
          return;
        }
        replyJSON(res, {{"ok", true}});
      });
  r.endpoints[r.tokenPath + "/api/devices"] =
      jsonHandler([&app = services.app](Response& res, const Request&, const json& body) {
        bool ok =
            devicesOp(app, textField(body, "op"), textField(body, "id"), textField(body, "name"),
                      textField(body, "key"));
        replyJSON(res, {{"ok", ok}});
      });
}
