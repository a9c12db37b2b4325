// Loaded into arv with LD_PRELOAD by the tests of read errors: reads of a
// file whose path contains $ARV_FAULT_EIO fail with EIO from byte
// $ARV_FAULT_EIO_AT of it on (0 when unset), as a bad sector or a network
// file system would make them fail.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Faulty(int fd, off_t at) {
  const char* name = std::getenv("ARV_FAULT_EIO");
  if (!name || !*name) return false;
  const char* from = std::getenv("ARV_FAULT_EIO_AT");
  if (at < (from ? std::atoll(from) : 0)) return false;
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = 0;
  return std::strstr(path, name) != nullptr;
}

template <typename F>
F Next(const char* symbol) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  static auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (Faulty(fd, at)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buf, n, at);
}

ssize_t pread64(int fd, void* buf, size_t n, off_t at) {
  static auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
  if (Faulty(fd, at)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buf, n, at);
}

}  // extern "C"
