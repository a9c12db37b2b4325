// Standard output and error on a POSIX host: bytes written to descriptors
// 1 and 2, the character set from the locale's name.
#include <unistd.h>

#include <cerrno>

#include "host/os.h"

namespace arv::host::os {

bool WriteOut(const char* p, std::size_t n, int& err) {
  while (n > 0) {
    ssize_t w = ::write(1, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void WriteErr(const std::string& s) {
  for (std::size_t done = 0; done < s.size();) {
    ssize_t w = ::write(2, s.data() + done, s.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

bool ErrorIsTerminalAlone() { return ::isatty(2) && !::isatty(1); }

bool OutputIsByteTerminal() { return ::isatty(1); }

Charset DefaultCharset(bool localeUtf8, bool) { return localeUtf8 ? Charset::kUtf8 : Charset::kCp437; }

}  // namespace arv::host::os
