#include "host/posix/longpath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace arv::host::os {

namespace {

// The directory that holds the last component of path, opened by walking
// its components from the root (or the current directory); name is set to
// the last component ("." for a path that ends with "/"). -1 and errno.
int OpenParent(const std::string& path, std::string& name) {
  int dir = ::open(path.starts_with('/') ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  std::size_t i = 0;
  for (;;) {
    while (i < path.size() && path[i] == '/') ++i;
    const std::size_t j = path.find('/', i);
    if (j == std::string::npos) {
      name = i < path.size() ? path.substr(i) : ".";
      return dir;
    }
    const std::string part = path.substr(i, j - i);
    i = j;
    // What follows the last separator is the name; a trailing separator
    // makes the last directory itself the name.
    if (path.find_first_not_of('/', j) == std::string::npos) {
      name = part;
      return dir;
    }
    const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int err = errno;
    ::close(dir);
    if (next < 0) {
      errno = err;
      return -1;
    }
    dir = next;
  }
}

}  // namespace

int OpenPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags);
  if (fd >= 0 || errno != ENAMETOOLONG) return fd;
  std::string name;
  const int dir = OpenParent(path, name);
  if (dir < 0) return -1;
  const int r = ::openat(dir, name.c_str(), flags);
  const int err = errno;
  ::close(dir);
  errno = err;
  return r;
}

bool StatPath(const std::string& path, struct stat& st) {
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno != ENAMETOOLONG) return false;
  std::string name;
  const int dir = OpenParent(path, name);
  if (dir < 0) return false;
  const bool ok = ::fstatat(dir, name.c_str(), &st, 0) == 0;
  const int err = errno;
  ::close(dir);
  errno = err;
  return ok;
}

}  // namespace arv::host::os
