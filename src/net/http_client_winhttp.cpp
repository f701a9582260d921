// The HTTP client on Windows, through WinHTTP: the same contract as the libcurl one.
#include "net/http_client.hpp"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace net {

namespace {

constexpr std::size_t replyCap = 4 * 1024 * 1024;
constexpr long postLimitMs = 15000;

// One session for the whole program: WinHTTP keeps its connections alive and reuses them across
// requests and threads, as the shared libcurl handle does. The probe's session goes direct, as the
// probe only ever asks this computer.
HINTERNET session = nullptr;
HINTERNET directSession = nullptr;

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<std::size_t>(n - 1));
  return s;
}

// The system's own text for a WinHTTP error (in the system's language), as libcurl's text is
// given on Linux; its number when the system has none.
Failure errorText(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0,
                           reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string msg;
  if (n && text) {
    msg = narrow(text);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == ' '))
      msg.pop_back();
  }
  LocalFree(text);
  if (msg.empty()) msg = "WinHTTP " + std::to_string(code);
  return Failure{msg};
}

struct Handle {
  HINTERNET h = nullptr;
  Handle(HINTERNET h) : h(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
};

// WinHTTP's time limits are per step (name lookup, connecting, sending, waiting for the reply's
// headers, each read of the body). Before each step the request gets what is left of the whole
// exchange's time as every limit, so the steps together never take longer than the whole. The
// wait for the headers is an option of its own, 90 s unless set.
class Deadline {
 public:
  explicit Deadline(long ms)
      : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
  bool passed() const { return left() <= 0; }
  // The failure of the step that just failed: a time-out once the whole exchange's time is up.
  Failure failed() const {
    DWORD code = GetLastError();
    return errorText(passed() ? ERROR_WINHTTP_TIMEOUT : code);
  }
  bool limit(HINTERNET request) const {
    int ms = static_cast<int>(left() > 0 ? left() : 1);
    DWORD headers = static_cast<DWORD>(ms);
    return WinHttpSetTimeouts(request, ms, ms, ms, ms) &&
           WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers,
                            sizeof headers);
  }

 private:
  long long left() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(end_ -
                                                                 std::chrono::steady_clock::now())
        .count();
  }
  std::chrono::steady_clock::time_point end_;
};

// One request/response exchange. The reply is kept up to replyCap bytes and cut there; `reply`
// may be null when the body is not wanted.
Result<> exchange(HINTERNET via, const wchar_t* verb, const std::string& url,
                  const std::vector<std::wstring>& headers, const std::string& body, long timeoutMs,
                  std::string* reply) {
  if (!via) return errorText(ERROR_WINHTTP_NOT_INITIALIZED);
  Deadline deadline(timeoutMs);
  std::wstring wurl = wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wurl.c_str(), static_cast<DWORD>(wurl.size()), 0, &parts))
    return errorText(GetLastError());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return errorText(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  Handle connection(WinHttpConnect(via, host.c_str(), parts.nPort, 0));
  if (!connection.h) return errorText(GetLastError());
  Handle request(WinHttpOpenRequest(connection.h, verb, path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                    WINHTTP_DEFAULT_ACCEPT_TYPES,
                                    parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!request.h) return errorText(GetLastError());
  // A redirect is an answer like any other status, as with libcurl, not a second request.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request.h, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);

  for (const auto& header : headers)
    if (!WinHttpAddRequestHeaders(request.h, header.c_str(), static_cast<DWORD>(-1L),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
      return errorText(GetLastError());
  if (!deadline.limit(request.h)) return errorText(GetLastError());
  if (!WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
                          static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0))
    return deadline.failed();
  if (!deadline.limit(request.h)) return errorText(GetLastError());
  if (!WinHttpReceiveResponse(request.h, nullptr)) return deadline.failed();
  if (!reply) return {};

  char buf[16384];
  while (reply->size() < replyCap) {
    if (deadline.passed()) return deadline.failed();
    if (!deadline.limit(request.h)) return errorText(GetLastError());
    DWORD want = static_cast<DWORD>(std::min(sizeof buf, replyCap - reply->size()));
    DWORD got = 0;
    if (!WinHttpReadData(request.h, buf, want, &got)) return deadline.failed();
    if (got == 0) break;  // the whole body has been read
    reply->append(buf, got);
  }
  // At the cap the rest is not read: the cut reply is used as it is.
  return {};
}

}  // namespace

void init() {
  // The proxy the user's system settings name (Windows 8.1 on); the machine-wide WinHTTP proxy
  // where that kind of session is not known.
  session = WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                        WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session)
    session = WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  directSession = WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
}

Result<> postJSON(const std::string& url, const std::string& body, const std::string& userAgent,
                  std::string& reply, long heldMs) {
  reply.clear();
  return exchange(session, L"POST", url,
                  {L"Content-Type: application/json", L"User-Agent: " + wide(userAgent)}, body,
                  postLimitMs + heldMs, &reply);
}

Result<> probe(const std::string& url, long timeoutMs) {
  return exchange(directSession, L"GET", url, {}, {}, timeoutMs, nullptr);
}

}  // namespace net
