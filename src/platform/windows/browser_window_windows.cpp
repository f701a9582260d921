// The interface window: Edge or Chrome in application mode, then given the program's taskbar
// identity (application user model properties) and icon, so that Windows groups, pins and
// relaunches it as the program rather than as the browser.
#include "platform/desktop.hpp"
#include "platform/windows/browser_candidates.hpp"
#include "platform/windows/process.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>
#include <objbase.h>
#include <propsys.h>
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

namespace platform {

namespace {

const wchar_t* const windowTitle = L"Acesso Remoto";

// System.AppUserModel.*: one property set, four of its properties.
constexpr GUID appUserModel = {
    0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}};
constexpr PROPERTYKEY relaunchCommand{appUserModel, 2};
constexpr PROPERTYKEY relaunchIconResource{appUserModel, 3};
constexpr PROPERTYKEY relaunchDisplayName{appUserModel, 4};
constexpr PROPERTYKEY modelId{appUserModel, 5};

// Top-level windows titled exactly `title`, in Windows' order (the front first).
std::vector<HWND> titledWindows(const wchar_t* title) {
  std::vector<HWND> out;
  for (HWND w = FindWindowW(nullptr, title); w; w = FindWindowExW(nullptr, w, nullptr, title))
    out.push_back(w);
  return out;
}

// The window's application user model identity; empty when it has none or COM is unavailable on
// this thread.
std::wstring identityOf(HWND w) {
  IPropertyStore* store = nullptr;
  if (FAILED(SHGetPropertyStoreForWindow(w, IID_IPropertyStore, reinterpret_cast<void**>(&store))) ||
      !store)
    return {};
  PROPVARIANT v;
  PropVariantInit(&v);
  std::wstring id;
  if (SUCCEEDED(store->GetValue(modelId, &v)) && v.vt == VT_LPWSTR && v.pwszVal) id = v.pwszVal;
  PropVariantClear(&v);
  store->Release();
  return id;
}

void setText(IPropertyStore* store, const PROPERTYKEY& key, const std::wstring& text) {
  PROPVARIANT v;
  PropVariantInit(&v);
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  v.pwszVal = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (!v.pwszVal) return;
  std::memcpy(v.pwszVal, text.c_str(), bytes);
  v.vt = VT_LPWSTR;
  store->SetValue(key, v);
  PropVariantClear(&v);
}

void setIcons(HWND w, const std::wstring& iconFile) {
  if (auto big = LoadImageW(nullptr, iconFile.c_str(), IMAGE_ICON, 0, 0,
                            LR_LOADFROMFILE | LR_DEFAULTSIZE))
    SendMessageW(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (auto small = LoadImageW(nullptr, iconFile.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE))
    SendMessageW(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

// The window this program branded last: the one to raise, found without asking for identities.
std::atomic<HWND> ownWindow{nullptr};

// Every identity the program gives its windows starts so, whichever the edition and the icon.
constexpr std::wstring_view ownIdentities = L"Brevanto.AcessoRemoto.";

bool messageBox(HWND w) {
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  return std::wstring_view(cls) == L"#32770";
}

bool ownIdentity(std::wstring_view id) {
  return id.substr(0, ownIdentities.size()) == ownIdentities;
}

bool brandedAsProgram(HWND w) {
  const std::wstring id = identityOf(w);
  return ownIdentity(id);
}

// Windows titled as the interface, neither a message box nor the program's already (the other
// edition's window has the same title): `own` the one of the browser process started for it,
// `other` the first of any other process. Chromium gives every window, application windows too,
// an identity of its own at once, so the identity cannot tell the new window.
struct InterfaceWindows {
  HWND own = nullptr;
  HWND other = nullptr;
};

InterfaceWindows interfaceWindows(DWORD browser) {
  InterfaceWindows found;
  for (HWND w : titledWindows(windowTitle)) {
    if (messageBox(w) || brandedAsProgram(w)) continue;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == browser) {
      found.own = w;
      break;
    }
    if (!found.other) found.other = w;
  }
  return found;
}

// Whether the process has ended: a browser that found its profile in use handed the window over
// to the process already running it, and ended.
bool ended(DWORD pid) {
  HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!p) return true;
  const bool gone = WaitForSingleObject(p, 0) == WAIT_OBJECT_0;
  CloseHandle(p);
  return gone;
}

std::string hresultText(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%#lx", static_cast<unsigned long>(hr));
  return buf;
}

// On a thread of its own with COM: looks for the window every 250 ms for about 15 s, then sets
// its identity, relaunch command and icons. The browser's window takes the page's title only once
// the page has loaded, while another window of that title may already be there: another
// process's window is taken only once the browser has handed over and ended, or after 10 s.
void brandWindow(const WindowBrand& brand, DWORD browser) {
  std::thread([brand, browser] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND w = nullptr;
    for (int look = 0; look < 60 && !w; ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const InterfaceWindows found = interfaceWindows(browser);
      w = found.own;
      if (!w && found.other && (look >= 40 || ended(browser))) w = found.other;
    }
    if (!w) {
      if (brand.note) brand.note("identidade da janela: nenhuma janela do navegador");
      return;
    }
    ownWindow = w;
    IPropertyStore* store = nullptr;
    const HRESULT hr =
        SHGetPropertyStoreForWindow(w, IID_IPropertyStore, reinterpret_cast<void**>(&store));
    // The window keeps the browser's identity and icon.
    if (FAILED(hr) || !store) {
      if (brand.note)
        brand.note("identidade da janela: " + hresultText(FAILED(hr) ? hr : E_POINTER));
      return;
    }
    const std::wstring relaunch = win::widen(brand.relaunch);
    const std::wstring iconFile = win::widen(brand.iconFile);
    if (!iconFile.empty()) setIcons(w, iconFile);
    setText(store, modelId, win::widen(brand.identity));
    setText(store, relaunchIconResource, (iconFile.empty() ? relaunch : iconFile) + L",0");
    setText(store, relaunchCommand, L"\"" + relaunch + L"\"");
    setText(store, relaunchDisplayName, L"Acesso Remoto");
    const HRESULT committed = store->Commit();
    store->Release();
    if (brand.note)
      brand.note("identidade da janela: " +
                 (FAILED(committed) ? hresultText(committed) : brand.identity));
  }).detach();
}

}  // namespace

IconFormat iconFormat() { return {"icon.ico", ".ico"}; }

void openUIWindow(const std::string& url, int width, int height, const std::string& profile,
                  const WindowBrand& brand) {
  const auto args = win::appModeArgs(url, width, height, profile);
  for (const auto& exe : win::browserCandidates(win::envVar)) {
    if (GetFileAttributesW(win::widen(exe).c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    std::vector<std::string> cmd{exe};
    cmd.insert(cmd.end(), args.begin(), args.end());
    if (const DWORD browser = win::startDetached(cmd)) {
      brandWindow(brand, browser);
      return;
    }
  }
  win::startDetached({win::systemProgram("rundll32.exe"), "url.dll,FileProtocolHandler", url});
}

bool bringToFront(const std::string& title, const std::string& identity) {
  const std::wstring wide = win::widen(title);
  const auto windows = titledWindows(wide.c_str());
  if (windows.empty()) return false;
  // The window this process branded; else the one branded as this program; failing that the
  // front one that is neither a message box nor the other edition's window.
  HWND chosen = nullptr, fallback = nullptr;
  if (HWND own = ownWindow.load()) {
    for (HWND w : windows)
      if (w == own) chosen = w;
  }
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::wstring want = win::widen(identity);
  for (HWND w : windows) {
    if (chosen) break;
    if (messageBox(w)) continue;
    const std::wstring id = identityOf(w);
    if (id == want) {
      chosen = w;
      break;
    }
    if (!fallback && !ownIdentity(id)) fallback = w;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  if (!chosen) chosen = fallback;
  if (!chosen) return false;
  if (IsIconic(chosen)) ShowWindow(chosen, SW_RESTORE);
  if (!SetForegroundWindow(chosen)) {
    // Refused by the foreground lock (an access request arriving while the person works in
    // another program): Windows only flashes the taskbar button. Placed above every window
    // without taking the focus, the window is seen at least; the person's click activates it.
    constexpr UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW;
    SetWindowPos(chosen, HWND_TOPMOST, 0, 0, 0, 0, keep);
    SetWindowPos(chosen, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
  }
  return true;
}

// The second start is the program the user just started, so Windows lets it hand the foreground
// on; the permission lapses at the user's next input.
void letRunningInstanceToFront() { AllowSetForegroundWindow(ASFW_ANY); }

}  // namespace platform
