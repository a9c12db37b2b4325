// The environment, the program's own path and arguments, the user's
// locale, the system's zone and the clock on Windows.
#include "host/system.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/codepage.h"
#include "host/os.h"
#include "host/path.h"
#include "host/windows/win.h"

#include <shellapi.h>

namespace arv::host {

std::string GetEnv(const char* name) {
  const std::wstring w = win::Wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(0);
    DWORD n = ::GetEnvironmentVariableW(w.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return std::string();  // unset, or set to nothing
    if (n < value.size()) {
      value.resize(n);
      return HostToCp437(win::Utf8(value));
    }
    value.resize(n);
  }
}

std::vector<std::string> ProgramArguments(int, char**) {
  // The command line as the system holds it, in UTF-16: names beyond the
  // ANSI code page reach the program whole.
  std::vector<std::string> args;
  int n = 0;
  wchar_t** w = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (!w) return args;
  for (int i = 1; i < n; ++i) args.push_back(win::Utf8(w[i]));
  ::LocalFree(w);
  return args;
}

std::string ProgramDosPath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);
  }
  std::string host = win::Utf8(buf);
  if (host.rfind("\\\\?\\", 0) == 0) host.erase(0, 4);
  std::string dos = HostPathToDos(host);
  UpperFileName(dos);
  RememberDirectory(dos.substr(0, dos.find_last_of('\\') + 1), host.substr(0, host.find_last_of('\\') + 1));
  return dos;
}

namespace {

std::wstring LocaleText(LCTYPE what) {
  wchar_t buf[128];
  int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, what, buf, 128);
  return n > 0 ? std::wstring(buf, static_cast<std::size_t>(n - 1)) : std::wstring();
}

// LC_ALL=C (or LC_TIME, or LANG, the first that is set) asks for the
// program's own US conventions on Windows too, as scripts and the tests do.
bool CLocaleAsked() {
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    return std::strcmp(v, "C") == 0 || std::strcmp(v, "POSIX") == 0 || std::strncmp(v, "C.", 2) == 0;
  }
  return false;
}

}  // namespace

CountryInfo HostCountry() {
  CountryInfo c;
  if (CLocaleAsked()) return c;
  // The date order and separator from the short date pattern (d.M.yyyy,
  // M/d/yyyy, yyyy-MM-dd).
  const std::wstring d = LocaleText(LOCALE_SSHORTDATE);
  int order[3], k = 0;
  wchar_t sep = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < d.size() && k < 3; ++i) {
    const wchar_t ch = d[i];
    if (ch == L'\'') quoted = !quoted;
    if (quoted || ch == L'\'') continue;
    if (ch == L'M' || ch == L'd' || ch == L'y') {
      order[k++] = ch == L'M' ? 'm' : ch == L'd' ? 'd' : 'y';
      while (i + 1 < d.size() && d[i + 1] == ch) ++i;
    } else if (k > 0 && !sep && std::wcschr(L"./- ", ch)) {
      sep = ch;
    }
  }
  if (k == 3) c.dateOrder = order[0] == 'd' ? 1 : order[0] == 'y' ? 2 : 0;
  if (sep && sep != L' ') c.dateSep = static_cast<char>(sep);
  // The clock and the time separator from the time pattern (HH:mm:ss, h:mm:ss tt).
  const std::wstring t = LocaleText(LOCALE_STIMEFORMAT);
  quoted = false;
  bool hours = false;
  for (wchar_t ch : t) {
    if (ch == L'\'') quoted = !quoted;
    if (quoted || ch == L'\'') continue;
    if (ch == L'H') c.clock24 = true;
    if (ch == L'H' || ch == L'h') hours = true;
    if (hours && (ch == L':' || ch == L'.')) {
      c.timeSep = static_cast<char>(ch);
      break;
    }
  }
  const std::wstring dec = LocaleText(LOCALE_SDECIMAL);
  if (dec.size() == 1 && dec[0] > 0x20 && dec[0] < 0x7F) c.decimalSep = static_cast<char>(dec[0]);
  return c;
}

namespace {

TIME_ZONE_INFORMATION gZone;
bool gZoneRead = false;

}  // namespace

void PrepareHostZone() {
  gZoneRead = ::GetTimeZoneInformation(&gZone) != TIME_ZONE_ID_INVALID;
}

long long HostZoneOffsetAt(long long utcSeconds) {
  if (!gZoneRead) PrepareHostZone();
  if (!gZoneRead || utcSeconds < 0) return 0;
  // The local time the zone's standard and daylight rules give, less UTC.
  FILETIME ft = win::FileTimeOf(utcSeconds), localFt;
  SYSTEMTIME utc, local;
  if (!::FileTimeToSystemTime(&ft, &utc) || !::SystemTimeToTzSpecificLocalTime(&gZone, &utc, &local) ||
      !::SystemTimeToFileTime(&local, &localFt))
    return 0;
  return win::UnixSeconds(localFt) - utcSeconds;
}

void TimeOfDay(int& hour, int& minute, int& second, int& hundredth) {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  long nsec = 0;
  std::tm tm{};
  os::LocalTime(win::UnixSeconds(ft, &nsec), tm);
  hour = tm.tm_hour;
  minute = tm.tm_min;
  second = tm.tm_sec;
  hundredth = static_cast<int>(nsec / 10000000);
}

namespace os {

std::size_t ReadStdin(char* buf, std::size_t n) {
  DWORD got = 0;
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return 0;
  if (!::ReadFile(h, buf, static_cast<DWORD>(n), &got, nullptr)) return 0;  // the end of a pipe, or no input
  return got;
}

}  // namespace os

}  // namespace arv::host
