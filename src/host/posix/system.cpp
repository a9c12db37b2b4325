// The environment, the program's own path and arguments, the locale's
// country conventions, the zone and the clock on a POSIX host.
#include "host/system.h"

#include <langinfo.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/codepage.h"
#include "host/os.h"
#include "host/path.h"

namespace arv::host {

// Asks the C library and the kernel about the host and gives the answers in the forms the DOS side
// uses. Two pieces of process-wide state matter: HostCountry switches the locale and leaves it at
// "C", and PrepareHostZone loads the zone rules and outdates the offset each thread keeps in
// HostZoneOffsetAt. PrepareHostZone has to come first, since localtime_r need not read TZ itself.
std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? HostToCp437(v) : std::string();
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // With argc 0 both ends are argv itself, which gives an empty list.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

std::string ProgramDosPath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "";
  // readlink writes no terminating zero; its count alone sets the length.
  buf.resize(static_cast<std::size_t>(n));
  std::string dos = HostPathToDos(buf);
  UpperFileName(dos);
  std::string dir = buf.substr(0, buf.find_last_of('/') + 1);
  RememberDirectory(dos.substr(0, dos.find_last_of('\\') + 1), dir);
  return dos;
}

CountryInfo HostCountry() {
  CountryInfo c;
  const char* loc = std::setlocale(LC_ALL, "");
  std::string name = loc ? loc : "C";
  bool plain = name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
  if (!plain) {
    // The date order and separator from the locale's date format.
    const char* d = nl_langinfo(D_FMT);
    // "%d.%m.%Y" fills order with d, m, y and sep with '.', so dateOrder becomes 1. A format with
    // fewer than three recognised fields, such as "%D", keeps the default order.
    int order[3], k = 0;
    char sep = 0;
    for (const char* p = d; *p && k < 3; ++p) {
      if (*p != '%') {
        if (k > 0 && !sep && std::strchr("./- ", *p)) sep = *p;
        continue;
      }
      char f = *++p;
      if (f == 0) break;
      if (f == 'm' || f == 'b') order[k++] = 'm';
      else if (f == 'd' || f == 'e') order[k++] = 'd';
      else if (f == 'Y' || f == 'y') order[k++] = 'y';
    }
    if (k == 3) c.dateOrder = order[0] == 'd' ? 1 : order[0] == 'y' ? 2 : 0;
    if (sep && sep != ' ') c.dateSep = sep;
    const char* t = nl_langinfo(T_FMT);
    c.clock24 = std::strstr(t, "%H") || std::strstr(t, "%T") || std::strstr(t, "%R");
    for (const char* p = t; *p; ++p)
      if (*p == '%' && p[1]) ++p;
      else if (std::strchr(":.", *p)) { c.timeSep = *p; break; }
    const char* r = nl_langinfo(RADIXCHAR);
    // A radix character of more than one byte does not fit the field, so '.' stays.
    if (r && r[0] && !r[1]) c.decimalSep = r[0];
  }
  // Done last, as this call may invalidate the strings nl_langinfo returned.
  std::setlocale(LC_ALL, "C");
  return c;
}

namespace {
// Members of one archive mostly share a few times: the last one asked for
// is kept, per thread, until the zone is prepared again.
std::atomic<unsigned> gZoneGeneration{1};
}  // namespace

void PrepareHostZone() {
  ::tzset();
  gZoneGeneration.fetch_add(1);
}

long long HostZoneOffsetAt(long long utcSeconds) {
  thread_local unsigned generation = 0;
  thread_local long long lastSeconds = 0, lastOffset = 0;
  const unsigned now = gZoneGeneration.load(std::memory_order_relaxed);
  // generation starts at 0 and the global count at 1, so a thread's first call cannot match the
  // zeroed cache, even for second 0.
  if (generation == now && lastSeconds == utcSeconds) return lastOffset;
  std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) return 0;
  generation = now;
  lastSeconds = utcSeconds;
  lastOffset = tm.tm_gmtoff;
  return lastOffset;
}

void TimeOfDay(int& hour, int& minute, int& second, int& hundredth) {
  timeval tv;
  ::gettimeofday(&tv, nullptr);
  std::time_t t = tv.tv_sec;
  std::tm tm{};
  ::localtime_r(&t, &tm);
  hour = tm.tm_hour;
  minute = tm.tm_min;
  second = tm.tm_sec;
  // Cut down, not rounded: 987654 microseconds give 98.
  hundredth = static_cast<int>(tv.tv_usec / 10000);
}

namespace os {

std::size_t ReadStdin(char* buf, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(0, buf, n);
    if (r < 0 && errno == EINTR) continue;
    // End of input and a read error both give 0, at which ReadTextLines stops reading.
    return r > 0 ? static_cast<std::size_t>(r) : 0;
  }
}

}  // namespace os

}  // namespace arv::host
