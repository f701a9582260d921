// The clipboard, opened with the program's owner window (clipboard_owner.hpp): each call opens it,
// does its part and closes it again on the same thread.
#include "platform/clipboard.hpp"
#include "platform/files.hpp"
#include "platform/windows/clipboard_owner.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstring>
#include <cwchar>
#include <thread>

namespace platform {

namespace {

// Another program may hold the clipboard for a moment; 10 tries 20 ms apart, about 200 ms.
bool openClipboard() {
  const HWND owner = win::clipboardOwner();
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (OpenClipboard(owner)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct ClipboardOpen {
  ~ClipboardOpen() { CloseClipboard(); }
};

}  // namespace

Result<> setClipboardText(const std::string& text) {
  if (text.find('\0') != std::string::npos) return Failure{"texto com caractere nulo"};
  const std::wstring wide = win::widen(text);
  if (!openClipboard()) return Failure{"área de transferência ocupada"};
  ClipboardOpen closing;
  EmptyClipboard();
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!mem) return Failure{"sem memória"};
  void* p = GlobalLock(mem);
  if (!p) {
    GlobalFree(mem);
    return Failure{"sem memória"};
  }
  std::memcpy(p, wide.c_str(), bytes);
  GlobalUnlock(mem);
  if (!SetClipboardData(CF_UNICODETEXT, mem)) {
    GlobalFree(mem);
    return Failure{"não foi possível colar"};
  }
  return {};  // the clipboard owns the memory now
}

std::optional<std::string> clipboardText() {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !openClipboard()) return std::nullopt;
  ClipboardOpen closing;
  HANDLE mem = GetClipboardData(CF_UNICODETEXT);
  if (!mem) return std::nullopt;
  const auto* text = static_cast<const wchar_t*>(GlobalLock(mem));
  if (!text) return std::nullopt;
  // Up to the first NUL, and never past the memory's end.
  const std::wstring wide(text, wcsnlen(text, GlobalSize(mem) / sizeof(wchar_t)));
  GlobalUnlock(mem);
  return win::narrow(wide);
}

std::vector<std::string> clipboardFiles() {
  // As many names as a pull takes at most.
  constexpr UINT maxNames = 2000;
  std::vector<std::string> paths;
  if (!IsClipboardFormatAvailable(CF_HDROP) || !openClipboard()) return paths;
  ClipboardOpen closing;
  auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  if (!drop) return paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count && i < maxNames; ++i) {
    const UINT len = DragQueryFileW(drop, i, nullptr, 0);
    if (len == 0) continue;
    std::wstring name(len + 1, L'\0');
    const UINT got = DragQueryFileW(drop, i, name.data(), len + 1);
    if (got == 0) continue;
    name.resize(got);
    paths.push_back(win::narrow(name));
  }
  return paths;
}

}  // namespace platform
