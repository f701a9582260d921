#include "signal/dispatch.hpp"

#include "core/app.hpp"
#include "core/build.hpp"
#include "core/task.hpp"
#include "core/text.hpp"
#include "signal/consent.hpp"

using nlohmann::json;

void dispatch(App& app, Consent& consent, OfferHandler& offers, const std::string& from,
              const std::string& name, const json& msg) {
  // "from" travels into sessions and the elevated relaunch's command line: only a real identity.
  if (!isIdentity(from)) return;
  auto t = msg.find("type");
  if (t == msg.end() || !t->is_string()) return;
  const std::string type = t->get<std::string>();
  // A text field of the message, or empty.
  const auto text = [&msg](const char* key) {
    auto it = msg.find(key);
    return it != msg.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (type == "offer") {
    startTask("oferta", [&offers, from, name, sdp = text("sdp"), nonce = text("nonce")] {
      offers.handleOffer(from, name, sdp, nonce);
    });
  } else if (type == "mismatch") {
    offers.handleMismatch(from);
  } else if (type == "accept" || type == "answer" || type == "reject") {
    if (isSupport())
      app.broadcast({{"from", from}, {"kind", "signal"}, {"msg", msg}, {"name", name}});
  } else if (type == "request") {
    consent.handleRequest(from, name, text("commit"));
  } else if (type == "cancel") {
    consent.handleCancel(from);
  }
}
