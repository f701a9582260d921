// The elevated restart: ShellExecuteW's "runas" verb raises Windows' confirmation prompt and
// starts the executable as administrator once the local user agrees. The token cannot go on the
// command line, which other processes can read, nor through an inherited handle, which "runas"
// does not pass: it waits in a file of the user's own data folder, read and removed by the new
// program at its start.
#include "platform/elevation.hpp"
#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/elevation_account.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

namespace platform {

namespace {

std::string secretFile(const std::string& dataDir) { return dataDir + "/elevacao.token"; }

}  // namespace

std::optional<std::string> elevationProgram(std::string_view) {
  std::string exe = executablePath();
  if (exe.empty()) return std::nullopt;
  return exe;
}

bool elevationKeepsAccount() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return true;
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  const bool known = GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size);
  CloseHandle(token);
  // Unknown: the prompt decides, as before this check.
  if (!known) return true;
  const auto kind = type == TokenElevationTypeLimited ? win::TokenKind::limited
                    : type == TokenElevationTypeFull  ? win::TokenKind::full
                                                      : win::TokenKind::plain;
  BOOL member = FALSE;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                               0, 0, 0, 0, &administrators)) {
    if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
    FreeSid(administrators);
  }
  return win::sameAccountElevated(kind, member != FALSE);
}

Result<> elevate(const std::string& exe, const std::vector<std::string>& args,
                 const std::string& secret, const std::string& dataDir) {
  if (!writeFileSynced(secretFile(dataDir), secret, 0600))
    return Failure{"o token não pôde ser entregue: " + lastErrorText()};
  // The program's own arguments are free of spaces and come out unchanged; quoting keeps any
  // other from splitting into more.
  // The shell may hand the verb to extensions, which expect COM on the calling thread (the
  // relaunch's own).
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring params = win::widen(win::commandLine(args));
  const auto r = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, L"runas", win::widen(exe).c_str(), params.c_str(), nullptr, SW_SHOWNORMAL));
  if (r <= 32) {
    removeFile(secretFile(dataDir));
    return Failure{"a elevação foi recusada (" + std::to_string(r) + ")"};
  }
  return {};
}

void receiveHandOver() {}

std::optional<std::string> handedSecret(const std::string& dataDir) {
  auto secret = readFile(secretFile(dataDir));
  removeFile(secretFile(dataDir));
  return secret;
}

}  // namespace platform
