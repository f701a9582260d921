#include "platform/linux/user_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <sstream>

namespace platform::posix {

namespace {

// More links than this on one path: a loop.
constexpr int maxLinks = 40;

void pushParts(std::deque<std::string>& parts, const std::string& path) {
  std::deque<std::string> add;
  std::istringstream in(path);
  for (std::string part; std::getline(in, part, '/');)
    if (!part.empty() && part != ".") add.push_back(part);
  parts.insert(parts.begin(), add.begin(), add.end());
}

// The link `name` in the folder `dir` when root placed it there: nobody else can own a link in a
// folder that root owns.
bool rootsLink(int dir, const std::string& name, std::string& target) {
  struct stat link, folder;
  if (::fstatat(dir, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode) ||
      link.st_uid != 0 || ::fstat(dir, &folder) != 0 || folder.st_uid != 0)
    return false;
  char buf[4096];
  const ssize_t n = ::readlinkat(dir, name.c_str(), buf, sizeof buf);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof buf)) return false;
  target.assign(buf, static_cast<std::size_t>(n));
  return true;
}

bool rootsAlone(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_uid == 0 &&
         ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

}  // namespace

int openFolderSafely(const std::string& dir, bool rootOnly) {
  const int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(!dir.empty() && dir[0] == '/' ? "/" : ".", flags);
  if (fd >= 0 && rootOnly && !rootsAlone(fd)) {
    ::close(fd);
    return -1;
  }
  std::deque<std::string> parts;
  pushParts(parts, dir);
  int links = 0;
  while (fd >= 0 && !parts.empty()) {
    const std::string name = parts.front();
    parts.pop_front();
    int next = ::openat(fd, name.c_str(), flags);
    if (next < 0 && (errno == ELOOP || errno == ENOTDIR)) {
      const int err = errno;
      std::string target;
      if (++links <= maxLinks && rootsLink(fd, name, target)) {
        pushParts(parts, target);
        if (target[0] == '/') {
          ::close(fd);
          fd = ::open("/", flags);
        }
        continue;
      }
      errno = err;
    }
    const int err = errno;
    ::close(fd);
    fd = next;
    errno = err;
    if (fd >= 0 && rootOnly && !rootsAlone(fd)) {
      ::close(fd);
      fd = -1;
      errno = EPERM;
    }
  }
  return fd;
}

std::pair<std::string, std::string> splitPath(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

int createInUserFolder(const std::string& path, int mode, bool replace) {
  const auto [dir, name] = splitPath(path);
  if (name.empty() || name == "." || name == "..") {
    errno = EINVAL;
    return -1;
  }
  const int folder = openFolderSafely(dir);
  if (folder < 0) return -1;
  if (replace) (void)::unlinkat(folder, name.c_str(), 0);
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode));
  const int err = errno;
  if (fd >= 0) {
    (void)!::fchmod(fd, static_cast<mode_t>(mode));
    struct stat owner;
    if (::fstat(folder, &owner) == 0 && owner.st_uid != 0)
      (void)!::fchown(fd, owner.st_uid, owner.st_gid);
  }
  ::close(folder);
  errno = err;
  return fd;
}

}  // namespace platform::posix
