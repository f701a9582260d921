#pragma once
// Files in a user's folders as root sees them after an elevated restart. The user (any process of
// theirs) can put a symbolic link, or a hard link, where root is about to write: ln -s /etc/shadow
// log.txt, and root's next start would empty /etc/shadow and hand it to the user. So root reaches
// such a file only through folders it opened itself, link by link, and writes only files it has
// just created.
#include <string>
#include <utility>

namespace platform::posix {

// The folder `dir` opened (O_PATH) for the *at calls, or -1 with errno set. No symbolic link on
// the way is followed, except one that root owns in a folder that root owns, which no user could
// have placed (a system's /home pointing elsewhere, say).
// With `rootOnly`, every folder on the way must also be root's and changeable by nobody else
// (sticky ones such as /tmp excepted, where nobody else can replace root's entries).
int openFolderSafely(const std::string& dir, bool rootOnly = false);

// `path` split into its folder ("." when it names none) and its last name.
std::pair<std::string, std::string> splitPath(const std::string& path);

// A new file at `path` for writing, or -1 with errno set: what was there (a file, or a link
// itself, never what it points to) is removed first, and the file is created with O_EXCL, mode
// `mode` whatever the umask. It takes the folder's owner when that is not root, or the user's own
// next start could not read a 0600 file of root's. With `replace` false an existing name is left
// alone and the creation fails with EEXIST.
int createInUserFolder(const std::string& path, int mode, bool replace);

}  // namespace platform::posix
