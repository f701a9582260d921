/*
 * Opens files by descriptor, so that the open flags settle existing files, links and inheritance,
 * then wraps the descriptor in a stdio stream.
 */
#include "platform/files.hpp"
#include "platform/linux/spawn.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

NewFile createNew(const std::string& path, int mode) {
  // O_EXCL also refuses a symbolic link at the path, dangling or not: nothing is written through
  // one.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  // The flag is true only when the path is already taken.
  if (fd < 0) return {nullptr, errno == EEXIST, std::strerror(errno)};
  std::FILE* f = ::fdopen(fd, "w");
  if (!f) {
    // Saved first: close and unlink may overwrite errno.
    const int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return {nullptr, false, std::strerror(err)};
  }
  return {f, false, {}};
}

std::FILE* openForReading(const std::string& path, bool followLink) {
  // O_NOFOLLOW refuses a link only as the last component; linked parent folders are still
  // followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "r");
  if (!f) ::close(fd);
  return f;
}

// Call it right after the failure, on the same thread: later calls may change errno.
std::string lastErrorText() { return std::strerror(errno); }

void openFolder(const std::string& dir) { posix::startDetached({"xdg-open", dir}); }

}  // namespace platform
