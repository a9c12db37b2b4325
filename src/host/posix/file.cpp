// Files on a POSIX host: descriptors, pread and the local time of the C
// library (TZ, or the system's zone).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "host/lookahead.h"
#include "host/os.h"

namespace arv::host::os {

OsHandle OpenForReading(OsHandle dir, const std::string& hostName, const std::string& hostPath, int& err) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = dir != kNoHandle ? ::openat(static_cast<int>(dir), hostName.c_str(), flags) : ::open(hostPath.c_str(), flags);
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
    err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  size = st.st_size;
  mtime = st.st_mtim.tv_sec;
  return true;
}

// pread, which notices the first read that has to wait for the disk: until
// one does, reads ask for cached data only (RWF_NOWAIT), which costs nothing
// more; once one could not be served from the cache, look-ahead starts.
long long ReadAt(OsHandle h, void* dst, std::size_t n, std::int64_t pos, std::int64_t size, int& err) {
  const int fd = static_cast<int>(h);
  static bool probe = true;
  for (;;) {
    ssize_t r = -1;
    bool done = false;
    if (probe && !DiskIsCold()) {
      iovec v{dst, n};
      r = ::preadv2(fd, &v, 1, static_cast<off_t>(pos), RWF_NOWAIT);
      const std::int64_t wanted = std::min<std::int64_t>(static_cast<std::int64_t>(n), size - pos);
      if (r >= 0 && r >= wanted) {
        done = true;
      } else if (r < 0 && errno != EAGAIN) {
        if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) probe = false;  // the host cannot tell
        else done = true;
      } else {
        MarkDiskCold();
      }
    }
    if (!done) r = ::pread(fd, dst, n, static_cast<off_t>(pos));
    if (r >= 0) return r;
    if (errno == EINTR) continue;
    err = errno;
    return -1;
  }
}

void CloseFile(OsHandle h) { ::close(static_cast<int>(h)); }

bool IsAccessDenied(int err) { return err == EACCES || err == EPERM; }

bool LocalTime(long long unixSeconds, std::tm& out) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  return ::localtime_r(&t, &out) != nullptr;
}

}  // namespace arv::host::os
