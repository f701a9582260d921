#include "platform/files.hpp"
#include "platform/linux/spawn.hpp"
#include "platform/linux/user_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

NewFile createNew(const std::string& path, int mode) {
  // O_EXCL also refuses a symbolic link at the path, dangling or not: nothing is written through
  // one.
  // As root (after an elevated restart) the folders on the way are opened without following a
  // link the user placed, and the new file is the user's.
  const int fd = ::geteuid() == 0 ? posix::createInUserFolder(path, mode, false)
                                  : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                           static_cast<mode_t>(mode));
  if (fd < 0) return {nullptr, errno == EEXIST, std::strerror(errno)};
  std::FILE* f = ::fdopen(fd, "w");
  if (!f) {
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
