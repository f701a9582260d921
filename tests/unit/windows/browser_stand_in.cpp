// A stand-in for Edge in a test's Wine prefix, as the interface window meets Chromium: its window
// names itself with an application identity of its own at once, its title becomes the page's a
// moment later, and another window of the same title, from another process, lies above it. Both
// windows note in "<role>.txt", in the folder COMMAND_RECORD names, a line "icon" for each icon
// they are given (the branding) and "active" each time they are activated; the browser's file
// begins with its process id. Started with "--decoy" it is that other window.
#include <windows.h>
#include <objbase.h>
#include <propsys.h>
#include <shellapi.h>

#include <string>

namespace {

const wchar_t* const title = L"Acesso Remoto";
std::wstring recordFile;

void note(const std::string& line) {
  HANDLE h = CreateFileW(recordFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

LRESULT CALLBACK windowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SETICON) note("icon");
  if (msg == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE) note("active");
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(w, msg, wp, lp);
}

HWND makeWindow(const wchar_t* cls, const wchar_t* text) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = windowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = cls;
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, cls, text, WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                           wc.hInstance, nullptr);
  ShowWindow(w, SW_SHOW);
  return w;
}

// What Chromium does to every window it makes, application windows included.
void nameItself(HWND w) {
  constexpr GUID appUserModel = {
      0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}};
  constexpr PROPERTYKEY modelId{appUserModel, 5};
  IPropertyStore* store = nullptr;
  if (FAILED(
          SHGetPropertyStoreForWindow(w, IID_IPropertyStore, reinterpret_cast<void**>(&store))) ||
      !store)
    return;
  PROPVARIANT v;
  PropVariantInit(&v);
  const wchar_t id[] = L"MSEdge.StandIn";
  v.pwszVal = static_cast<wchar_t*>(CoTaskMemAlloc(sizeof id));
  if (v.pwszVal) {
    CopyMemory(v.pwszVal, id, sizeof id);
    v.vt = VT_LPWSTR;
    store->SetValue(modelId, v);
    store->Commit();
  }
  PropVariantClear(&v);
  store->Release();
}

int loop() {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  wchar_t folder[MAX_PATH * 4];
  if (!GetEnvironmentVariableW(L"COMMAND_RECORD", folder, MAX_PATH * 4)) return 1;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const bool decoy = argv && argc > 1 && std::wstring(argv[1]) == L"--decoy";
  recordFile = std::wstring(folder) + (decoy ? L"\\decoy.txt" : L"\\browser.txt");

  if (decoy) {
    nameItself(makeWindow(L"StandInDecoy", title));
    return loop();
  }
  note("pid " + std::to_string(GetCurrentProcessId()));
  // The other window first, so that when this one takes the title the other lies above it.
  wchar_t self[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::wstring cmd = L"\"" + std::wstring(self) + L"\" --decoy";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  HWND other = nullptr;
  for (int i = 0; i < 400 && !other; ++i, Sleep(25)) other = FindWindowW(L"StandInDecoy", nullptr);
  HWND w = makeWindow(L"StandInBrowser", L"carregando");
  nameItself(w);
  if (other) {
    SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(other);
  }
  // The page takes a moment to load, as a real one does; only then has the window its title.
  Sleep(1500);
  SetWindowTextW(w, title);
  return loop();
}
