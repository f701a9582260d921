#pragma once
#include "http_server.hpp"
#include "signal_service.hpp"

namespace signalserver {

inline constexpr std::string_view apiPath = "/remote/api.php";

// The one route: POST of a JSON object to apiPath. Everything else is a JSON refusal.
Handler apiRoutes(SignalService& service);

}  // namespace signalserver
