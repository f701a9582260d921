#include "platform/files.hpp"
#include "platform/fs_path.hpp"
#include "platform/platform.hpp"
#include "platform/windows/process.hpp"
#include "platform/windows/wide_text.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {

namespace {

// A C stream over a Windows handle; the handle is closed on failure.
std::FILE* streamOf(HANDLE h, int flags, const char* mode) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, mode);
  if (!f) _close(fd);
  return f;
}

}  // namespace

// Windows keeps no permission bits: `mode` is not applied. The folders are the user's own.
bool makeDirs(const std::string& dir, int) {
  std::error_code ec;
  const std::filesystem::path p(win::widen(dir));
  std::filesystem::create_directories(p, ec);
  return std::filesystem::is_directory(p, ec);
}

std::FILE* openTruncated(const std::string& path, int) {
  // Binary: the bytes written are the bytes stored, no line ends added. N: not inherited by the
  // programs this one starts.
  return _wfopen(win::widen(path).c_str(), L"wbN");
}

std::optional<std::string> readFile(const std::string& path) {
  std::FILE* f = _wfopen(win::widen(path).c_str(), L"rbN");
  if (!f) return std::nullopt;
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return out;
}

// All of `bytes` to h, in pieces WriteFile takes; false on a write error.
static bool writeAll(HANDLE h, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 30));
    DWORD n = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

bool writeFileSynced(const std::string& path, const std::string& bytes, int) {
  HANDLE h = CreateFileW(win::widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = writeAll(h, bytes);
  ok = ok && FlushFileBuffers(h);
  return CloseHandle(h) && ok;
}

std::optional<std::uint64_t> appendFile(const std::string& path, const std::string& bytes, int) {
  // FILE_APPEND_DATA alone: every write goes to the end, as O_APPEND does.
  HANDLE h = CreateFileW(win::widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  bool ok = writeAll(h, bytes);
  LARGE_INTEGER size{};
  ok = ok && GetFileSizeEx(h, &size);
  if (!CloseHandle(h) || !ok) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

// Like rename(2), an existing file at `to` is replaced.
bool renameFile(const std::string& from, const std::string& to) {
  return MoveFileExW(win::widen(from).c_str(), win::widen(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool removeFile(const std::string& path) { return DeleteFileW(win::widen(path).c_str()) != 0; }

NewFile createNew(const std::string& path, int) {
  // CREATE_NEW fails on any existing name; opening the reparse point itself keeps a link at the
  // name from being followed.
  HANDLE h = CreateFileW(win::widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    return {nullptr, err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS, win::errorText(err)};
  }
  std::FILE* f = streamOf(h, _O_WRONLY, "wb");
  if (!f) {
    const std::string why = std::strerror(errno);
    removeFile(path);
    return {nullptr, false, why};
  }
  return {f, false, {}};
}

std::FILE* openForReading(const std::string& path, bool followLink) {
  HANDLE h = CreateFileW(win::widen(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = ENOENT;
    return nullptr;
  }
  if (!followLink) {
    // Symbolic links and junctions are reparse points; opened as themselves, they are refused.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      CloseHandle(h);
      errno = EACCES;
      return nullptr;
    }
  }
  return streamOf(h, _O_RDONLY, "rb");
}

// The callers report failed C stream calls (fwrite, fflush, fclose), which set errno.
std::string lastErrorText() { return std::strerror(errno); }

// Explorer takes one path with Windows' own separators; with a "/" in it, it shows another folder.
void openFolder(const std::string& dir) {
  win::startDetached(
      {win::windowsProgram("explorer.exe"), utf8Path(fsPath(dir).make_preferred())});
}

}  // namespace platform
