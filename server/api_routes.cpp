#include "api_routes.hpp"

#include "texts.hpp"

namespace signalserver {

Handler apiRoutes(SignalService& service) {
  return [&service](const Request& req) -> Reply {
    std::string_view path = req.target.substr(0, req.target.find('?'));
    if (path != apiPath) return refusal(404, texts::notFound);
    if (req.method != "POST") return refusal(405, texts::postOnly);
    return service.handle(req.body, req.peer);
  };
}

}  // namespace signalserver
