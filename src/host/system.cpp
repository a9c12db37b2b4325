#include "host/system.h"

#include <langinfo.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/file.h"
#include "host/path.h"
#include "host/codepage.h"
#include "host/console.h"

namespace arv::host {

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? HostToCp437(v) : std::string();
}

std::string ProgramDosPath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "";
  buf.resize(static_cast<std::size_t>(n));
  std::string dos = HostPathToDos(buf);
  UpperFileName(dos);
  std::string dir = buf.substr(0, buf.find_last_of('/') + 1);
  RememberDirectory(dos.substr(0, dos.find_last_of('\\') + 1), dir);
  return dos;
}

namespace {

// Splits a text into lines as it arrives, a chunk at a time. A line longer
// than any caller keeps is cut, so memory stays bounded whatever the input.
class LineSplitter {
 public:
  explicit LineSplitter(const std::function<void(const std::string&)>& line) : line_(line) {}
  // Returns false at a Ctrl-Z, the end of a DOS text.
  bool Feed(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      char c = p[i];
      if (c == '\x1A') return false;
      if (afterCr_ && c == '\n') {
        afterCr_ = false;
        continue;
      }
      afterCr_ = c == '\r';
      if (c == '\r' || c == '\n') {
        line_(cur_);
        cur_.clear();
        pending_ = false;
      } else {
        if (cur_.size() < kMaxLine) cur_ += c;
        pending_ = true;
      }
    }
    return true;
  }
  void Finish() {
    if (pending_) line_(cur_);
  }

 private:
  static constexpr std::size_t kMaxLine = 1024;
  const std::function<void(const std::string&)>& line_;
  std::string cur_;
  bool afterCr_ = false;
  bool pending_ = false;
};

}  // namespace

bool ReadTextLines(const std::string& dosPath, const std::function<void(const std::string&)>& line) {
  std::string dir, name, ext;
  SplitDosName(dosPath, dir, name, ext, std::string::npos, std::string::npos);
  LineSplitter split(line);
  char buf[16384];
  if (name == "CON" && ext.empty()) {
    for (;;) {
      ssize_t n = ::read(0, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || !split.Feed(buf, static_cast<std::size_t>(n))) break;
    }
  } else {
    std::string host;
    if (ResolvePath(dosPath, host) != 0) return false;
    File f;
    f.Open(dosPath);
    for (;;) {
      std::size_t n = f.Read(buf, sizeof buf);
      if (n == 0 || !split.Feed(buf, n)) break;
    }
    f.Close();
  }
  split.Finish();
  return true;
}

CountryInfo HostCountry() {
  CountryInfo c;
  const char* loc = std::setlocale(LC_ALL, "");
  std::string name = loc ? loc : "C";
  bool plain = name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
  if (!plain) {
    // The date order and separator from the locale's date format.
    const char* d = nl_langinfo(D_FMT);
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
    if (r && r[0] && !r[1]) c.decimalSep = r[0];
  }
  std::setlocale(LC_ALL, "C");
  return c;
}

void PrepareHostZone() { ::tzset(); }

long long HostZoneOffsetAt(long long utcSeconds) {
  std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) return 0;
  return tm.tm_gmtoff;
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
  hundredth = static_cast<int>(tv.tv_usec / 10000);
}

}  // namespace arv::host
