#include "core/build.hpp"

std::string serverURL = "https://sinal.brevanto.com.br/remote/api.php";
std::vector<std::string> iceServers = {
    "stun:stun.l.google.com:19302",
    "stun:stun.cloudflare.com:3478",
};
