#include "platform/platform.hpp"
#include "platform/linux/user_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace platform {

namespace {

// After an elevated restart the program runs as root but keeps the user's folders: there it goes
// through user_folder.hpp, never through a link the user placed.
bool asRoot() { return ::geteuid() == 0; }

// A file opened for writing from its beginning: as root always a new one (user_folder.hpp), else
// the file at `path` emptied or created.
int openForWriting(const std::string& path, int mode) {
  if (asRoot()) return posix::createInUserFolder(path, mode, true);
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
}

// For a call on the name `path` (rename, unlink) as root: the folder opened safely and the last
// name, which these calls never follow.
struct InFolder {
  int dir = -1;
  std::string name;
  explicit InFolder(const std::string& path) {
    auto [folder, last] = posix::splitPath(path);
    dir = asRoot() ? posix::openFolderSafely(folder) : AT_FDCWD;
    name = asRoot() ? last : path;
  }
  ~InFolder() {
    if (dir >= 0) ::close(dir);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  bool ok() const { return dir >= 0 || dir == AT_FDCWD; }
};

}  // namespace

bool makeDirs(const std::string& dir, int mode) {
  std::error_code ec;
  std::filesystem::path p(dir), cur;
  for (const auto& part : p) {
    cur /= part;
    if (asRoot()) {
      // mkdir never follows a link at its last name; the folders before it are opened safely.
      InFolder at(cur.string());
      if (at.name.empty() || at.name == "/") continue;
      if (!at.ok() || (::mkdirat(at.dir, at.name.c_str(), static_cast<mode_t>(mode)) != 0 &&
                       errno != EEXIST))
        return false;
      continue;
    }
    if (::mkdir(cur.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
  }
  if (asRoot()) {
    const int fd = posix::openFolderSafely(dir);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  }
  return std::filesystem::is_directory(p, ec);
}

std::FILE* openTruncated(const std::string& path, int mode) {
  const int fd = openForWriting(path, mode);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w");
  if (!f) ::close(fd);
  return f;
}

std::optional<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

namespace {

// All of `bytes` to fd; false (fd still open) on a write error.
bool writeAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool writeFileSynced(const std::string& path, const std::string& bytes, int mode) {
  const int fd = openForWriting(path, mode);
  if (fd < 0) return false;
  if (!writeAll(fd, bytes)) {
    ::close(fd);
    return false;
  }
  bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

namespace {

// The file at `path` opened to add to it. As root a link at the name is refused (O_NOFOLLOW), a
// missing file is created as user_folder.hpp creates files, and a file with a second name (a hard
// link the user made to one of the system's files) is refused.
int openForAppending(const std::string& path, int mode) {
  if (!asRoot())
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                  static_cast<mode_t>(mode));
  InFolder at(path);
  if (!at.ok()) return -1;
  int fd = ::openat(at.dir, at.name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = posix::createInUserFolder(path, mode, false);
    if (fd >= 0 && ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
      ::close(fd);
      return -1;
    }
  }
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<std::uint64_t> appendFile(const std::string& path, const std::string& bytes,
                                        int mode) {
  const int fd = openForAppending(path, mode);
  if (fd < 0) return std::nullopt;
  if (!writeAll(fd, bytes)) {
    ::close(fd);
    return std::nullopt;
  }
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0;
  if (::close(fd) != 0 || !sized) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool renameFile(const std::string& from, const std::string& to) {
  InFolder a(from), b(to);
  return a.ok() && b.ok() && ::renameat(a.dir, a.name.c_str(), b.dir, b.name.c_str()) == 0;
}

bool removeFile(const std::string& path) {
  InFolder at(path);
  return at.ok() && ::unlinkat(at.dir, at.name.c_str(), 0) == 0;
}

}  // namespace platform
