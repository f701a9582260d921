// The clipboard: text put there for a paste, and the file lists a file manager leaves (CF_HDROP).
#include "platform/clipboard.hpp"
#include "platform/files.hpp"
#include "platform/windows/wide_text.hpp"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using platform::win::widen;

std::wstring clipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT))
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      text = p;
      GlobalUnlock(h);
    }
  CloseClipboard();
  return text;
}

// A DROPFILES block as Explorer puts it on the clipboard: the header, then each name with its NUL,
// then one more NUL; names wide or in the ANSI code page.
HGLOBAL dropFiles(const std::vector<std::string>& names, bool wide) {
  std::string list;
  for (const auto& n : names) {
    if (wide) {
      const std::wstring w = widen(n);
      list.append(reinterpret_cast<const char*>(w.c_str()), (w.size() + 1) * sizeof(wchar_t));
    } else {
      list.append(n.c_str(), n.size() + 1);
    }
  }
  list.append(wide ? sizeof(wchar_t) : 1, '\0');
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size());
  auto* p = static_cast<char*>(GlobalLock(mem));
  auto* header = reinterpret_cast<DROPFILES*>(p);
  header->pFiles = sizeof(DROPFILES);
  header->fWide = wide;
  std::memcpy(p + sizeof(DROPFILES), list.data(), list.size());
  GlobalUnlock(mem);
  return mem;
}

void putOnClipboard(UINT format, HGLOBAL mem) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(format, mem);
  CloseClipboard();
}

TEST(Clipboard, TextArrivesWhole) {
  for (const std::string text : {"colado", "Ação\r\nlinha 2 😀 中文", ""}) {
    ASSERT_TRUE(platform::setClipboardText(text).ok()) << text;
    EXPECT_EQ(clipboardText(), widen(text)) << text;
  }
}

// Windows lets SetClipboardData fail after EmptyClipboard without an owner window: the text's
// owner is the program's message-only window, on a thread that answers messages (other programs
// send the owner some).
TEST(Clipboard, TextIsOwnedByAMessageOnlyWindowThatAnswers) {
  ASSERT_TRUE(platform::setClipboardText("com dono").ok());
  HWND owner = GetClipboardOwner();
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, L"BrevantoRemoteClipboard", nullptr), owner);
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(owner, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  DWORD_PTR result = 0;
  EXPECT_NE(SendMessageTimeoutW(owner, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result), 0);
  EXPECT_EQ(clipboardText(), L"com dono");
}

TEST(Clipboard, RefusesNulAndWaitsForABusyClipboardOnlySoLong) {
  ASSERT_TRUE(platform::setClipboardText("antes").ok());
  EXPECT_FALSE(platform::setClipboardText(std::string("a\0b", 3)).ok());
  EXPECT_EQ(clipboardText(), L"antes");

  // Another program holds the clipboard for longer than the 200 ms the paste waits.
  std::atomic<bool> held{false}, done{false};
  std::thread holder([&] {
    HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
    held = OpenClipboard(owner) != 0;
    while (!done) Sleep(10);
    if (held) CloseClipboard();
    DestroyWindow(owner);
  });
  while (!held) Sleep(5);
  auto busy = platform::setClipboardText("depois");
  done = true;
  holder.join();
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(), "área de transferência ocupada");
  EXPECT_EQ(clipboardText(), L"antes");
}

TEST(Clipboard, CopiedFilesInTheirOrder) {
  const std::vector<std::string> names = {"C:\\users\\ana\\Área de Trabalho\\relatório 😀.pdf",
                                          "C:\\users\\ana\\Documents\\pasta"};
  putOnClipboard(CF_HDROP, dropFiles(names, true));
  EXPECT_EQ(platform::clipboardFiles(), names);

  putOnClipboard(CF_HDROP, dropFiles({"C:\\temp\\a.txt", "C:\\temp\\b c.txt"}, false));
  EXPECT_EQ(platform::clipboardFiles(),
            (std::vector<std::string>{"C:\\temp\\a.txt", "C:\\temp\\b c.txt"}));

  ASSERT_TRUE(platform::setClipboardText("só texto").ok());
  EXPECT_TRUE(platform::clipboardFiles().empty());
}

}  // namespace
