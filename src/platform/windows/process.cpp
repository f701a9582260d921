#include "platform/windows/process.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>

namespace platform::win {

namespace {

// CreateProcessW may write into the command line it is given.
std::wstring mutableCommandLine(const std::vector<std::string>& args) {
  return widen(commandLine(args));
}

std::string fromConsole(const std::string& bytes) {
  if (bytes.empty()) return {};
  const int n = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return narrow(wide);
}

using FolderCall = UINT(WINAPI*)(LPWSTR, UINT);

std::string inFolder(FolderCall folder, const char* fallback, const std::string& name) {
  wchar_t buf[MAX_PATH + 1];
  const UINT n = folder(buf, MAX_PATH + 1);
  const std::string dir = n == 0 || n > MAX_PATH ? fallback : narrow(std::wstring_view(buf, n));
  return dir + "\\" + name;
}

}  // namespace

std::string systemProgram(const std::string& name) {
  return inFolder(GetSystemDirectoryW, "C:\\Windows\\System32", name);
}

std::string windowsProgram(const std::string& name) {
  return inFolder(GetWindowsDirectoryW, "C:\\Windows", name);
}

unsigned long startDetached(const std::vector<std::string>& args) {
  if (args.empty()) return 0;
  std::wstring cmd = mutableCommandLine(args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &si,
                      &pi))
    return 0;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return pi.dwProcessId;
}

Finished runHidden(const std::vector<std::string>& args) {
  Finished out;
  if (args.empty()) return out;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return out;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  // Only the pipe is handed to the child, not every inheritable handle of this process.
  SIZE_T attrSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::string attrBuf(attrSize, '\0');
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  const bool haveList = InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize) &&
                        UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  &writeEnd, sizeof writeEnd, nullptr, nullptr);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = nullptr;
  si.StartupInfo.hStdOutput = writeEnd;
  si.StartupInfo.hStdError = writeEnd;
  if (haveList) si.lpAttributeList = attrs;
  std::wstring cmd = mutableCommandLine(args);
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(
      nullptr, cmd.data(), nullptr, nullptr, TRUE,
      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (haveList ? EXTENDED_STARTUPINFO_PRESENT : 0),
      nullptr, nullptr, &si.StartupInfo, &pi);
  if (haveList) DeleteProcThreadAttributeList(attrs);
  CloseHandle(writeEnd);  // the child holds the only write end now: reading ends when it does
  if (!started) {
    out.output = errorText(GetLastError());
    CloseHandle(readEnd);
    return out;
  }
  out.started = true;
  std::string bytes;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0) bytes.append(buf, n);
  CloseHandle(readEnd);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  out.exitCode = code;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  out.output = fromConsole(bytes);
  return out;
}

}  // namespace platform::win
