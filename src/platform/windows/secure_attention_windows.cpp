// SendSAS returns nothing, and a call Windows does not honour is silently ignored: whether it
// would be honoured is worked out first, from the process's account and the policy, so that the
// technician hears the truth instead of a Ctrl+Alt+Del that never came.
#include "platform/secure_attention.hpp"
#include "platform/windows/system_function.hpp"

#include <windows.h>

namespace platform {
namespace {

constexpr const char* refused =
    "Não foi possível enviar Ctrl+Alt+Del: o Windows do computador remoto não permite que este "
    "programa gere essa combinação.";

bool runsAsLocalSystem(HANDLE token) {
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) return false;
  return IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, WinLocalSystemSid) != 0;
}

bool hasUiAccess(HANDLE token) {
  DWORD on = 0, size = 0;
  return GetTokenInformation(token, TokenUIAccess, &on, sizeof on, &size) && on != 0;
}

// SoftwareSASGeneration: 0 (and unset) none, 1 services, 2 ease-of-access applications, 3 both.
DWORD sasPolicy() {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(
          HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
          L"SoftwareSASGeneration", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return 0;
  return value;
}

}  // namespace

Result<SecureAttention> secureAttention() {
  using SendSAS = void(WINAPI*)(BOOL asUser);
  auto send = win::systemFunction<SendSAS>(L"sas.dll", "SendSAS");
  if (!send) return Failure{refused};
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return Failure{refused};
  const DWORD policy = sasPolicy();
  const bool system = runsAsLocalSystem(token) && (policy & 1);
  const bool application = !system && (policy & 2) && hasUiAccess(token);
  CloseHandle(token);
  if (!system && !application) return Failure{refused};
  send(application ? TRUE : FALSE);
  return SecureAttention::raised;
}

}  // namespace platform
