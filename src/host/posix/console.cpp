// Standard output and error on a POSIX host: bytes written to descriptors
// 1 and 2, the character set from the locale's name.
#include <signal.h>
#include <sys/stat.h>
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

bool ErrorIsTerminalAlone() {
  struct stat st;
  const bool pipe = ::fstat(1, &st) == 0 && S_ISFIFO(st.st_mode);
  return ::isatty(2) && !::isatty(1) && !pipe;
}

namespace {

volatile sig_atomic_t gColours = 0;
volatile sig_atomic_t gProgress = 0;

void OnSignal(int sig) {
  // Only what a signal handler may do: write, and end by the signal.
  static const char kReset[] = "\x1b[0;40;37m\x1b[0m";
  static const char kErase[] = "\r\x1b[K";
  if (gColours) (void)!::write(1, kReset, sizeof kReset - 1);
  if (gProgress) (void)!::write(2, kErase, sizeof kErase - 1);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void InstallSignalHandlers() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal the caller ignores stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

void NoteColoursInUse(bool on) { gColours = on; }
void NoteProgressShown(bool shown) { gProgress = shown; }

bool OutputIsByteTerminal() { return ::isatty(1); }

Charset DefaultCharset(bool localeUtf8, bool) { return localeUtf8 ? Charset::kUtf8 : Charset::kCp437; }

}  // namespace arv::host::os
