// Files on a POSIX host: descriptors, pread and the local time of the C
// library (TZ, or the system's zone).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "host/os.h"
#include "host/posix/longpath.h"

namespace arv::host::os {

OsHandle OpenForReading(OsHandle dir, const std::string& hostName, const std::string& hostPath, int& err) {
  // O_NONBLOCK lets the open of a FIFO with no writer return at once instead of hanging;
  // FileStatus then turns it down with EINVAL. O_NOCTTY keeps a terminal device from becoming the
  // controlling terminal.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = dir != kNoHandle ? ::openat(static_cast<int>(dir), hostName.c_str(), flags) : OpenPath(hostPath, flags);
  if (fd < 0) {
    err = errno;
    return kNoHandle;
  }
  return fd;
}

bool FileStatus(OsHandle h, std::int64_t& size, long long& mtime, int& err) {
  struct stat st;
  if (::fstat(static_cast<int>(h), &st) != 0) {
    err = errno;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    // fstat succeeded here, so errno says nothing and the code is chosen by hand.
    err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  size = st.st_size;
  mtime = st.st_mtim.tv_sec;
  return true;
}

long long ReadAt(OsHandle h, void* dst, std::size_t n, std::int64_t pos, std::int64_t, int& err) {
  const int fd = static_cast<int>(h);
  for (;;) {
    // pread leaves the descriptor's own offset alone, so no read depends on an earlier one. It may
    // deliver fewer than n bytes, and gives 0 at the end without needing the size.
    const ssize_t r = ::pread(fd, dst, n, static_cast<off_t>(pos));
    if (r >= 0) return r;
    if (errno == EINTR) continue;
    err = errno;
    return -1;
  }
}

void CloseFile(OsHandle h) { ::close(static_cast<int>(h)); }

OsHandle CreateScratchFile(int& err) {
  const char* dir = std::getenv("TMPDIR");
  std::string base = dir && *dir ? dir : "/tmp";
  int fd = -1;
#ifdef O_TMPFILE
  // A failure here is not reported: a file system without O_TMPFILE support falls through to
  // mkstemp.
  fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  // Without O_TMPFILE: a unique name, removed at once.
  std::string path = base + "/arv-XXXXXX";
  // mkstemp writes the name it chose into path, which unlink then needs.
  fd = ::mkstemp(path.data());
  if (fd < 0) {
    err = errno;
    return kNoHandle;
  }
  ::unlink(path.c_str());
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

bool WriteAt(OsHandle h, const void* src, std::size_t n, std::int64_t pos, int& err) {
  const auto* p = static_cast<const char*>(src);
  while (n > 0) {
    const ssize_t r = ::pwrite(static_cast<int>(h), p, n, static_cast<off_t>(pos));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // A write of 0 bytes sets no errno; reporting a full disk also keeps the loop from spinning.
      err = r < 0 ? errno : ENOSPC;
      return false;
    }
    p += r;
    n -= static_cast<std::size_t>(r);
    pos += r;
  }
  return true;
}

bool IsAccessDenied(int err) { return err == EACCES || err == EPERM; }

bool LocalTime(long long unixSeconds, std::tm& out) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  return ::localtime_r(&t, &out) != nullptr;
}

}  // namespace arv::host::os
