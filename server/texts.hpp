#pragma once
#include <string_view>

namespace signalserver::texts {

// Refusal texts the client program acts on; they are part of the protocol and must not change.
inline constexpr const char* auth = "auth";
inline constexpr const char* offline = "offline";
inline constexpr const char* destino = "destino";

// Every other refusal is read by people, so it says what went wrong in plain Portuguese.
inline constexpr const char* bodyTooLarge = "pedido grande demais (máximo de 256 KiB)";
inline constexpr const char* badHttp = "pedido HTTP inválido";
inline constexpr const char* badJson = "o corpo do pedido não é um JSON válido";
inline constexpr const char* notObject = "o corpo do pedido deve ser um objeto JSON";
inline constexpr const char* unknownAction = "ação desconhecida";
inline constexpr const char* noSecret = "credencial ausente";
inline constexpr const char* queueFull = "a fila de mensagens do destino está cheia";
inline constexpr const char* tooManyRegisters =
    "registros demais deste endereço; tente de novo em um minuto";
inline constexpr const char* tooManySends =
    "mensagens demais desta conta; tente de novo em instantes";
inline constexpr const char* tooManyStatus =
    "consultas de status demais desta conta; tente de novo em instantes";
inline constexpr const char* notFound = "caminho não encontrado";
inline constexpr const char* postOnly = "use o método POST";
inline constexpr const char* internal = "erro interno do servidor";
// A store error that begins with this text means the database is out of reach for now; the client
// is told so (and polls again) instead of reading of an internal error.
inline constexpr const char* storeDown =
    "banco de dados indisponível no momento; tente de novo em instantes";
inline bool isStoreDown(std::string_view error) { return error.rfind(storeDown, 0) == 0; }

}  // namespace signalserver::texts
